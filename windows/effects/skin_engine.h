#pragma once

#include <cstddef>
#include <span>

#include "windows/effects/in_memory_module.h"

namespace korvan {

// The skin library bound to the start-up sequence: loaded from its byte
// block before any window exists, its skin applied as the main window is
// being created, and taken off again there when the user chose the classic
// look. GUI thread only (the skin follows the windows of the thread that
// applies it).
//
// Destroying the object leaves the library mapped and the skin on: the
// windows may outlive this object until the process ends.
class SkinEngine {
public:
    // Both blocks are kept by reference and must outlive the object; the
    // skin block stays in use by the library while the skin is applied.
    SkinEngine(std::span<const std::byte> library, std::span<const std::byte> skin);

    // Maps the library. A block that does not load leaves the engine empty
    // and the next two steps do nothing.
    void LoadSkinEngine();
    // Hands the skin to the library: the windows of this thread that exist,
    // and every one made later, are drawn with it. Nothing happens when the
    // library is not loaded or lacks the export.
    void ApplySkin();
    // Unmaps the library, which takes its skin off every window first: the
    // standard look comes back at once.
    void RemoveSkin();

    bool loaded() const { return module.loaded(); }

private:
    std::span<const std::byte> libraryBlock;
    std::span<const std::byte> skinBlock;
    InMemoryModule module{InMemoryModule::Variant::Skin};
};

}  // namespace korvan
