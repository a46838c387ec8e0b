/*
 * Builds the program's effects from byte blocks linked into it: the skin engine gets its library
 * and the carried skin, the banner only the ripple library, and the banner is attached only once
 * its box is known.
 */
#include "windows/effects/program_effects.h"

#include <cstddef>
#include <span>

#include "core/effects/carried_skin.h"
#include "windows/effects/effect_blocks.h"

namespace korvan {
namespace {

// A view of the bytes, not a copy.
std::span<const std::byte> bytes(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const std::byte*>(data), size};
}

}  // namespace

ProgramEffects::ProgramEffects()
    : skin(bytes(kSkinLibrary, kSkinLibrarySize), bytes(kCarriedSkin, kCarriedSkinSize)),
      banner(bytes(kRippleLibrary, kRippleLibrarySize)) {}

void ProgramEffects::attachBanner() {
    if (bannerBox) banner.Attach(bannerBox, bannerPicture);
}

}  // namespace korvan
