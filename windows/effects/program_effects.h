#pragma once

#include <windows.h>

#include "core/ports/effects.h"
#include "windows/effects/ripple_banner.h"
#include "windows/effects/skin_engine.h"

namespace korvan {

// The program's two effects with the libraries and the skin it carries:
// made once at process entry, before any window, and destroyed at exit
// after the main window. Destroying it releases the banner (its timer
// stops and the ripple library is unloaded); the skin library stays mapped
// until the process ends. GUI thread only.
class ProgramEffects final : public Effects {
public:
    ProgramEffects();

    // Maps the skin library; the first step of process entry.
    void LoadSkinEngine() { skin.LoadSkinEngine(); }

    // The main window's banner box and its picture, known once the window
    // has made its controls. The picture must stay valid until
    // attachBanner has returned.
    void setBanner(HWND box, HBITMAP picture) {
        bannerBox = box;
        bannerPicture = picture;
    }

    void applySkin() override { skin.ApplySkin(); }
    void removeSkin() override { skin.RemoveSkin(); }
    // Nothing happens while the banner is unknown.
    void attachBanner() override;

    const SkinEngine& skinEngine() const { return skin; }
    const RippleBanner& rippleBanner() const { return banner; }

private:
    SkinEngine skin;
    RippleBanner banner;
    HWND bannerBox = nullptr;
    HBITMAP bannerPicture = nullptr;
};

}  // namespace korvan
