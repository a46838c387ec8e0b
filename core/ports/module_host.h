#pragma once

#include <cstddef>
#include <cstdint>

namespace korvan {

// A block of memory that holds one mapped image. `address` is where the
// image's code sees itself: on Windows it is `data` itself; a test may map
// into a buffer and pretend the image lies elsewhere.
struct ImageRegion {
    std::byte* data = nullptr;
    std::size_t size = 0;
    std::uint64_t address = 0;

    explicit operator bool() const { return data != nullptr; }
};

// What mapping a library from memory asks of the platform: memory for the
// image, the system's own libraries and their functions, and running code
// inside the image. GUI thread only, like the modules that use it.
class ModuleHost {
public:
    virtual ~ModuleHost() = default;

    // Whether code of this PE machine type (0x014C i386, 0x8664 x86-64)
    // can run here. An image for another machine is refused before anything
    // is allocated.
    virtual bool runsMachine(std::uint16_t machine) const = 0;

    // Zero-filled, readable, writable and executable memory of `size`
    // bytes placed exactly at `address`; an empty region when that range is
    // not free or the memory cannot be had.
    virtual ImageRegion reserveAt(std::uint64_t address, std::size_t size) = 0;
    // The same anywhere; an empty region on failure.
    virtual ImageRegion reserveAnywhere(std::size_t size) = 0;
    // Gives back a region from reserveAt/reserveAnywhere. False when the
    // platform refused; the region is then still reserved.
    virtual bool release(const ImageRegion& region) = 0;

    // A handle of an already loaded system library, or 0.
    virtual std::uintptr_t findLibrary(const char* name) = 0;
    // Loads a system library (never freed by the caller); its handle or 0.
    virtual std::uintptr_t loadLibrary(const char* name) = 0;
    // The address of a library's function by name or by ordinal, or 0.
    virtual std::uint64_t functionByName(std::uintptr_t library, const char* name) = 0;
    virtual std::uint64_t functionByOrdinal(std::uintptr_t library, std::uint16_t ordinal) = 0;

    // Runs a DLL entry point inside a mapped image with (module handle,
    // reason, reserved) and returns its 32-bit result.
    virtual std::uint32_t callEntry(std::uint64_t entry, std::uintptr_t module,
                                    std::uint32_t reason, std::uintptr_t reserved) = 0;
    // Asks a caller-supplied import resolver for a function: (library name,
    // function name or ordinal as decimal text, user value). 0 means "not
    // mine"; the loader then asks the system.
    virtual std::uint64_t callResolver(std::uint64_t resolver, const char* library,
                                       const char* function, std::uint64_t userValue) = 0;
};

}  // namespace korvan
