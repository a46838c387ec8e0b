#pragma once

#include <windows.h>

#include <cstddef>
#include <span>

#include "windows/effects/in_memory_module.h"

namespace korvan {

// The water-ripple effect on the main window's banner: the ripple library,
// mapped from its byte block, draws the banner picture as a water surface
// that the pointer disturbs. The banner box is subclassed (comctl32's
// subclass chain; the object is found from the window through the
// subclass's reference data, so no code is generated at run time) and a
// window timer drives the animation. GUI thread only.
class RippleBanner {
public:
    static constexpr UINT_PTR kTimerId = 100;
    static constexpr UINT kTimerMs = 10;
    // Last two arguments of the library's mouse call: radius and strength
    // of the disturbance for a mouse move and for a left-button press.
    static constexpr int kMoveRadius = 5, kMoveStrength = 200;
    static constexpr int kPressRadius = 60, kPressStrength = 500;

    // The block is kept by reference and must outlive the object.
    explicit RippleBanner(std::span<const std::byte> library);
    // Runs Release.
    ~RippleBanner();
    RippleBanner(const RippleBanner&) = delete;
    RippleBanner& operator=(const RippleBanner&) = delete;

    // Starts the effect on `box` with the banner `picture` (the library
    // copies what it needs; the caller keeps the bitmap). Once only: a
    // second call changes nothing. When the library does not load, the box
    // is left as it is. The water's frames go to the box's top left, where
    // the box paints its still picture, also when the box reaches past its
    // parent's edge.
    void Attach(HWND box, HBITMAP picture);

    // Stops the timer, unloads the library and gives the box its own
    // procedure back; the box repaints itself. Harmless when not attached
    // or when the box is gone.
    void Release();

    // The box's messages while attached: mouse moves and left presses go
    // to the water and are not passed on; everything else is.
    LRESULT BannerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // One animation step: the library advances the water and draws.
    void TimerStep();

    bool attached() const { return isAttached; }
    const InMemoryModule& library() const { return module; }

private:
    static LRESULT CALLBACK subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    void mouseAction(LPARAM lParam, int radius, int strength);

    std::span<const std::byte> libraryBlock;
    InMemoryModule module{InMemoryModule::Variant::Ripple};
    HWND box = nullptr;
    bool isAttached = false;
    bool subclassed = false;
};

}  // namespace korvan
