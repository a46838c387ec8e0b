#include "windows/app/failure_guard.h"

#include <string>

#include "core/base/texts.h"
#include "windows/app/wide_text.h"

namespace korvan {

void reportUnexpectedFailure(HWND owner) noexcept {
    static bool showing = false;
    if (showing) return;
    showing = true;
    try {
        HWND parent = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
        if (parent && !IsWindowVisible(parent)) parent = nullptr;
        UINT flags = MB_OK | MB_ICONWARNING;
        // Without an owner the box would hide behind other programs' windows.
        if (!parent) flags |= MB_TASKMODAL | MB_SETFOREGROUND;
        std::wstring body = wideFromGbk(text(TextId::UnexpectedFailure));
        std::wstring title = wideFromGbk(text(TextId::MessageTitle));
        MessageBoxW(parent, body.c_str(), title.c_str(), flags);
    } catch (...) {
        // Not even the texts could be made: there is nothing left to show.
    }
    showing = false;
}

}  // namespace korvan
