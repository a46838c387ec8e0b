// Maps arbitrary bytes as a DLL and looks up exports in whatever got
// mapped. The fake host gives the image heap memory, so every stray read
// or write is AddressSanitizer's to catch. The input's length picks the
// variant and whether the preferred base is free, so that the seeds (real
// DLLs) stay valid images.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/effects/pe_image.h"
#include "fakes/fake_module_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvan;
    testing::FakeModuleHost host;
    host.maxReservation = std::size_t{8} << 20;  // a claimed 4 GiB image is refused, not zeroed
    host.preferredBaseFree = (size & 2) != 0;
    host.nextAddress = (size & 4) != 0 ? 0x7FF612340000ull : 0x01230000ull;
    PeImage image(host, (size & 1) != 0 ? ModuleVariant::Skin : ModuleVariant::Ripple);
    const std::span<const std::byte> block(reinterpret_cast<const std::byte*>(data), size);
    if (image.load(block) != MapStatus::Mapped) return 0;
    for (const char* name : {"1", "2", "DllMain", "GetFileVersionInfoA", ""}) {
        (void)image.findExport(name);
    }
    (void)image.findExportByOrdinal(1);
    (void)image.entryAddress();
    (void)image.unload();
    return 0;
}
