#pragma once

namespace korvan {

// A window's outer rectangle in screen coordinates.
struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct WindowPosition {
    int left = 0;
    int top = 0;
    bool operator==(const WindowPosition&) const = default;
};

// Where a dialog of the given size goes so that it sits in the middle of
// the main window: each coordinate L + (W - w) / 2 worked out in floating
// point and cut toward zero as a whole, so a main window partly off the
// left or top of the screen gives the same position as the system's own.
WindowPosition CentreOnMainWindow(const WindowRect& mainWindow, int width, int height);

}  // namespace korvan
