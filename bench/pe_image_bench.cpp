// Mapping a DLL from memory with the core loader, natively into a heap
// buffer: headers and sections copied, relocations applied, imports bound
// (to invented addresses), entry point "called". The image is one of
// Wine's i386 DLLs with a 52 KB image, larger than our effect libraries.
// Also the export look-up that the ripple banner repeats on every tick.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "core/effects/pe_image.h"

namespace {

using namespace korvan;

constexpr const char* kDll = "/usr/lib/i386-linux-gnu/wine/i386-windows/utildll.dll";

// Zeroed heap memory (as VirtualAlloc gives), at an address other than the
// image's base so that every relocation is applied.
class BufferHost final : public ModuleHost {
public:
    bool runsMachine(std::uint16_t) const override { return true; }
    ImageRegion reserveAt(std::uint64_t, std::size_t) override { return {}; }
    ImageRegion reserveAnywhere(std::size_t size) override {
        memory.reset(new std::byte[size]());
        return {memory.get(), size, 0x01230000};
    }
    bool release(const ImageRegion&) override {
        memory.reset();
        return true;
    }
    std::uintptr_t findLibrary(const char*) override { return 1; }
    std::uintptr_t loadLibrary(const char*) override { return 1; }
    std::uint64_t functionByName(std::uintptr_t, const char*) override { return 0x7000; }
    std::uint64_t functionByOrdinal(std::uintptr_t, std::uint16_t) override { return 0x7000; }
    std::uint32_t callEntry(std::uint64_t, std::uintptr_t, std::uint32_t, std::uintptr_t) override {
        return 1;
    }
    std::uint64_t callResolver(std::uint64_t, const char*, const char*, std::uint64_t) override {
        return 0;
    }

private:
    std::unique_ptr<std::byte[]> memory;
};

std::vector<std::byte> readDll() {
    std::ifstream in(kDll, std::ios::binary);
    std::vector<char> chars{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::byte> bytes(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
    return bytes;
}

void BM_MapAndUnload(benchmark::State& state) {
    const std::vector<std::byte> block = readDll();
    const auto variant = state.range(0) == 0 ? ModuleVariant::Skin : ModuleVariant::Ripple;
    BufferHost host;
    PeImage image(host, variant);
    for (auto _ : state) {
        if (image.load(block) != MapStatus::Mapped) {
            state.SkipWithError("the DLL did not map (is wine32 installed?)");
            break;
        }
        benchmark::DoNotOptimize(image.image().data());
        (void)image.unload();
    }
    state.SetLabel(variant == ModuleVariant::Skin ? "skin" : "ripple");
}
BENCHMARK(BM_MapAndUnload)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FindExport(benchmark::State& state) {
    const std::vector<std::byte> block = readDll();
    BufferHost host;
    PeImage image(host, ModuleVariant::Ripple);
    if (image.load(block) != MapStatus::Mapped) {
        state.SkipWithError("the DLL did not map (is wine32 installed?)");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.findExport("WinEnumerateDevices"));
    }
}
BENCHMARK(BM_FindExport);

}  // namespace
