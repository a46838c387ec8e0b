// The ripple library: the banner's water, drawn into the device context it
// is given. Built without the C runtime (see CMakeLists.txt); the banner
// binding maps it from memory and calls its three exports.
#include <windows.h>

#include "core/effects/ripple_water.h"

namespace {

using korvan::RippleWater;

// Constant-initialised: nothing runs constructors in a library without the
// C runtime, and none is needed.
RippleWater water;
void* storage = nullptr;
BITMAPINFO frameInfo;
// The last frame drawn showed still water; until the next disturbance
// there is nothing new to draw, and the picture box paints itself.
bool stillDrawn = true;

void release() {
    if (storage) HeapFree(GetProcessHeap(), 0, storage);
    storage = nullptr;
    water = RippleWater();
}

}  // namespace

extern "C" BOOL WINAPI KorvanRippleEntry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) release();
    return TRUE;
}

// Takes the banner picture from `bitmap`; the bitmap may be deleted as soon
// as this returns. 1 on success, 0 when the bitmap cannot be read.
extern "C" int WINAPI WaterInit(HBITMAP bitmap) {
    release();
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return 0;
    const int width = info.bmWidth;
    const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    const SIZE_T bytes = RippleWater::storageBytes(width, height);
    if (bytes == 0) return 0;

    HANDLE heap = GetProcessHeap();
    const SIZE_T pictureBytes = static_cast<SIZE_T>(width) * height * sizeof(RippleWater::Pixel);
    auto* picture = static_cast<RippleWater::Pixel*>(HeapAlloc(heap, 0, pictureBytes));
    storage = HeapAlloc(heap, 0, bytes);
    if (!picture || !storage) {
        if (picture) HeapFree(heap, 0, picture);
        release();
        return 0;
    }
    frameInfo = BITMAPINFO{};
    frameInfo.bmiHeader.biSize = sizeof frameInfo.bmiHeader;
    frameInfo.bmiHeader.biWidth = width;
    frameInfo.bmiHeader.biHeight = -height;  // rows top to bottom, like the water's
    frameInfo.bmiHeader.biPlanes = 1;
    frameInfo.bmiHeader.biBitCount = 32;
    frameInfo.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), picture, &frameInfo,
                               DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    const bool bound = rows == height && water.bind(storage, bytes, width, height, picture);
    HeapFree(heap, 0, picture);
    if (!bound) {
        release();
        return 0;
    }
    stillDrawn = true;
    return 1;
}

// One step of the water, and its frame drawn at the context's origin.
extern "C" int WINAPI WaterTimer(HDC dc, int, int) {
    if (!water.bound()) return 0;
    if (stillDrawn && water.calm()) return 1;
    water.step();
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(water.width()),
                      static_cast<DWORD>(water.height()), 0, 0, 0,
                      static_cast<UINT>(water.height()), water.frame(), &frameInfo, DIB_RGB_COLORS);
    stillDrawn = water.calm();
    return 1;
}

// Disturbs the water at (x, y): `radius` pixels wide, `strength` deep. The
// device context is not drawn into; the next timer step shows the result.
extern "C" int WINAPI WaterMouseAction(HDC, int, int, int x, int y, int radius, int strength) {
    if (!water.bound()) return 0;
    water.disturb(x, y, radius, strength);
    return 1;
}
