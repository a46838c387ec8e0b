/*
 * Builds the interface font once and gives every caller the same handle.
 */
#include "windows/app/ui_font.h"

namespace korvan {

HFONT uiFont() {
    static HFONT font = [] {
        HDC screen = GetDC(nullptr);
        // A negative height asks for a character height in pixels. For example, 9 points at 96 dpi
        // gives -12.
        int height = -MulDiv(kUiFontPoints, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, kUiFontFace);
    }();
    return font;
}

}  // namespace korvan
