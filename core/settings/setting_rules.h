#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/session_settings.h"

namespace korvan {

// Why a value cannot be stored in a settings field from outside the
// dialogs (a script): the values a field may take are exactly those the
// dialogs and menus can produce, and the start-up defaults.
struct SettingRefusal {
    enum class Kind {
        Empty,       // a resolution that is empty or one blank
        TooSmall,    // a resolution below its minimum
        NotAChoice,  // not one of `allowed`
        Derived,     // hostCount: counted at each save, never set
        OutOfRange,  // not a whole number from `minimum` to `maximum`
    };
    Kind kind;
    int minimum = 0;                   // TooSmall, OutOfRange
    std::vector<std::string> allowed;  // NotAChoice: GBK, in the dialogs' order
    int maximum = 0;                   // OutOfRange
};

// nullopt when `field` may hold `value` (GBK). The field is one of the
// stored fields; the start-up password may be any text.
std::optional<SettingRefusal> refuseSetting(const StoredField& field, std::string_view value);

// What to keep in the field for a value refuseSetting accepted: nothing
// when it is the check settings' default, so that the file stays as it was
// (the others keep the value as it is).
std::string settingToKeep(const StoredField& field, std::string_view value);

// The most new check attempts per second the pace may be set to.
inline constexpr int kMostCheckRate = 1000000;

// The reachability check's settings as they take effect: an empty field,
// or a hand-edited one refuseSetting would refuse, gives the default (4000
// a second; the RDP question asked).
int checkRate(const SessionSettings& settings);
bool checkAsksRdp(const SessionSettings& settings);
// The RDP question's setting for `ask`: nothing when asked, "0" when not.
std::string checkRdpSetting(bool ask);

}  // namespace korvan
