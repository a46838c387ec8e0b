#include "core/editing/host_validation.h"

#include "core/store/group_path.h"

namespace korvan {
namespace {

bool blankOrEmpty(std::string_view s) { return s.empty() || s == " "; }

}  // namespace

std::optional<TextId> refuseHost(const HostFields& fields) {
    if (blankOrEmpty(fields.address) || blankOrEmpty(fields.user) || blankOrEmpty(fields.note))
        return TextId::HostIncomplete;
    if (fields.password.empty()) return TextId::HostPasswordRequired;
    if (!NormalizeGroupPath(fields.group)) return TextId::GroupLevelTooLong;
    return std::nullopt;
}

bool refusalIsWarning(TextId refusal) {
    return refusal == TextId::HostPasswordRequired || refusal == TextId::GroupLevelTooLong;
}

}  // namespace korvan
