#pragma once

#include <span>
#include <string>
#include <string_view>

namespace korvan {

// The global settings record. Every field is GBK text; numbers are decimal
// text. All fields are empty until applyDefaults().
struct SessionSettings {
    // Connection parameters: take effect with the next profile.
    std::string screenMode;     // "1" window, "2" full screen
    std::string desktopWidth;   // pixels
    std::string desktopHeight;  // pixels
    std::string colourDepth;    // "15", "16", "24", "32"
    std::string keyboardMode;   // "0" local, "1" remote, "2" remote in full screen
    std::string driveMapping;   // "0" none, "*" all local drives
    std::string audioMode;      // "0" local, "1" remote, "2" none
    std::string sessionSwitch;  // "console", "Console" or "Admin"
    // Take effect at the next start.
    std::string startupAuth;      // "1" ask a password at start-up
    std::string startupPassword;  // plain text, may be empty
    std::string skin;             // "经典" classic look, "Win8" or empty: the skin
    // Rows of the list at the last save.
    std::string hostCount;
    // The host list's group column, in pixels ("0": closed); empty for its
    // default width. Not one of the stored fields: Remote.db holds it after
    // the hosts only when it is set, so that a file whose column was never
    // touched stays as it was.
    std::string groupColumnWidth;
    // The main window's outer size, "width,height" in pixels, when the
    // user resized it; empty for the default. Kept as the group column is.
    std::string windowSize;
    // The reachability check: new attempts per second (decimal, "0":
    // unpaced) and whether open ports are asked the RDP question ("0": not
    // asked). Empty for the default, and like the group column stored only
    // when set, so that a file that never changed them stays as it was.
    std::string checkRate;
    std::string checkRdp;

    // The start-up defaults; fields without a default are left as they are.
    void applyDefaults();
};

// A field that Remote.db stores, in the order the file lists them.
struct StoredField {
    std::string_view name;     // field name, as scripts use it ("desktopWidth")
    std::string_view element;  // element name in the file, UTF-8 ("分辨率:宽")
    std::string SessionSettings::*member;
};

// The twelve stored fields in file order, "Count" (hostCount) last.
std::span<const StoredField> storedFields();
// The fields Remote.db holds after the hosts, each only when it is not
// empty (its default), in file order.
std::span<const StoredField> optionalFields();
// The stored or optional field of that name, or nullptr.
const StoredField* findStoredField(std::string_view name);

}  // namespace korvan
