/*
 * Decides which values a settings field may take when set from outside the dialogs, and how the
 * reachability check's pace and RDP question are read and stored. The allowed values come from the
 * same sources the dialogs use: the radio table, the screen-mode constants, the skin names and the
 * resolution check, plus the start-up defaults. settingToKeep and the check readers agree that an
 * empty field means the default, so an accepted default is stored as nothing.
 */
#include "core/settings/setting_rules.h"

#include <algorithm>
#include <charconv>

#include "core/ports/connector.h"
#include "core/settings/parameters_form.h"
#include "core/settings/settings_commands.h"
#include "core/store/text_rules.h"

namespace korvan {
namespace {

// Keeps first-seen order, so the allowed list runs defaults, then radio rows, then the fixed
// extras below.
void addOnce(std::vector<std::string>& values, std::string_view value) {
    if (std::find(values.begin(), values.end(), value) == values.end()) values.emplace_back(value);
}

// What the dialogs can put into a field that takes one of a few values;
// empty for a field that is not of that kind.
std::vector<std::string> choicesOf(std::string SessionSettings::*member) {
    std::vector<std::string> values;
    // A freshly defaulted settings object supplies the start-up value, which is allowed even when
    // no dialog writes it.
    SessionSettings defaults;
    defaults.applyDefaults();
    if (!(defaults.*member).empty()) addOnce(values, defaults.*member);
    for (const auto& choice : parameterChoices())
        if (choice.field == member) addOnce(values, choice.storedValue);
    // These fields are written by a check box or menu commands rather than radio rows, so their
    // values are listed by hand.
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

constexpr std::string_view kRdpAsked = "1";
constexpr std::string_view kRdpNotAsked = "0";

// The pace as the writer writes numbers (digits only, no leading zero), in
// range; nullopt for anything else.
std::optional<int> rateValue(std::string_view text) {
    // Leading zeros are refused, so "04000" is not taken for 4000; "0" alone passes.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    int value = 0;
    // A leading '-' parses, so value < 0 catches it; a trailing non-digit leaves end short of the
    // text.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > kMostCheckRate)
        return std::nullopt;
    return value;
}

}  // namespace

int checkRate(const SessionSettings& settings) {
    return rateValue(settings.checkRate).value_or(kDefaultStartsPerSecond);
}

// Anything but exactly "0" asks, the empty field and any hand-edited value included.
bool checkAsksRdp(const SessionSettings& settings) { return settings.checkRdp != kRdpNotAsked; }

std::string checkRdpSetting(bool ask) { return ask ? std::string() : std::string(kRdpNotAsked); }

std::string settingToKeep(const StoredField& field, std::string_view value) {
    // A pace equal to the default and an RDP value of "1" are stored as empty, which checkRate and
    // checkAsksRdp read back as the same setting.
    if (field.member == &SessionSettings::checkRate && rateValue(value) == kDefaultStartsPerSecond)
        return {};
    if (field.member == &SessionSettings::checkRdp && value == kRdpAsked) return {};
    return std::string(value);
}

std::optional<SettingRefusal> refuseSetting(const StoredField& field, std::string_view value) {
    using Kind = SettingRefusal::Kind;
    // hostCount is refused whatever the value.
    if (field.member == &SessionSettings::hostCount) return SettingRefusal{Kind::Derived, 0, {}};
    if (field.member == &SessionSettings::startupPassword) return std::nullopt;
    if (field.member == &SessionSettings::checkRate) {
        if (rateValue(value)) return std::nullopt;
        return SettingRefusal{Kind::OutOfRange, 0, {}, kMostCheckRate};
    }
    if (field.member == &SessionSettings::checkRdp) {
        if (value == kRdpAsked || value == kRdpNotAsked) return std::nullopt;
        return SettingRefusal{
            Kind::NotAChoice, 0, {std::string(kRdpAsked), std::string(kRdpNotAsked)}};
    }
    bool width = field.member == &SessionSettings::desktopWidth;
    if (width || field.member == &SessionSettings::desktopHeight) {
        // Checked as the dialog checks the pair, the other side taken as valid.
        auto refusal = width ? refuseResolution(value, "480") : refuseResolution("640", value);
        if (!refusal) return std::nullopt;
        if (*refusal == TextId::ResolutionIncomplete) return SettingRefusal{Kind::Empty, 0, {}};
        return SettingRefusal{Kind::TooSmall, width ? 640 : 480, {}};
    }
    std::vector<std::string> allowed = choicesOf(field.member);
    // A field with no known choices accepts any text.
    if (allowed.empty() || std::find(allowed.begin(), allowed.end(), value) != allowed.end())
        return std::nullopt;
    return SettingRefusal{Kind::NotAChoice, 0, std::move(allowed)};
}

}  // namespace korvan
