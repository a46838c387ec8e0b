#pragma once

#include <cstddef>

namespace korvan {

// The skin the program carries (library korvan_skin_block), generated from
// core/effects/skin/win8.skin.txt. It stays in place, unchanged, for
// the whole run, so the skin library may keep pointing into it.
extern const unsigned char kCarriedSkin[];
extern const std::size_t kCarriedSkinSize;

}  // namespace korvan
