#pragma once

namespace korvan {

// The visual effects the main window's set-up turns on: the skin of the
// program's windows and the ripple banner. Nothing here reports a failure:
// an effect that cannot start leaves the window in the standard look or
// the banner still. GUI thread only.
class Effects {
public:
    virtual ~Effects() = default;

    // Draws the main window, whose creation is in progress, and every
    // window opened after it with the carried skin.
    virtual void applySkin() = 0;
    // Takes the skin off every window again: the system's standard look.
    virtual void removeSkin() = 0;
    // Starts the water-ripple effect on the main window's banner.
    virtual void attachBanner() = 0;
};

}  // namespace korvan
