#pragma once

#include <cstddef>

namespace korvan {

// The effect libraries as the program carries them (library
// korvan_effect_blocks): the bytes of the DLLs built beside it, for the
// processor of this build.
extern const unsigned char kSkinLibrary[];
extern const std::size_t kSkinLibrarySize;
extern const unsigned char kRippleLibrary[];
extern const std::size_t kRippleLibrarySize;

}  // namespace korvan
