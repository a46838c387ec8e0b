#include "core/settings/setting_rules.h"

#include <algorithm>

#include "core/settings/parameters_form.h"
#include "core/settings/settings_commands.h"
#include "core/store/text_rules.h"

namespace korvan {
namespace {

void addOnce(std::vector<std::string>& values, std::string_view value) {
    if (std::find(values.begin(), values.end(), value) == values.end()) values.emplace_back(value);
}

// What the dialogs can put into a field that takes one of a few values;
// empty for a field that is not of that kind.
std::vector<std::string> choicesOf(std::string SessionSettings::*member) {
    std::vector<std::string> values;
    SessionSettings defaults;
    defaults.applyDefaults();
    if (!(defaults.*member).empty()) addOnce(values, defaults.*member);
    for (const auto& choice : parameterChoices())
        if (choice.field == member) addOnce(values, choice.storedValue);
    if (member == &SessionSettings::screenMode) {
        addOnce(values, kScreenModeWindow);
        addOnce(values, kScreenModeFull);
    } else if (member == &SessionSettings::startupAuth) {
        addOnce(values, "0");
        addOnce(values, "1");
    } else if (member == &SessionSettings::skin) {
        addOnce(values, "");
        addOnce(values, ClassicSkinName());
        addOnce(values, kWin8SkinName);
    }
    return values;
}

}  // namespace

std::optional<SettingRefusal> refuseSetting(const StoredField& field, std::string_view value) {
    using Kind = SettingRefusal::Kind;
    if (field.member == &SessionSettings::hostCount) return SettingRefusal{Kind::Derived, 0, {}};
    if (field.member == &SessionSettings::startupPassword) return std::nullopt;
    bool width = field.member == &SessionSettings::desktopWidth;
    if (width || field.member == &SessionSettings::desktopHeight) {
        // Checked as the dialog checks the pair, the other side taken as valid.
        auto refusal = width ? refuseResolution(value, "480") : refuseResolution("640", value);
        if (!refusal) return std::nullopt;
        if (*refusal == TextId::ResolutionIncomplete) return SettingRefusal{Kind::Empty, 0, {}};
        return SettingRefusal{Kind::TooSmall, width ? 640 : 480, {}};
    }
    std::vector<std::string> allowed = choicesOf(field.member);
    if (allowed.empty() || std::find(allowed.begin(), allowed.end(), value) != allowed.end())
        return std::nullopt;
    return SettingRefusal{Kind::NotAChoice, 0, std::move(allowed)};
}

}  // namespace korvan
