// The XML reader and the two formats built on it (RDCMan, mRemoteNG): any
// bytes read without fault or unbounded recursion, and a document that
// declares a document type is never read, wherever the declaration stands
// before the root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/transfer/mremote_format.h"
#include "core/transfer/rdg_format.h"
#include "core/transfer/xml_reader.h"

namespace {

// Opens nothing: the fuzzer is after the reader, not the cipher.
class NoCipher final : public korvan::GcmCipher {
public:
    korvan::Result<std::string> deriveKey(std::string_view, std::string_view, unsigned,
                                          size_t n) override {
        return std::string(n, 'k');
    }
    korvan::Result<std::string> open(std::string_view, std::string_view, std::string_view,
                                     std::string_view) override {
        return korvan::makeError(korvan::ErrorCode::WrongPassword, "no");
    }
    korvan::Result<std::string> seal(std::string_view, std::string_view, std::string_view,
                                     std::string_view plain) override {
        return std::string(plain);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvan;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = readXml(text);
    if (doc) {
        // Whatever was read, no DOCTYPE came before the root element.
        size_t root = text.find('<');
        while (root != std::string_view::npos &&
               (text.substr(root).starts_with("<?") || text.substr(root).starts_with("<!--"))) {
            size_t end = text.find(text.substr(root).starts_with("<?") ? "?>" : "-->", root);
            if (end == std::string_view::npos) std::abort();
            root = text.find('<', end);
        }
        if (root != std::string_view::npos && text.substr(root).starts_with("<!")) std::abort();
    }
    NoCipher cipher;
    (void)readRdg(text, "fuzz", nullptr);
    (void)readMremoteXml(text, "fuzz", cipher, "");
    return 0;
}
