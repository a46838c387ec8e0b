#include "windows/effects/ripple_banner.h"

#include <commctrl.h>

#include <cstdint>

#include "windows/effects/call_address.h"

namespace korvan {
namespace {

constexpr UINT_PTR kSubclassId = 0x4B52424E;

}  // namespace

RippleBanner::RippleBanner(std::span<const std::byte> library) : libraryBlock(library) {}

RippleBanner::~RippleBanner() { Release(); }

void RippleBanner::Attach(HWND window, HBITMAP picture) {
    if (isAttached) return;
    isAttached = true;
    if (!module.Load(libraryBlock)) return;

    box = window;
    subclassed =
        SetWindowSubclass(box, subclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));

    if (void* init = module.FindExport("WaterInit"))
        CallAddress(init, reinterpret_cast<std::uintptr_t>(picture));
    SetTimer(box, kTimerId, kTimerMs, nullptr);
}

void RippleBanner::Release() {
    if (!isAttached) return;
    if (box) KillTimer(box, kTimerId);
    static_cast<void>(module.Unload());
    if (subclassed && IsWindow(box)) {
        RemoveWindowSubclass(box, subclassProc, kSubclassId);
        // The last frame drawn may show moving water.
        InvalidateRect(box, nullptr, FALSE);
    }
    subclassed = false;
    box = nullptr;
    isAttached = false;
}

LRESULT CALLBACK RippleBanner::subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR self) {
    return reinterpret_cast<RippleBanner*>(self)->BannerWindowProc(window, message, wParam, lParam);
}

LRESULT RippleBanner::BannerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST:
            // A static box is transparent to the mouse: without this, its
            // parent would get the moves and the water would never stir.
            return HTCLIENT;
        case WM_MOUSEMOVE:
            mouseAction(lParam, kMoveRadius, kMoveStrength);
            return 0;
        case WM_LBUTTONDOWN:
            mouseAction(lParam, kPressRadius, kPressStrength);
            return 0;
        case WM_TIMER:
            if (wParam == kTimerId) {
                TimerStep();
                return 0;
            }
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

void RippleBanner::mouseAction(LPARAM lParam, int radius, int strength) {
    void* action = module.FindExport("WaterMouseAction");
    if (!action) return;
    // x is the unsigned low word, y the signed high word of the message:
    // the box's own coordinates, which are the picture's.
    const auto packed = static_cast<std::uint32_t>(lParam);
    const int x = static_cast<int>(packed & 0xFFFF);
    const int y = static_cast<std::int16_t>(packed >> 16);
    HDC dc = GetDC(box);
    CallAddress(action, reinterpret_cast<std::uintptr_t>(dc), 0, 0,
                static_cast<std::uintptr_t>(static_cast<std::intptr_t>(x)),
                static_cast<std::uintptr_t>(static_cast<std::intptr_t>(y)),
                static_cast<std::uintptr_t>(radius), static_cast<std::uintptr_t>(strength));
    ReleaseDC(box, dc);
}

void RippleBanner::TimerStep() {
    void* timer = module.FindExport("WaterTimer");
    if (!timer) return;
    HDC dc = GetDC(box);
    if (!dc) return;
    // The library draws at the context's origin, where the box's own
    // painting puts the picture too.
    CallAddress(timer, reinterpret_cast<std::uintptr_t>(dc), 0, 0);
    ReleaseDC(box, dc);
}

}  // namespace korvan
