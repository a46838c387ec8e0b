/*
 * Binds the processor-independent PeImage mapper to Windows: the file-local WinModuleHost supplies
 * executable memory, lookups in system libraries and calls into mapped code, and InMemoryModule
 * hands each public call on to the PeImage it owns. PeImage works with 64-bit addresses
 * throughout, so every value crossing back into this program goes through a cast to uintptr_t and
 * then to a pointer. Load keeps the mapper's outcome in status, and the export and address queries
 * turn PeImage's zero into nullptr.
 */
#include <windows.h>

#include "windows/effects/in_memory_module.h"

#include "windows/effects/call_address.h"

namespace korvan {

namespace {

// The Windows side of mapping: executable memory from VirtualAlloc, system
// libraries through the loader, image code run through CallAddress.
class WinModuleHost final : public ModuleHost {
public:
    // Accepts only the PE machine code of the processor this build runs on, so a block built for
    // the other one is refused before anything is mapped.
    bool runsMachine(std::uint16_t machine) const override {
#if defined(_M_X64) || defined(__x86_64__)
        return machine == 0x8664;
#else
        return machine == 0x014C;
#endif
    }

    ImageRegion reserveAt(std::uint64_t address, std::size_t size) override {
        // Zero means there is no address to ask for, and on the i686 build a 64-bit base above 4
        // GB cannot be expressed as a pointer; both give an empty region, which reports failure.
        if (address == 0 || address > UINTPTR_MAX) return {};
        void* wanted = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
        // Reserves and commits in one step, readable, writable and executable, since no protection
        // is changed here afterwards.
        void* memory = VirtualAlloc(wanted, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
        // VirtualAlloc rounds an address down to its 64 KB granularity; an
        // image base off that grid gets its memory elsewhere instead.
        if (memory != nullptr && memory != wanted) {
            VirtualFree(memory, 0, MEM_RELEASE);
            return {};
        }
        return wrap(memory, size);
    }

    ImageRegion reserveAnywhere(std::size_t size) override {
        return wrap(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE),
                    size);
    }

    // MEM_RELEASE needs size 0 and the base VirtualAlloc returned, and it frees the whole
    // reservation at once.
    bool release(const ImageRegion& region) override {
        return VirtualFree(region.data, 0, MEM_RELEASE) != 0;
    }

    // Looks only among libraries the process already has, taking no reference; loadLibrary below
    // loads on demand. Both give 0 when the library is not found.
    std::uintptr_t findLibrary(const char* name) override {
        return reinterpret_cast<std::uintptr_t>(GetModuleHandleA(name));
    }

    std::uintptr_t loadLibrary(const char* name) override {
        return reinterpret_cast<std::uintptr_t>(LoadLibraryA(name));
    }

    // Gives 0 for a missing export.
    std::uint64_t functionByName(std::uintptr_t library, const char* name) override {
        return reinterpret_cast<std::uintptr_t>(
            GetProcAddress(reinterpret_cast<HMODULE>(library), name));
    }

    std::uint64_t functionByOrdinal(std::uintptr_t library, std::uint16_t ordinal) override {
        // GetProcAddress takes an ordinal in place of the name pointer.
        return reinterpret_cast<std::uintptr_t>(GetProcAddress(
            reinterpret_cast<HMODULE>(library), reinterpret_cast<LPCSTR>(std::uintptr_t{ordinal})));
    }

    std::uint32_t callEntry(std::uint64_t entry, std::uintptr_t module, std::uint32_t reason,
                            std::uintptr_t reserved) override {
        // BOOL is 32 bits; on x86-64 the upper half of the result register
        // is not part of it.
        return static_cast<std::uint32_t>(CallAddress(pointer(entry), module, reason, reserved));
    }

    // The three arguments follow the ImportResolver contract: library name, function name, then
    // the user value.
    std::uint64_t callResolver(std::uint64_t resolver, const char* library, const char* function,
                               std::uint64_t userValue) override {
        return CallAddress(pointer(resolver), reinterpret_cast<std::uintptr_t>(library),
                           reinterpret_cast<std::uintptr_t>(function),
                           static_cast<std::uintptr_t>(userValue));
    }

private:
    // A failed allocation becomes the empty region; otherwise the base is kept both as bytes and
    // as an integer address.
    static ImageRegion wrap(void* memory, std::size_t size) {
        if (memory == nullptr) return {};
        return ImageRegion{static_cast<std::byte*>(memory), size,
                           reinterpret_cast<std::uintptr_t>(memory)};
    }

    static const void* pointer(std::uint64_t address) {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address));
    }
};

// The free version for InMemoryModule's queries; an address of 0 becomes nullptr.
void* pointer(std::uint64_t address) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

}  // namespace

// host is declared before image, so it already exists when image is built with a reference to it.
InMemoryModule::InMemoryModule(Variant variant)
    : host(std::make_unique<WinModuleHost>()), image(*host, variant) {}

InMemoryModule::~InMemoryModule() = default;

bool InMemoryModule::Load(std::span<const std::byte> block) {
    return Load(block, ImportResolver{});
}

// A null resolver function is passed as address 0.
bool InMemoryModule::Load(std::span<const std::byte> block, ImportResolver resolver) {
    status = image.load(block,
                        {reinterpret_cast<std::uintptr_t>(resolver.function), resolver.userValue});
    return status == MapStatus::Mapped;
}

void* InMemoryModule::FindExport(const char* name) const {
    // A null name is turned away here, before PeImage reads from it.
    if (name == nullptr) return nullptr;
    return pointer(image.findExport(name));
}

void* InMemoryModule::FindExportByOrdinal(std::uint32_t ordinal) const {
    return pointer(image.findExportByOrdinal(ordinal));
}

bool InMemoryModule::Unload() { return image.unload(); }

bool InMemoryModule::loaded() const { return image.loaded(); }

void* InMemoryModule::EntryAddress() const { return pointer(image.entryAddress()); }

void* InMemoryModule::BaseAddress() const { return pointer(image.baseAddress()); }

}  // namespace korvan
