#include "core/app/system_ports.h"

#include <string>
#include <string_view>

#include "core/base/gbk.h"

namespace korvan {
namespace {

// A file name as GBK, converted the way each platform's process list
// converts the names it reports, so that the single-instance test compares
// like with like: Windows names are UTF-16 and a character GBK lacks
// becomes "?"; elsewhere names are bytes taken as UTF-8, also with "?".
template <typename Char>
std::string fileNameToGbk(std::basic_string_view<Char> name) {
    if constexpr (sizeof(Char) == sizeof(char16_t)) {
        return utf16ToGbkLenient(std::u16string(name.begin(), name.end()));
    } else {
        return utf8ToGbkLenient(std::string_view(name.data(), name.size()));
    }
}

}  // namespace

Result<SessionOptions> SessionOptionsFrom(Places& places) {
    auto database = places.databasePath();
    if (!database) return database.error();
    const std::filesystem::path name = places.executablePath().filename();
    return SessionOptions{
        .databasePath = database.value(),
        .executableName =
            fileNameToGbk(std::basic_string_view<std::filesystem::path::value_type>(name.native())),
        // With a trailing separator: the dialog opens inside the folder.
        .importFolder = places.desktopDirectory() / "",
    };
}

}  // namespace korvan
