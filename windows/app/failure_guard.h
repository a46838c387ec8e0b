#pragma once

#include <windows.h>

#include <utility>

namespace korvan {

// Tells the user that what they just asked for failed in a way no rule
// foresaw: one message box with the fixed text, titled as every box, owned
// by the top-level window of `owner` so that it blocks the window whose
// code failed. While such a box is open, further failures are dropped
// instead of stacking boxes (a timer that fails keeps firing under the
// box). Never throws. GUI thread only.
void reportUnexpectedFailure(HWND owner) noexcept;

// Runs `work` where the system has called into the program (a window or
// dialog procedure, posted work). An exception must not unwind through the
// system's frames: one that escapes `work` is reported through
// reportUnexpectedFailure and the program goes on. Returns whether `work`
// ran to its end.
template <typename Work>
bool runGuarded(HWND owner, Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (...) {
        reportUnexpectedFailure(owner);
        return false;
    }
}

}  // namespace korvan
