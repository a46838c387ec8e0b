#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/effects/pe_image.h"

namespace korvan {

// A DLL mapped from a byte block held in memory, never from a file. The
// byte-level work is PeImage's; this class gives it the Windows memory and
// library functions and runs the image's code through CallAddress.
//
// The image's own machine must be this program's: PE32 in the i686 build,
// PE32+ in the x86-64 build. The entry point gets module handle 0, so the
// library cannot reach its own resources through it. TLS callbacks,
// delay-load imports and exception tables are not set up.
//
// GUI thread only. Destroying the object leaves a loaded image mapped (the
// library may still have hooks or windows of its own); Unload() ends it.
class InMemoryModule {
public:
    using Variant = ModuleVariant;

    // A function the skin variant asks first for each import. It is called
    // through CallAddress with (const char* library, const char* function,
    // userValue), the function being the decimal text of the ordinal for an
    // import by ordinal, and returns the address or 0.
    struct ImportResolver {
        const void* function = nullptr;
        std::uintptr_t userValue = 0;
    };

    explicit InMemoryModule(Variant variant);
    ~InMemoryModule();
    InMemoryModule(const InMemoryModule&) = delete;
    InMemoryModule& operator=(const InMemoryModule&) = delete;

    // Maps the block and runs its entry point for process attach. False
    // when the block is not a loadable DLL for this machine, when an import
    // cannot be bound or when the entry point refuses; the object is then
    // empty. On a loaded module the skin variant unloads and loads anew, the
    // ripple variant returns false and keeps what it has.
    bool Load(std::span<const std::byte> block);
    bool Load(std::span<const std::byte> block, ImportResolver resolver);

    // The address of an export, or nullptr (nothing loaded, no such name).
    // On the skin variant a plain decimal text ("3") selects an ordinal.
    void* FindExport(const char* name) const;
    void* FindExportByOrdinal(std::uint32_t ordinal) const;

    // Runs the entry point for process detach and frees the image. True
    // when nothing is loaded afterwards.
    bool Unload();

    bool loaded() const;
    void* EntryAddress() const;
    void* BaseAddress() const;

    // The last load's outcome, for tests and diagnostics.
    MapStatus lastStatus() const { return status; }

private:
    std::unique_ptr<ModuleHost> host;
    PeImage image;
    MapStatus status = MapStatus::Mapped;
};

}  // namespace korvan
