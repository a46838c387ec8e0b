/*
 * Assembles a little-endian PE32 or PE32+ DLL in memory, so the loader tests can describe an image
 * with field assignments and put*() calls instead of byte arrays. Each section owns its raw bytes.
 * put*() and add*() find the section that covers an RVA through reach() and grow its raw data as
 * needed, and add*() also records the data directory it wrote. build() comes last: it lays out
 * file offsets, writes the DOS, file and optional headers and the section table, and copies each
 * section's bytes behind them. patch() and peek() then change or read single fields of the result.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvan::testing {

// Builds small PE32 / PE32+ DLL blocks for the loader's tests: the NT
// headers at 0x40, 0x200 bytes of headers, then each section's raw data in
// turn. By default there is one section at RVA 0x1000; put*() write into
// whichever section holds the RVA.
class PeBuilder {
public:
    // e_lfanew as build() writes it: the NT headers start right after the 64-byte DOS header.
    static constexpr std::uint32_t kNt = 0x40;

    struct Directory {
        std::uint32_t rva = 0, size = 0;
    };
    struct Section {
        std::uint32_t virtualAddress = 0;
        std::uint32_t virtualSize = 0;
        std::vector<std::byte> raw;
    };

    // Both defaults carry the executable-image and DLL bits; 0x2102 adds the 32-bit-machine bit
    // and 0x2022 the large-address-aware bit.
    explicit PeBuilder(bool wide64 = false)
        : wide(wide64), characteristics(wide64 ? 0x2022 : 0x2102) {
        // 0x1000 zero bytes of raw data let put*() write anywhere in 0x1000..0x1FFF without
        // growing the section.
        sections.push_back({0x1000, 0x1000, std::vector<std::byte>(0x1000)});
    }

    bool wide;
    std::uint16_t characteristics;  // executable image and DLL by default
    std::uint64_t imageBase = 0x10000000;
    std::uint32_t entryPoint = 0;
    std::uint32_t sectionAlignment = 0x1000;
    std::uint32_t sizeOfImage = 0;  // 0: the end of the last section
    std::uint32_t sizeOfHeaders = 0x200;
    Directory exports, imports, relocs;
    std::vector<Section> sections;

    // Signature (4) + file header (20) + optional header (224 or 240), so the table starts at
    // 0x138 for PE32 and 0x148 for PE32+.
    std::uint32_t sectionTable() const { return kNt + (wide ? 264 : 248); }

    // Stores the low `width` bytes least significant first and drops the rest: put(rva, 2,
    // 0x12345) writes 0x45, 0x23.
    void put(std::uint32_t rva, int width, std::uint64_t value) {
        std::byte* at = reach(rva, static_cast<std::uint32_t>(width));
        for (int i = 0; i < width; ++i) at[i] = static_cast<std::byte>(value >> (8 * i));
    }
    void put16(std::uint32_t rva, std::uint64_t value) { put(rva, 2, value); }
    void put32(std::uint32_t rva, std::uint64_t value) { put(rva, 4, value); }
    // Pointer-sized, the width of an import thunk: 8 bytes in PE32+, 4 in PE32.
    void putWord(std::uint32_t rva, std::uint64_t value) { put(rva, wide ? 8 : 4, value); }
    // The terminating zero makes the string take text.size() + 1 bytes.
    void putString(std::uint32_t rva, const std::string& text) {
        std::byte* at = reach(rva, static_cast<std::uint32_t>(text.size() + 1));
        for (std::size_t i = 0; i < text.size(); ++i) at[i] = static_cast<std::byte>(text[i]);
        at[text.size()] = std::byte{0};
    }

    // An export directory at `rva` with its tables and strings after it.
    // `names` pairs each name with its index into `functions`; the strings
    // are laid out in the order given.
    void addExports(std::uint32_t rva, std::uint32_t ordinalBase,
                    const std::vector<std::uint32_t>& functions,
                    const std::vector<std::pair<std::string, std::uint16_t>>& names) {
        // Fixed layout: the 40-byte directory, then functions (4 bytes each), names (4 each),
        // ordinals (2 each), then the strings. With four functions and five names at 0x1800, the
        // tables sit at 0x1828, 0x1838 and 0x184C, and the strings start at 0x1856.
        const std::uint32_t functionTable = rva + 40;
        const std::uint32_t nameTable =
            functionTable + 4 * static_cast<std::uint32_t>(functions.size());
        const std::uint32_t ordinalTable = nameTable + 4 * static_cast<std::uint32_t>(names.size());
        std::uint32_t strings = ordinalTable + 2 * static_cast<std::uint32_t>(names.size());
        // Only the fields at 16..36 are written; the rest of the directory keeps whatever bytes
        // were there.
        put32(rva + 16, ordinalBase);
        put32(rva + 20, functions.size());
        put32(rva + 24, names.size());
        put32(rva + 28, functionTable);
        put32(rva + 32, nameTable);
        put32(rva + 36, ordinalTable);
        for (std::size_t i = 0; i < functions.size(); ++i)
            put32(functionTable + 4 * i, functions[i]);
        for (std::size_t i = 0; i < names.size(); ++i) {
            put32(nameTable + 4 * i, strings);
            put16(ordinalTable + 2 * i, names[i].second);
            putString(strings, names[i].first);
            strings += static_cast<std::uint32_t>(names[i].first.size() + 1);
        }
        // The recorded size runs from the directory to the end of the last string.
        exports = {rva, strings - rva};
    }

    // Base relocation blocks at `rva`: (page, entries) each.
    void addRelocations(
        std::uint32_t rva,
        const std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>>& blocks) {
        std::uint32_t at = rva;
        for (const auto& [page, entries] : blocks) {
            // An 8-byte page/size header plus two bytes per entry: one entry gives 10, and blocks
            // follow each other with no padding.
            const auto size = static_cast<std::uint32_t>(8 + 2 * entries.size());
            put32(at, page);
            put32(at + 4, size);
            for (std::size_t i = 0; i < entries.size(); ++i) put16(at + 8 + 2 * i, entries[i]);
            at += size;
        }
        // The directory size covers all blocks back to back.
        relocs = {rva, at - rva};
    }

    std::vector<std::byte> build() const {
        // Raw data starts at 0x200, the FileAlignment written below, and each section's raw size
        // is rounded up to 0x200. The default 0x1000-byte section lands at 0x200, making a
        // 0x1200-byte block.
        std::uint32_t rawOffset = 0x200;
        std::vector<std::uint32_t> offsets;
        for (const Section& s : sections) {
            // A section without raw bytes gets file offset 0 and takes no room.
            offsets.push_back(s.raw.empty() ? 0 : rawOffset);
            rawOffset += static_cast<std::uint32_t>((s.raw.size() + 0x1FF) / 0x200 * 0x200);
        }
        std::vector<std::byte> block(rawOffset);
        // Same little-endian store as put(), but addressed by file offset within the block.
        auto set = [&block](std::uint32_t at, int width, std::uint64_t value) {
            for (int i = 0; i < width; ++i)
                block[at + i] = static_cast<std::byte>(value >> (8 * i));
        };
        set(0, 2, 0x5A4D);
        set(60, 4, kNt);
        set(kNt, 4, 0x4550);
        set(kNt + 4, 2, wide ? 0x8664 : 0x014C);
        set(kNt + 6, 2, sections.size());
        set(kNt + 20, 2, wide ? 240 : 224);
        set(kNt + 22, 2, characteristics);
        set(kNt + 24, 2, wide ? 0x20B : 0x10B);
        set(kNt + 40, 4, entryPoint);
        // In PE32+, ImageBase is 8 bytes at optional-header offset 24. In PE32 it is 4 bytes at
        // offset 28, so only its low 32 bits are kept.
        if (wide) {
            set(kNt + 48, 8, imageBase);
        } else {
            set(kNt + 52, 4, imageBase);
        }
        set(kNt + 56, 4, sectionAlignment);
        set(kNt + 60, 4, 0x200);  // FileAlignment
        // With sizeOfImage left at 0, the image ends at the furthest section end (the larger of
        // virtual and raw size), rounded up to 0x1000; the default section gives 0x2000. The sum
        // is 32-bit, so an end past 4 GiB wraps.
        std::uint32_t end = 0;
        for (const Section& s : sections) {
            end = std::max<std::uint32_t>(
                end,
                s.virtualAddress + std::max<std::uint32_t>(
                                       s.virtualSize, static_cast<std::uint32_t>(s.raw.size())));
        }
        set(kNt + 80, 4, sizeOfImage != 0 ? sizeOfImage : (end + 0xFFF) / 0x1000 * 0x1000);
        set(kNt + 84, 4, sizeOfHeaders);
        // The 16 data directories follow the optional header's fixed part. Only entries 0, 1 and 5
        // are filled (exports, imports, base relocations); the others stay zero.
        const std::uint32_t dirs = kNt + (wide ? 136 : 120);
        set(kNt + (wide ? 132 : 116), 4, 16);  // NumberOfRvaAndSizes
        set(dirs + 0, 4, exports.rva);
        set(dirs + 4, 4, exports.size);
        set(dirs + 8, 4, imports.rva);
        set(dirs + 12, 4, imports.size);
        set(dirs + 40, 4, relocs.rva);
        set(dirs + 44, 4, relocs.size);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            // Each section header is 40 bytes; only the first byte of its name is set.
            const std::uint32_t at = sectionTable() + 40 * static_cast<std::uint32_t>(i);
            const Section& s = sections[i];
            block[at] = std::byte{'.'};
            set(at + 8, 4, s.virtualSize);
            set(at + 12, 4, s.virtualAddress);
            set(at + 16, 4, s.raw.size());
            set(at + 20, 4, offsets[i]);
            // An empty section copies nothing, so its offset 0 never overwrites the headers.
            std::copy(s.raw.begin(), s.raw.end(), block.begin() + offsets[i]);
        }
        return block;
    }

private:
    // Returns the first section whose span contains rva, the span being the larger of virtual and
    // raw size, and grows its raw data to cover rva + length. For the default section,
    // put32(0x1FFE, ...) grows raw to 0x1002 bytes, which raises the SizeOfImage that build()
    // computes from 0x2000 to 0x3000. An RVA outside every section throws.
    std::byte* reach(std::uint32_t rva, std::uint32_t length) {
        for (Section& s : sections) {
            if (rva >= s.virtualAddress &&
                rva - s.virtualAddress < std::max<std::size_t>(s.virtualSize, s.raw.size())) {
                const std::size_t offset = rva - s.virtualAddress;
                if (s.raw.size() < offset + length) s.raw.resize(offset + length);
                return s.raw.data() + offset;
            }
        }
        throw std::out_of_range("no section holds this RVA");
    }
};

// Little-endian field access on a built block, to spoil one field.
inline void patch(std::vector<std::byte>& block, std::size_t at, int width, std::uint64_t value) {
    // Same byte order as PeBuilder::put(), addressed by file offset instead of RVA.
    for (int i = 0; i < width; ++i) block[at + i] = static_cast<std::byte>(value >> (8 * i));
}
// Walks from the last byte down, so the first byte ends up in the low eight bits.
inline std::uint64_t peek(const std::byte* at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | std::to_integer<std::uint64_t>(at[i]);
    return value;
}

}  // namespace korvan::testing
