/*
 * Drives the skin library: LoadSkinEngine maps it and ignores failure, ApplySkin hands it the
 * carried skin block, and RemoveSkin unloads it, after which ApplySkin finds no export and does
 * nothing until the library is loaded again.
 */
#include "windows/effects/skin_engine.h"

#include <cstdint>

#include "windows/effects/call_address.h"

namespace korvan {

SkinEngine::SkinEngine(std::span<const std::byte> library, std::span<const std::byte> skin)
    : libraryBlock(library), skinBlock(skin) {}

void SkinEngine::LoadSkinEngine() { static_cast<void>(module.Load(libraryBlock)); }

void SkinEngine::ApplySkin() {
    void* attach = module.FindExport("SkinH_AttachRes");
    if (!attach) return;
    // Block, length, no password, and three integers our library ignores.
    CallAddress(attach, reinterpret_cast<std::uintptr_t>(skinBlock.data()), skinBlock.size(), 0, 0,
                0, 0);
}

void SkinEngine::RemoveSkin() { static_cast<void>(module.Unload()); }

}  // namespace korvan
