#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/ports/module_host.h"

namespace korvan {

// The two ways of mapping a library that the program uses: the skin engine
// is forgiving (it replaces a loaded image, skips sections without an
// address, asks an optional resolver for imports and finds exports by
// ordinal text); the ripple effect is strict (it refuses to load twice,
// wants the standard optional header size and every import library).
enum class ModuleVariant { Skin, Ripple };

// Why a load failed. `Mapped` is the one success.
enum class MapStatus {
    Mapped,
    AlreadyLoaded,        // ripple variant only
    BlockTooShort,        // under 64 bytes
    NoDosSignature,       // e_magic is not "MZ"
    HeadersOutsideBlock,  // NT headers (or the copied header bytes) past the end
    NoPeSignature,        // not "PE\0\0"
    NotExecutable,        // Characteristics lacks 0x0002
    UnknownMachine,       // neither i386 nor x86-64, or an optional header of the other width
    MachineNotRunnable,   // this platform cannot run the image's code
    OptionalHeaderSize,   // ripple variant: not the standard size
    SectionTableOutside,  // the section table runs past the end of the block
    SectionOutsideBlock,  // a section's raw data runs past the end of the block
    BadAlignment,         // SectionAlignment is 0
    EmptyImage,           // the image size comes to 0
    ImageTooLarge,        // the image would not fit the 32-bit address space of its RVAs
    NoMemory,             // neither the preferred base nor any other place
    NotRelocatable,       // placed away from its base with its relocations stripped
    BadRelocations,       // a relocation block or target outside the image
    BadImports,           // an import table or name outside the image
    LibraryMissing,       // ripple variant: an import library could not be had
    ImportMissing,        // an imported function could not be found
    BadEntryPoint,        // the entry point lies outside the image
    EntryRefused,         // the entry point returned 0 for process attach
};

// A function that the skin variant asks first for every import:
// (library name, function name, user value) -> address or 0.
struct ImportResolver {
    std::uint64_t address = 0;
    std::uint64_t userValue = 0;
};

// A PE DLL mapped from a byte block the way the system loader would map a
// file: headers and sections copied into one zero-filled region, base
// relocations applied, imports bound, the entry point run. PE32 images use
// the 224-byte optional header and type-3 relocations, PE32+ images the
// 240-byte one and type-10 relocations; the machine field chooses.
//
// Every read and write stays inside the block and the region: a field that
// points outside fails the load (or gives 0 from a look-up). Destroying the
// object leaves a loaded image mapped; only unload() releases it.
class PeImage {
public:
    PeImage(ModuleHost& host, ModuleVariant variant);
    PeImage(const PeImage&) = delete;
    PeImage& operator=(const PeImage&) = delete;

    // Maps `block`. On failure nothing new stays allocated and the object
    // is empty (libraries loaded for its imports stay loaded). The skin
    // variant unloads a loaded image first; the ripple variant refuses with
    // AlreadyLoaded and keeps what it has.
    [[nodiscard]] MapStatus load(std::span<const std::byte> block, ImportResolver resolver = {});

    // Runs the entry point for process detach and releases the image.
    // Skin variant: refuses (false, still loaded) when the mapped headers
    // no longer carry their signatures, and stays loaded when the release
    // fails. Ripple variant: always ends empty. True when empty afterwards.
    bool unload();

    // The absolute address of an export, or 0. On the skin variant a name
    // that is the plain decimal text of a number ("3", not "03") selects the
    // export with that ordinal instead.
    std::uint64_t findExport(std::string_view name) const;
    std::uint64_t findExportByOrdinal(std::uint32_t ordinal) const;

    bool loaded() const { return static_cast<bool>(region); }
    std::uint64_t baseAddress() const { return region.address; }
    // The entry point's address, or 0 when nothing is loaded.
    std::uint64_t entryAddress() const;
    // The mapped bytes, empty when nothing is loaded.
    std::span<const std::byte> image() const { return {region.data, region.size}; }
    ModuleVariant variant() const { return kind; }

    // The fields of the headers that mapping and look-ups use.
    struct Headers {
        std::uint32_t ntOffset = 0;  // e_lfanew
        std::uint16_t machine = 0;
        bool wide = false;  // PE32+
        std::uint16_t sectionCount = 0;
        std::uint16_t optionalHeaderSize = 0;
        std::uint16_t characteristics = 0;
        std::uint32_t entryPoint = 0;
        std::uint64_t imageBase = 0;
        std::uint32_t sectionAlignment = 0;
        std::uint32_t sizeOfImage = 0;
        std::uint32_t sizeOfHeaders = 0;
        std::uint32_t exportRva = 0, exportSize = 0;
        std::uint32_t importRva = 0, importSize = 0;
        std::uint32_t relocRva = 0, relocSize = 0;
        std::uint64_t sectionTable = 0;  // offset of the first section header
    };

private:
    MapStatus map(std::span<const std::byte> block, ImportResolver resolver);
    std::optional<Headers> currentHeaders() const;

    ModuleHost& host;
    ModuleVariant kind;
    ImageRegion region;
    Headers kept;  // ripple variant: parsed once, refreshed after the copy
};

// Reads the headers of a block or a mapped image. Checks the DOS and PE
// signatures, the machine and that the NT headers lie inside `bytes`;
// std::nullopt (with `why` set when given) otherwise.
std::optional<PeImage::Headers> readPeHeaders(std::span<const std::byte> bytes,
                                              MapStatus* why = nullptr);

}  // namespace korvan
