/*
 * Drives PeImage through FakeModuleHost with images made by PeBuilder, covering the refusals,
 * layout, relocation, import, entry-point, unload and export behaviour of the Skin and Ripple
 * variants and where they differ. Most tests build a block, sometimes patch its bytes, and load it
 * into a fresh PeImage on a fresh host. They then check the returned MapStatus together with the
 * host's records (live regions, reservations, entry calls, libraries loaded, resolver calls) and
 * the mapped bytes read back through image() and peek(). Clearing preferredBaseFree and setting
 * nextAddress forces a load away from the image base.
 */
#include "core/effects/pe_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/effects/pe_builder.h"
#include "fakes/fake_module_host.h"

namespace korvan {
namespace {

using testing::FakeModuleHost;
using testing::patch;
using testing::PeBuilder;
using testing::peek;

// Variant-sensitive tests loop over this pair; variantName() calls anything other than Skin
// "ripple".
constexpr ModuleVariant kVariants[] = {ModuleVariant::Skin, ModuleVariant::Ripple};

std::string variantName(ModuleVariant variant) {
    return variant == ModuleVariant::Skin ? "skin" : "ripple";
}

// ---------------------------------------------------------------- refusals

struct Refusal {
    const char* what;
    bool wide;
    // Runs on a builder that already has entryPoint 0x1000.
    std::function<void(PeBuilder&)> shape;               // before building
    std::function<void(std::vector<std::byte>&)> spoil;  // after building
    MapStatus skin, ripple;                              // expected outcome per variant
};

// Each case changes one thing in an otherwise valid DLL, through the builder or by patching the
// built bytes. Offsets follow PeBuilder's fixed layout: nt + 248 is the first PE32 section header,
// whose +16 is SizeOfRawData and +20 PointerToRawData.
std::vector<Refusal> refusals() {
    constexpr std::uint32_t nt = PeBuilder::kNt;
    const auto none = [](PeBuilder&) {};
    const auto keep = [](std::vector<std::byte>&) {};
    // The variants differ only where the optional header size does not match its magic (232 for
    // PE32, 224 for PE32+) and where SizeOfHeaders exceeds the block; skin maps both. Raw size
    // 0x1001 from offset 0x200 ends at 0x1201, one byte past the 0x1200-byte block.
    return {
        {"63 bytes", false, none, [](auto& b) { b.resize(63); }, MapStatus::BlockTooShort,
         MapStatus::BlockTooShort},
        {"64 bytes of MZ whose NT headers lie beyond", false, none, [](auto& b) { b.resize(64); },
         MapStatus::HeadersOutsideBlock, MapStatus::HeadersOutsideBlock},
        {"no MZ", false, none, [](auto& b) { patch(b, 0, 2, 0x5A4E); }, MapStatus::NoDosSignature,
         MapStatus::NoDosSignature},
        {"e_lfanew that wraps past 4 GiB", false, none,
         [](auto& b) { patch(b, 60, 4, 0xFFFFFF80); }, MapStatus::HeadersOutsideBlock,
         MapStatus::HeadersOutsideBlock},
        {"PE\\0\\1 signature", false, none, [](auto& b) { patch(b, nt, 4, 0x01004550); },
         MapStatus::NoPeSignature, MapStatus::NoPeSignature},
        {"not an executable image", false, none, [](auto& b) { patch(b, nt + 22, 2, 0x2100); },
         MapStatus::NotExecutable, MapStatus::NotExecutable},
        {"ARM machine", false, none, [](auto& b) { patch(b, nt + 4, 2, 0x01C4); },
         MapStatus::UnknownMachine, MapStatus::UnknownMachine},
        {"i386 machine with a PE32+ optional header", false, none,
         [](auto& b) { patch(b, nt + 24, 2, 0x20B); }, MapStatus::UnknownMachine,
         MapStatus::UnknownMachine},
        {"optional header of 232 bytes", false, none, [](auto& b) { patch(b, nt + 20, 2, 232); },
         MapStatus::Mapped, MapStatus::OptionalHeaderSize},
        {"PE32+ optional header of 224 bytes", true, none,
         [](auto& b) { patch(b, nt + 20, 2, 224); }, MapStatus::Mapped,
         MapStatus::OptionalHeaderSize},
        {"section table past the end", false, none, [](auto& b) { patch(b, nt + 6, 2, 200); },
         MapStatus::SectionTableOutside, MapStatus::SectionTableOutside},
        {"raw data past the end", false, none, [](auto& b) { patch(b, nt + 248 + 16, 4, 0x1001); },
         MapStatus::SectionOutsideBlock, MapStatus::SectionOutsideBlock},
        {"raw data offset that wraps", false, none,
         [](auto& b) { patch(b, nt + 248 + 20, 4, 0xFFFFFF00); }, MapStatus::SectionOutsideBlock,
         MapStatus::SectionOutsideBlock},
        {"section alignment 0", false, none, [](auto& b) { patch(b, nt + 56, 4, 0); },
         MapStatus::BadAlignment, MapStatus::BadAlignment},
        {"section reaching past 4 GiB", false,
         [](PeBuilder& p) {
             // Address plus size is 0x100001000. PeBuilder's 32-bit sum wraps to 0x1000, so
             // SizeOfImage stays 0x2000 and only the section header reaches past 4 GiB.
             p.sections.push_back({0xFFFFF000, 0x2000, {}});
         },
         keep, MapStatus::ImageTooLarge, MapStatus::ImageTooLarge},
        {"headers claimed larger than the block", false,
         [](PeBuilder& p) { p.sizeOfHeaders = 0x5000; }, keep, MapStatus::Mapped,
         MapStatus::HeadersOutsideBlock},
        {"relocation block of size 0", false,
         [](PeBuilder& p) {
             // One block at page 0x1000 with a single entry, recorded as 10 bytes; the next put
             // zeroes its SizeOfBlock while the directory still claims 10.
             p.addRelocations(0x1800, {{0x1000, {0x3000}}});
             p.put32(0x1804, 0);
         },
         keep, MapStatus::BadRelocations, MapStatus::BadRelocations},
        {"relocation target past the image", false,
         [](PeBuilder& p) {
             // Type 3 at offset 0xFFE: a 4-byte write at 0x1FFE would end at 0x2002, past
             // SizeOfImage 0x2000.
             p.addRelocations(0x1800, {{0x1000, {0x3FFE}}});
         },
         keep, MapStatus::BadRelocations, MapStatus::BadRelocations},
        {"relocation directory past the image", false,
         [](PeBuilder& p) {
             // The directory claims 0x1000 bytes from 0x1800, ending at 0x2800, beyond the 0x2000
             // image; only the first block's page field is written.
             p.relocs = {0x1800, 0x1000};
             p.put32(0x1800, 0x1000);
         },
         keep, MapStatus::BadRelocations, MapStatus::BadRelocations},
        {"import library name outside the image", false,
         [](PeBuilder& p) {
             // Room for two 20-byte descriptors, the second left zero. Field +12 is the library
             // name RVA and +16 the first thunk.
             p.imports = {0x1400, 40};
             p.put32(0x1400 + 12, 0x7FFF0000);
             p.put32(0x1400 + 16, 0x1500);
         },
         keep, MapStatus::BadImports, MapStatus::BadImports},
        {"import name outside the image", false,
         [](PeBuilder& p) {
             p.imports = {0x1400, 40};
             p.put32(0x1400 + 12, 0x1480);
             p.putString(0x1480, "kernel32.dll");
             p.put32(0x1400 + 16, 0x1500);
             // The top bit is clear, so this thunk names a hint/name entry, placed outside the
             // image.
             p.put32(0x1500, 0x7FFF0000);
         },
         keep, MapStatus::BadImports, MapStatus::BadImports},
        {"import descriptors running off the image", false,
         [](PeBuilder& p) {
             // The descriptor at 0x1FF8 would end at 0x200C, past the image end at 0x2000.
             p.imports = {0x1FF8, 20};
             p.put32(0x1FF8, 0);
         },
         keep, MapStatus::BadImports, MapStatus::BadImports},
        {"entry point past the image", false, [](PeBuilder& p) { p.entryPoint = 0x9000; }, keep,
         MapStatus::BadEntryPoint, MapStatus::BadEntryPoint},
    };
}

// Every case runs under both variants with its own builder and host. A refusal must leave no
// region, no entry call and no exports; a Mapped case leaves exactly one live region.
TEST(PeImageLoad, RefusesBadBlocksAndLeavesNothingAllocated) {
    for (const Refusal& r : refusals()) {
        for (ModuleVariant variant : kVariants) {
            SCOPED_TRACE(std::string(r.what) + ", " + variantName(variant));
            PeBuilder builder(r.wide);
            // With a nonzero entry point, a successful load calls it, so an empty entryCalls after
            // a refusal shows that none was made.
            builder.entryPoint = 0x1000;
            r.shape(builder);
            std::vector<std::byte> block = builder.build();
            r.spoil(block);
            FakeModuleHost host;
            PeImage image(host, variant);
            const MapStatus expected = variant == ModuleVariant::Skin ? r.skin : r.ripple;
            EXPECT_EQ(image.load(block), expected);
            EXPECT_EQ(image.loaded(), expected == MapStatus::Mapped);
            EXPECT_EQ(host.liveRegions(), expected == MapStatus::Mapped ? 1u : 0u);
            if (expected != MapStatus::Mapped) {
                EXPECT_TRUE(host.entryCalls.empty());
                EXPECT_EQ(image.findExport("x"), 0u);
            }
        }
    }
}

TEST(PeImageLoad, RefusesAMachineThePlatformCannotRun) {
    FakeModuleHost host;
    // Only 0x014C is runnable. The PE32+ image is refused before any reservation, and the same
    // PeImage then maps a PE32 block.
    host.machines = {0x014C};
    PeImage image(host, ModuleVariant::Skin);
    EXPECT_EQ(image.load(PeBuilder(true).build()), MapStatus::MachineNotRunnable);
    EXPECT_TRUE(host.reservations.empty());
    EXPECT_EQ(image.load(PeBuilder(false).build()), MapStatus::Mapped);
}

TEST(PeImageLoad, FailsWithoutMemoryAndWithStrippedRelocationsAwayFromItsBase) {
    FakeModuleHost host;
    // No reservation can succeed.
    host.maxReservation = 0;
    PeImage image(host, ModuleVariant::Skin);
    EXPECT_EQ(image.load(PeBuilder().build()), MapStatus::NoMemory);

    FakeModuleHost taken;
    // The preferred base is taken, so the image would have to move. Characteristics bit 0x0001
    // marks relocations as stripped, so the loader refuses and gives back what it reserved.
    taken.preferredBaseFree = false;
    PeBuilder stripped;
    stripped.characteristics |= 0x0001;
    PeImage elsewhere(taken, ModuleVariant::Ripple);
    EXPECT_EQ(elsewhere.load(stripped.build()), MapStatus::NotRelocatable);
    EXPECT_EQ(taken.liveRegions(), 0u);

    // Without the stripped flag the system loader takes it anyway, and so do we.
    EXPECT_EQ(elsewhere.load(PeBuilder().build()), MapStatus::Mapped);
}

// ------------------------------------------------------ layout and size

TEST(PeImageLoad, SizesAndCopiesTheImageAsEachVariantDoes) {
    // Three sections: the default one at 0x1000, one at address 0 with 0x10 raw bytes, and one at
    // 0x3000 with 0x200 raw bytes and virtual size 0x1800. Skin sizes the copy from SizeOfImage
    // 0x8000; ripple uses 0x3000 + 0x1800 rounded up to 0x5000.
    PeBuilder builder;
    builder.sizeOfImage = 0x8000;
    builder.put32(0x1000, 0x11111111);
    // Address 0 overlaps the headers in the mapped image.
    builder.sections.push_back({0, 0x100, std::vector<std::byte>(0x10, std::byte{0xAA})});
    builder.sections.push_back({0x3000, 0x1800, std::vector<std::byte>(0x200, std::byte{0xBB})});
    const std::vector<std::byte> block = builder.build();

    for (ModuleVariant variant : kVariants) {
        SCOPED_TRACE(variantName(variant));
        FakeModuleHost host;
        PeImage image(host, variant);
        ASSERT_EQ(image.load(block), MapStatus::Mapped);
        const std::span<const std::byte> bytes = image.image();
        // Skin: SizeOfImage wins; ripple: the headers and the sections only.
        EXPECT_EQ(bytes.size(), variant == ModuleVariant::Skin ? 0x8000u : 0x5000u);
        EXPECT_EQ(peek(bytes.data() + 0x1000, 4), 0x11111111u);
        // Skin skips the section without an address; ripple stops there.
        EXPECT_EQ(bytes[0x3000], variant == ModuleVariant::Skin ? std::byte{0xBB} : std::byte{0});
        EXPECT_EQ(bytes[0x3200], std::byte{0});  // past the raw data: zero
        // The headers are there; the section without an address was not
        // copied over them.
        EXPECT_EQ(peek(bytes.data(), 2), 0x5A4Du);
        EXPECT_EQ(peek(bytes.data() + PeBuilder::kNt, 4), 0x4550u);
    }
}

// ---------------------------------------------------------- relocations

TEST(PeImageLoad, ShiftsOnlyTheAbsoluteAddressesOfItsWidth) {
    // Both widths use the same words and blocks; only which of them move differs.
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "PE32+" : "PE32");
        PeBuilder builder(wide);
        builder.imageBase = 0x10000000;
        builder.put(0x1100, 4, 0x10001234);
        builder.put(0x1108, 8, 0x0000000010005678);
        builder.put(0x1110, 4, 0x10009999);  // type 1 (high half): left alone
        builder.put(0x1FFC, 4, 0xFFFFFFF0);  // wraps in 32 bits
        // The image moves from 0x10000000 to 0x30000000, a shift of 0x20000000. Each entry's top
        // four bits are its type and its low twelve an offset in the page: 0x3100 is type 3
        // (32-bit) at 0x1100, 0xA108 is type 10 (64-bit) at 0x1108, and 0x0000 is type 0. PE32
        // applies only type 3 and PE32+ only type 10.
        builder.addRelocations(0x1800, {{0x1000, {0x3100, 0xA108, 0x1110, 0x0000}},
                                        {0x1000, {0x3FFC}},
                                        {0, {0x3000}},  // page 0 ends the walk
                                        {0x1000, {0x3000}}});
        FakeModuleHost host;
        host.preferredBaseFree = false;
        // The address the host hands out once the preferred base is taken.
        host.nextAddress = 0x30000000;
        PeImage image(host, ModuleVariant::Ripple);
        ASSERT_EQ(image.load(builder.build()), MapStatus::Mapped);
        EXPECT_EQ(image.baseAddress(), 0x30000000u);
        const std::byte* bytes = image.image().data();
        EXPECT_EQ(peek(bytes + 0x1100, 4), wide ? 0x10001234u : 0x30001234u);
        EXPECT_EQ(peek(bytes + 0x1108, 8), wide ? 0x30005678u : 0x10005678u);
        EXPECT_EQ(peek(bytes + 0x1110, 4), 0x10009999u);
        // PE32: 0xFFFFFFF0 + 0x20000000 wraps to 0x1FFFFFF0. PE32+ leaves the word alone because
        // its entry is type 3.
        EXPECT_EQ(peek(bytes + 0x1FFC, 4), wide ? 0xFFFFFFF0u : 0x1FFFFFF0u);
        EXPECT_EQ(peek(bytes + 0x1000, 4), 0u);  // behind the ending block: untouched
    }
}

// The preferred base is free, so the delta is zero and relocation leaves the word as built.
TEST(PeImageLoad, LeavesAddressesAloneAtItsPreferredBase) {
    PeBuilder builder;
    builder.put32(0x1100, 0x10001234);
    builder.addRelocations(0x1800, {{0x1000, {0x3100}}});
    FakeModuleHost host;
    PeImage image(host, ModuleVariant::Skin);
    ASSERT_EQ(image.load(builder.build()), MapStatus::Mapped);
    EXPECT_EQ(image.baseAddress(), 0x10000000u);
    EXPECT_EQ(peek(image.image().data() + 0x1100, 4), 0x10001234u);
}

TEST(PeImageLoad, EndsTheRelocationWalkAtTheDirectorysSize) {
    // No block with page 0 follows; what lies behind the directory (here a
    // block that would hit the word at 0x1100) is not read.
    PeBuilder builder;
    builder.put32(0x1100, 0x10000000);
    builder.addRelocations(0x1800, {{0x1000, {0x3100}}, {0x1000, {0x3100}}});
    // Ten bytes cover exactly the first block: its 8-byte header and one entry. Base 0x10010000 is
    // a shift of 0x10000, so the word becomes 0x10010000 once; reading the second block too would
    // make it 0x10020000.
    builder.relocs.size = 10;
    FakeModuleHost host;
    host.preferredBaseFree = false;
    host.nextAddress = 0x10010000;
    PeImage image(host, ModuleVariant::Skin);
    ASSERT_EQ(image.load(builder.build()), MapStatus::Mapped);
    EXPECT_EQ(peek(image.image().data() + 0x1100, 4), 0x10010000u);
}

// --------------------------------------------------------------- imports

// One library, "kernel32.dll", with an import by name and one by ordinal.
PeBuilder withImports(bool wide) {
    // The descriptor at 0x1400 has no original-thunk table, so the import names are read from the
    // thunks at 0x1500, the same table that receives the addresses. The first thunk points at
    // 0x1600: a zero two-byte hint, then the name at 0x1602. The second has its top bit set, so
    // its low 16 bits, 0x1234 = 4660, are an ordinal; the 0x0004 above them in the PE32 value is
    // not part of it.
    PeBuilder builder(wide);
    builder.imports = {0x1400, 40};
    builder.put32(0x1400 + 12, 0x1480);
    builder.put32(0x1400 + 16, 0x1500);
    builder.putString(0x1480, "kernel32.dll");
    builder.putWord(0x1500, 0x1600);
    builder.putWord(0x1500 + (wide ? 8 : 4),
                    wide ? 0x8000000000001234ull : 0x80041234u);  // ordinal 0x1234
    builder.putString(0x1602, "Sleep");
    return builder;
}

// The thunks at 0x1500 are overwritten, in order and at the image's width, with the host's address
// for each import; the library is loaded once for both.
TEST(PeImageLoad, BindsImportsByNameAndByOrdinal) {
    for (bool wide : {false, true}) {
        for (ModuleVariant variant : kVariants) {
            SCOPED_TRACE(std::string(wide ? "PE32+ " : "PE32 ") + variantName(variant));
            FakeModuleHost host;
            PeImage image(host, variant);
            ASSERT_EQ(image.load(withImports(wide).build()), MapStatus::Mapped);
            const int width = wide ? 8 : 4;
            const std::byte* table = image.image().data() + 0x1500;
            EXPECT_EQ(peek(table, width), host.functionAddress("kernel32.dll!Sleep"));
            EXPECT_EQ(peek(table + width, width), host.functionAddress("kernel32.dll!#4660"));
            EXPECT_EQ(host.librariesLoaded, std::vector<std::string>{"kernel32.dll"});
        }
    }
}

TEST(PeImageLoad, FindsImportLibrariesAsEachVariantDoes) {
    const std::vector<std::byte> block = withImports(false).build();
    {
        // Ripple: a library already in the process is taken as it is.
        FakeModuleHost host;
        // Ripple takes a resident library as it is and loads nothing.
        host.residentLibraries = {"kernel32.dll"};
        PeImage image(host, ModuleVariant::Ripple);
        EXPECT_EQ(image.load(block), MapStatus::Mapped);
        EXPECT_TRUE(host.librariesLoaded.empty());
    }
    {
        FakeModuleHost host;
        // The host cannot load the library: ripple stops at once with LibraryMissing.
        host.missingLibraries = {"kernel32.dll"};
        PeImage ripple(host, ModuleVariant::Ripple);
        EXPECT_EQ(ripple.load(block), MapStatus::LibraryMissing);
        // Skin: a missing library only shows as missing functions.
        PeImage skin(host, ModuleVariant::Skin);
        // Skin goes on to the function lookups, and both loads leave no region behind.
        EXPECT_EQ(skin.load(block), MapStatus::ImportMissing);
        EXPECT_EQ(host.liveRegions(), 0u);
    }
    {
        FakeModuleHost host;
        // One missing ordinal fails the whole load and releases its region.
        host.missingFunctions = {"kernel32.dll!#4660"};
        PeImage image(host, ModuleVariant::Ripple);
        EXPECT_EQ(image.load(block), MapStatus::ImportMissing);
        EXPECT_EQ(host.liveRegions(), 0u);
    }
}

// Skin's load takes a resolver value and a user value, and offers each import to the resolver
// first with the library, the function (an ordinal as decimal text) and the user value. Both
// answers here are nonzero, so the load succeeds even though the host cannot load kernel32.dll,
// and the thunks hold the resolver's answers.
TEST(PeImageLoad, AsksTheSkinsResolverFirst) {
    const std::vector<std::byte> block = withImports(false).build();
    FakeModuleHost host;
    host.missingLibraries = {"kernel32.dll"};
    // A different answer for each import shows which thunk each call filled.
    host.resolver = [](const FakeModuleHost::ResolverCall& call) -> std::uint64_t {
        return call.function == "Sleep" ? 0x5150 : 0x4660;
    };
    PeImage skin(host, ModuleVariant::Skin);
    ASSERT_EQ(skin.load(block, {0xABCD, 77}), MapStatus::Mapped);
    ASSERT_EQ(host.resolverCalls.size(), 2u);
    EXPECT_EQ(host.resolverCalls[0].resolver, 0xABCDu);
    EXPECT_EQ(host.resolverCalls[0].library, "kernel32.dll");
    EXPECT_EQ(host.resolverCalls[0].function, "Sleep");
    EXPECT_EQ(host.resolverCalls[0].userValue, 77u);
    EXPECT_EQ(host.resolverCalls[1].function, "4660");  // an ordinal, as decimal text
    EXPECT_EQ(peek(skin.image().data() + 0x1500, 4), 0x5150u);
    EXPECT_EQ(peek(skin.image().data() + 0x1504, 4), 0x4660u);

    // A resolver that answers 0 leaves the import to the system.
    FakeModuleHost fallback;
    fallback.resolver = [](const FakeModuleHost::ResolverCall&) { return std::uint64_t{0}; };
    PeImage other(fallback, ModuleVariant::Skin);
    ASSERT_EQ(other.load(block, {0xABCD, 0}), MapStatus::Mapped);
    EXPECT_EQ(peek(other.image().data() + 0x1500, 4),
              fallback.functionAddress("kernel32.dll!Sleep"));

    // The ripple variant has no resolver.
    FakeModuleHost strict;
    PeImage ripple(strict, ModuleVariant::Ripple);
    ASSERT_EQ(ripple.load(block, {0xABCD, 0}), MapStatus::Mapped);
    EXPECT_TRUE(strict.resolverCalls.empty());
}

// ----------------------------------------------------------- entry point

TEST(PeImageLoad, RunsTheEntryPointAndUndoesARefusal) {
    // After mapping, the entry point is called with the absolute address 0x10001010 as an attach.
    // When that call returns 0, the load is refused, the entry point is called again as a detach,
    // the region is released and no entry address remains.
    for (ModuleVariant variant : kVariants) {
        SCOPED_TRACE(variantName(variant));
        PeBuilder builder;
        builder.entryPoint = 0x1010;
        const std::vector<std::byte> block = builder.build();

        FakeModuleHost host;
        PeImage image(host, variant);
        ASSERT_EQ(image.load(block), MapStatus::Mapped);
        EXPECT_EQ(host.entryCalls, (std::vector<FakeModuleHost::EntryCall>{{0x10001010, 0, 1, 0}}));
        EXPECT_EQ(image.entryAddress(), 0x10001010u);

        FakeModuleHost refusing;
        // The first entry call returns 0.
        refusing.entryResults = {0};
        PeImage refused(refusing, variant);
        EXPECT_EQ(refused.load(block), MapStatus::EntryRefused);
        EXPECT_EQ(refusing.entryCalls, (std::vector<FakeModuleHost::EntryCall>{
                                           {0x10001010, 0, 1, 0}, {0x10001010, 0, 0, 0}}));
        EXPECT_FALSE(refused.loaded());
        EXPECT_EQ(refusing.liveRegions(), 0u);
        EXPECT_EQ(refused.entryAddress(), 0u);
    }
}

// Entry point 0, and an image without the DLL bit (0x0102 lacks 0x2000), both load and unload with
// no entry call.
TEST(PeImageLoad, CallsNoEntryPointOfZeroOrOfANonDll) {
    PeBuilder zero;
    PeBuilder executable;
    executable.entryPoint = 0x1000;
    executable.characteristics = 0x0102;
    for (const PeBuilder* builder : {&zero, &executable}) {
        FakeModuleHost host;
        PeImage image(host, ModuleVariant::Skin);
        EXPECT_EQ(image.load(builder->build()), MapStatus::Mapped);
        EXPECT_TRUE(image.unload());
        EXPECT_TRUE(host.entryCalls.empty());
    }
}

// ----------------------------------------------- unloading and reloading

TEST(PeImageUnload, DetachesAndReleases) {
    // unload() with nothing loaded succeeds. After a load, it makes the detach call, releases the
    // region and clears the exports.
    for (ModuleVariant variant : kVariants) {
        SCOPED_TRACE(variantName(variant));
        PeBuilder builder;
        builder.entryPoint = 0x1000;
        FakeModuleHost host;
        PeImage image(host, variant);
        EXPECT_TRUE(image.unload());  // nothing loaded: nothing to do
        ASSERT_EQ(image.load(builder.build()), MapStatus::Mapped);
        EXPECT_TRUE(image.unload());
        EXPECT_FALSE(image.loaded());
        EXPECT_EQ(host.liveRegions(), 0u);
        EXPECT_EQ(host.entryCalls.back(), (FakeModuleHost::EntryCall{0x10001000, 0, 0, 0}));
        EXPECT_EQ(image.findExport("x"), 0u);
    }
}

TEST(PeImageUnload, SkinKeepsAnImageItCannotVouchFor) {
    PeBuilder builder;
    builder.entryPoint = 0x1000;
    {
        FakeModuleHost host;
        PeImage skin(host, ModuleVariant::Skin);
        ASSERT_EQ(skin.load(builder.build()), MapStatus::Mapped);
        // Spoils the first byte of the PE signature in the host's memory. Skin then refuses to
        // unload, stays loaded and makes no detach call.
        host.bytesAt(skin.baseAddress())[PeBuilder::kNt] = std::byte{'X'};
        EXPECT_FALSE(skin.unload());
        EXPECT_TRUE(skin.loaded());
        EXPECT_EQ(host.entryCalls.size(), 1u);  // no detach
    }
    for (ModuleVariant variant : kVariants) {
        SCOPED_TRACE(variantName(variant));
        FakeModuleHost host;
        // Releasing memory fails.
        host.failRelease = true;
        PeImage image(host, variant);
        ASSERT_EQ(image.load(builder.build()), MapStatus::Mapped);
        // The skin variant stays loaded when the memory cannot be given
        // back; the ripple variant forgets it regardless.
        EXPECT_EQ(image.unload(), variant == ModuleVariant::Ripple);
        EXPECT_EQ(image.loaded(), variant == ModuleVariant::Skin);
    }
}

// `second` copies `first` and changes only the word at 0x1100. Skin's second load detaches the
// first image and frees it before mapping the second, so one region stays live. Ripple refuses the
// second load and keeps the first image, its one reservation and its single attach.
TEST(PeImageLoad, ReloadsTheSkinAndRefusesToReloadTheRipple) {
    PeBuilder first;
    first.entryPoint = 0x1000;
    first.put32(0x1100, 1);
    PeBuilder second = first;
    second.put32(0x1100, 2);

    FakeModuleHost host;
    PeImage skin(host, ModuleVariant::Skin);
    ASSERT_EQ(skin.load(first.build()), MapStatus::Mapped);
    ASSERT_EQ(skin.load(second.build()), MapStatus::Mapped);
    EXPECT_EQ(peek(skin.image().data() + 0x1100, 4), 2u);
    EXPECT_EQ(host.liveRegions(), 1u);
    ASSERT_EQ(host.entryCalls.size(), 3u);  // attach, detach of the first, attach
    EXPECT_EQ(host.entryCalls[1].reason, 0u);

    FakeModuleHost other;
    PeImage ripple(other, ModuleVariant::Ripple);
    ASSERT_EQ(ripple.load(first.build()), MapStatus::Mapped);
    EXPECT_EQ(ripple.load(second.build()), MapStatus::AlreadyLoaded);
    EXPECT_EQ(peek(ripple.image().data() + 0x1100, 4), 1u);
    EXPECT_EQ(other.reservations.size(), 1u);
    EXPECT_EQ(other.entryCalls.size(), 1u);
}

// --------------------------------------------------------------- exports

// Functions 0x1010, 0 (a gap), 0x1030, 0x1040 with ordinal base 1. The
// names are sorted as linkers sort them, which is not the function order.
PeBuilder withExports() {
    // Table layout: functions at 0x1828, names at 0x1838, name ordinals at 0x184C, and the strings
    // from 0x1856 ("03", "Alpha", "Beta", "Beta", "Gamma"), ending at 0x186F.
    PeBuilder builder;
    builder.addExports(0x1800, 1, {0x1010, 0, 0x1030, 0x1040},
                       {{"03", 0}, {"Alpha", 3}, {"Beta", 1}, {"Beta", 2}, {"Gamma", 2}});
    return builder;
}

TEST(PeImageExports, FindsNamesAndOrdinalsAsEachVariantDoes) {
    struct Case {
        const char* name;
        std::uint64_t skin, ripple;  // offsets from the base, 0 for none
    };
    // Traces: "Alpha" is index 3, 0x1040. The first "Beta" is index 1, the gap; skin goes on to
    // the second "Beta", index 2, 0x1030. Skin reads "3" as ordinal 3 minus base 1, index 2,
    // 0x1030; ripple looks for a name "3" and finds none. "1" is index 0; "5" would be index 4 of
    // four; "0" is below base 1. "03" has a leading zero, so both treat it as a name, whose index
    // 0 gives 0x1010.
    const Case cases[] = {
        {"Alpha", 0x1040, 0x1040},  // named before its function
        {"Gamma", 0x1030, 0x1030},
        {"alpha", 0, 0},  // case counts
        {"Alph", 0, 0},
        {"AlphaX", 0, 0},
        {"Beta", 0x1030, 0},  // first Beta has no function: skin reads on, ripple stops
        {"3", 0x1030, 0},     // ordinal 3 on the skin, a name on the ripple
        {"1", 0x1010, 0},
        {"2", 0, 0},             // ordinal of the gap
        {"5", 0, 0},             // past the function table
        {"0", 0, 0},             // below the ordinal base
        {"03", 0x1010, 0x1010},  // not plain decimal text: a name
        {"", 0, 0},
    };
    for (ModuleVariant variant : kVariants) {
        FakeModuleHost host;
        host.preferredBaseFree = false;
        host.nextAddress = 0x40000000;
        PeImage image(host, variant);
        ASSERT_EQ(image.load(withExports().build()), MapStatus::Mapped);
        for (const Case& c : cases) {
            SCOPED_TRACE(variantName(variant) + " '" + c.name + "'");
            const std::uint64_t offset = variant == ModuleVariant::Skin ? c.skin : c.ripple;
            EXPECT_EQ(image.findExport(c.name), offset == 0 ? 0 : 0x40000000 + offset);
        }
        // Ordinal 4 is index 3, 0x1040; ordinal 2 is the gap; ordinal 0 is below the base.
        EXPECT_EQ(image.findExportByOrdinal(4), 0x40001040u);
        EXPECT_EQ(image.findExportByOrdinal(2), 0u);
        EXPECT_EQ(image.findExportByOrdinal(0), 0u);
    }
}

TEST(PeImageExports, FindsNamesThatAreNotLaidOutInTableOrder) {
    PeBuilder builder = withExports();
    // Swap the strings of "03" and "Alpha" in memory while the name table
    // keeps pointing at each: a table-order walk over the strings would
    // mistake one for the other.
    const std::uint32_t names = 0x1800 + 40 + 4 * 4;
    // The name table starts at 0x1838 (0x1800 + 40 + four 4-byte functions). Entry 0 now points at
    // a new "03" at 0x1900 and entry 1 at a new "Alpha" at 0x1880, so the second name lies before
    // the first in memory.
    builder.put32(names + 0, 0x1900);
    builder.putString(0x1900, "03");
    builder.put32(names + 4, 0x1880);
    builder.putString(0x1880, "Alpha");
    FakeModuleHost host;
    PeImage image(host, ModuleVariant::Ripple);
    ASSERT_EQ(image.load(builder.build()), MapStatus::Mapped);
    EXPECT_EQ(image.findExport("Alpha"), 0x10001040u);
    EXPECT_EQ(image.findExport("03"), 0x10001010u);
}

TEST(PeImageExports, GivesNothingForMissingOrBrokenTables) {
    // Each case gets its own copy of withExports() with one change. Every image still maps; only
    // the lookups are meant to fail.
    const auto spoil = [](std::function<void(PeBuilder&)> change) {
        PeBuilder builder = withExports();
        change(builder);
        return builder.build();
    };
    struct Case {
        std::vector<std::byte> block;
        bool ordinalFound;  // the ordinal look-up does not read the names
    };
    // In order: no export directory; a 40-byte directory at 0x1FF0 that ends at 0x2018, past the
    // image; AddressOfNames, then AddressOfNameOrdinals, moved outside, which the ordinal lookup
    // never reads; AddressOfFunctions moved outside; and the function of ordinal 4, at 0x1834, set
    // to 0x900000, past the image.
    const std::vector<Case> cases = {
        {spoil([](PeBuilder& b) { b.exports.size = 0; }), false},
        {spoil([](PeBuilder& b) { b.exports.rva = 0x1FF0; }), false},  // directory runs off
        {spoil([](PeBuilder& b) { b.put32(0x1800 + 32, 0xFFFFFFF0); }), true},  // names outside
        {spoil([](PeBuilder& b) { b.put32(0x1800 + 36, 0xFFFFFFF0); }), true},  // ordinals outside
        {spoil([](PeBuilder& b) { b.put32(0x1800 + 28, 0x7FFFFFF0); }),
         false},  // functions outside
        {spoil([](PeBuilder& b) { b.put32(0x1800 + 40 + 12, 0x00900000); }), false},  // past image
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (ModuleVariant variant : kVariants) {
            SCOPED_TRACE(std::to_string(i) + " " + variantName(variant));
            FakeModuleHost host;
            PeImage image(host, variant);
            ASSERT_EQ(image.load(cases[i].block), MapStatus::Mapped);
            EXPECT_EQ(image.findExport("Alpha"), 0u);
            // Only the name and name-ordinal breakage leaves ordinal 4 reachable.
            EXPECT_EQ(image.findExportByOrdinal(4), cases[i].ordinalFound ? 0x10001040u : 0u);
        }
    }
}

}  // namespace
}  // namespace korvan
