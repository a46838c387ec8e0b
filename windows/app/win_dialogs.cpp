/*
 * Implements the Win32 dialog port: message boxes, timed waits that keep dispatching messages, and
 * a masked text prompt. The prompt's dialog template is written into memory word by word rather
 * than loaded from resources. A file-level handle, set and restored by nested BoxOwnerScope
 * objects, lets boxes raised during a dialog's code be owned by that dialog instead of the main
 * window. Boxes get the main window as owner only after setMainWindow has been called. Texts
 * arrive as GBK and are widened before display.
 */
#include "windows/app/win_dialogs.h"

#include <cstdint>
#include <vector>

#include "core/base/texts.h"
#include "windows/app/ui_font.h"
#include "windows/app/wide_text.h"

namespace korvan {
namespace {

// These control ids are written into the masked-input template and looked up again in
// maskedInputProc, so both sides must agree.
constexpr int kPasswordEdit = 100;

// The dialog whose code runs now, if any: see BoxOwnerScope.
HWND raisingDialog = nullptr;
constexpr int kPromptLabel = 101;

// A dialog template built in memory: the input box has no resource, so its
// texts come from texts.h like every other text, and ids are all it holds.
class TemplateWriter {
public:
    void word(WORD w) { bytes.push_back(w); }
    void dword(DWORD d) {
        word(LOWORD(d));
        word(HIWORD(d));
    }
    // Writes each character and then the terminating zero, because the do-while stores the zero
    // before the loop test sees it.
    void text(const wchar_t* s) {
        do word(static_cast<WORD>(*s));
        while (*s++);
    }
    // Counts are in WORDs, so an odd count puts the next item on a two-byte boundary. One padding
    // word brings it to the four-byte boundary each item template needs.
    void alignDword() {
        if (bytes.size() % 2) word(0);
    }
    // Item layout: style, extended style, position and size in dialog units, then the id. Next
    // comes 0xFFFF plus a predefined class atom in place of a class name, then an empty title and
    // no creation data.
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom) {
        alignDword();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        word(static_cast<WORD>(x));
        word(static_cast<WORD>(y));
        word(static_cast<WORD>(cx));
        word(static_cast<WORD>(cy));
        word(id);
        word(0xFFFF);
        word(classAtom);
        word(0);  // no text: set at WM_INITDIALOG
        word(0);  // no creation data
    }
    const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes.data()); }

private:
    std::vector<WORD> bytes;
};

// Predefined class atoms for button, edit and static controls.
constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;

// Passed to the dialog as its init parameter; typed is filled only when OK is pressed.
struct MaskedInput {
    std::wstring title;
    std::wstring prompt;
    std::wstring typed;
};

INT_PTR CALLBACK maskedInputProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* input = reinterpret_cast<MaskedInput*>(lParam);
            // Kept in the dialog's user slot so that WM_COMMAND can find the same MaskedInput
            // later.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            SetWindowTextW(dialog, input->title.c_str());
            SetDlgItemTextW(dialog, kPromptLabel, input->prompt.c_str());
            SetDlgItemTextW(dialog, IDOK, wideFromGbk(text(TextId::ButtonOk)).c_str());
            SetDlgItemTextW(dialog, IDCANCEL, wideFromGbk(text(TextId::ButtonCancel)).c_str());
            HWND edit = GetDlgItem(dialog, kPasswordEdit);
            // Caps the input at 256 characters.
            SendMessageW(edit, EM_LIMITTEXT, 256, 0);
            SetFocus(edit);
            return FALSE;  // focus set here
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* input = reinterpret_cast<MaskedInput*>(GetWindowLongPtrW(dialog, DWLP_USER));
                HWND edit = GetDlgItem(dialog, kPasswordEdit);
                int length = GetWindowTextLengthW(edit);
                // Makes room for the terminator that GetWindowTextW writes, then cuts back to the
                // real length. For example, a length of 5 allocates 6 and resizes to 5.
                input->typed.assign(static_cast<size_t>(length) + 1, L'\0');
                GetWindowTextW(edit, input->typed.data(), length + 1);
                input->typed.resize(static_cast<size_t>(length));
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            // Esc and the close box also arrive as IDCANCEL, which leaves typed empty.
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        default:
            break;
    }
    // Returning FALSE hands unhandled messages to the dialog manager's default handling.
    return FALSE;
}

}  // namespace

void pumpMessagesFor(int milliseconds) {
    // A negative wait counts as zero, which still drains the queue once before returning.
    const ULONGLONG deadline =
        GetTickCount64() + static_cast<ULONGLONG>(milliseconds < 0 ? 0 : milliseconds);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Re-posting the quit message keeps the main loop's exit code; swallowing it here
            // would leave the program running.
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return;
        // Sleeps until new input arrives or the deadline passes, then drains the queue again. For
        // example, a 100 ms wait started at tick 1000 returns on the first check at or past tick
        // 1100.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now),
                                  QS_ALLINPUT);
    }
}

// Saving the previous owner and restoring it in the destructor lets scopes nest in last-in,
// first-out order.
BoxOwnerScope::BoxOwnerScope(HWND dialog) : previous(raisingDialog) { raisingDialog = dialog; }

BoxOwnerScope::~BoxOwnerScope() { raisingDialog = previous; }

HWND raisingDialogOr(HWND fallback) { return raisingDialog ? raisingDialog : fallback; }

HWND WinDialogs::visibleOwner() const {
    return mainWindow && IsWindowVisible(mainWindow) ? mainWindow : nullptr;
}

Dialogs::Answer WinDialogs::messageBox(std::string_view message, Icon icon, Buttons buttons,
                                       Owner owner) {
    UINT flags = buttons == Buttons::YesNo ? MB_YESNO : MB_OK;
    if (icon == Icon::Information) flags |= MB_ICONINFORMATION;
    if (icon == Icon::Warning) flags |= MB_ICONWARNING;
    HWND parent = nullptr;
    // A raising dialog that has already been destroyed is skipped. The main window is used only
    // while it is visible; otherwise the box has no owner.
    if (owner == Owner::MainWindow)
        parent = raisingDialog && IsWindow(raisingDialog) ? raisingDialog : visibleOwner();
    // Without an owner the box would hide behind other programs' windows.
    if (!parent) flags |= MB_TASKMODAL | MB_SETFOREGROUND;
    std::wstring body = wideFromGbk(message);
    std::wstring title = wideFromGbk(text(TextId::MessageTitle));
    // Any other result, including the zero of a failed call, counts as Closed.
    switch (MessageBoxW(parent, body.c_str(), title.c_str(), flags)) {
        case IDOK:
            return Answer::Ok;
        case IDYES:
            return Answer::Yes;
        case IDNO:
            return Answer::No;
        default:
            return Answer::Closed;
    }
}

void WinDialogs::waitProcessingEvents(int milliseconds) { pumpMessagesFor(milliseconds); }

void WinDialogs::setMainWindowEnabled(bool enabled) {
    // Does nothing until setMainWindow has been called.
    if (mainWindow) EnableWindow(mainWindow, enabled ? TRUE : FALSE);
}

std::optional<std::string> WinDialogs::askMaskedText(std::string_view title,
                                                     std::string_view prompt) {
    TemplateWriter t;
    // Header: style, no extended style, four items, position 0,0 (DS_CENTER centres it) and a size
    // of 200 by 66 dialog units. It ends with the 9-point font named by kUiFontFace, which
    // DS_SETFONT requires.
    t.dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.dword(0);
    t.word(4);  // items
    t.word(0);
    t.word(0);
    t.word(200);
    t.word(66);
    t.word(0);  // no menu
    t.word(0);  // standard class
    t.word(0);  // title set at WM_INITDIALOG
    t.word(9);
    t.text(kUiFontFace);
    t.item(SS_LEFT, 8, 8, 184, 10, kPromptLabel, kStatic);
    t.item(ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 21, 184, 13, kPasswordEdit,
           kEdit);
    // OK is the default button, so Enter in the edit box also confirms.
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 88, 44, 50, 14, IDOK, kButton);
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 142, 44, 50, 14, IDCANCEL, kButton);

    MaskedInput input{wideFromGbk(title), wideFromGbk(prompt), {}};
    // Runs a modal loop until EndDialog, so input on this stack frame outlives the dialog. The
    // dialog is owned by the main window only while that window is visible; any raising dialog is
    // not consulted.
    INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.data(), visibleOwner(),
                                             maskedInputProc, reinterpret_cast<LPARAM>(&input));
    // Cancel, the close box and a failed call (which returns -1) all give nullopt.
    if (result != IDOK) return std::nullopt;
    return gbkFromWide(input.typed);
}

}  // namespace korvan
