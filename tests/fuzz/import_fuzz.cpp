// The import parser: any file's bytes convert and parse without fault, and
// no host it yields lacks the password that ends an import.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/transfer/text_list_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvan;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = ReadImportFile(bytes);
    if (!parsed) return 0;
    for (const auto& host : parsed->hosts)
        if (host.cells[kColumnPassword].empty()) std::abort();
    return 0;
}
