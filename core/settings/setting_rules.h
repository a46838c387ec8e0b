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
    };
    Kind kind;
    int minimum = 0;                   // TooSmall
    std::vector<std::string> allowed;  // NotAChoice: GBK, in the dialogs' order
};

// nullopt when `field` may hold `value` (GBK). The field is one of the
// stored fields; the start-up password may be any text.
std::optional<SettingRefusal> refuseSetting(const StoredField& field, std::string_view value);

}  // namespace korvan
