#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace korvan::testing {

// Answers the modal boxes the window opens on this thread, the way a user
// would: a thread-local CBT hook sees each dialog ("#32770") become active,
// notes its title and text, and clicks the next queued button (typing the
// queued text first when the box has an edit field). The real MessageBoxW
// and the real input box run; only the user is replaced. An empty queue
// answers with the box's cancel button, never with Yes. The system's
// open-file dialog is answered the same way, with the file name typed into
// its name box.
class DialogAnswerer {
public:
    struct Shown {
        std::wstring title;
        std::wstring text;  // the message, or the input box's prompt
        bool hasEdit = false;
        bool hasYes = false;
        bool isFileDialog = false;
        HWND owner = nullptr;       // the window the box belongs to
        bool ownerEnabled = false;  // whether that window took input meanwhile
        enum class Icon { None, Information, Warning, Other } icon = Icon::None;
    };
    struct Reply {
        int button;          // IDOK, IDYES, IDNO, IDCANCEL
        std::wstring typed;  // for an input box, or the file dialog's name box
        // Instead of clicking: the Enter key goes down for real, as the
        // keyboard would send it, and stays down until releaseEnter().
        bool byEnterKey = false;
    };

    DialogAnswerer();
    ~DialogAnswerer();

    void queue(int button, std::wstring typed = {}) {
        replies.push_back({button, std::move(typed)});
    }
    // The next box is answered with the Enter key (its default button).
    void queueEnter(std::wstring typed = {}) { replies.push_back({IDOK, std::move(typed), true}); }
    // Lets go of the Enter key that an answer pressed.
    static void releaseEnter();
    // Presses and lets go of a key, as the keyboard would.
    static void pressKey(WORD virtualKey, bool release = true);

    // The program's own dialogs (add, edit, parameters, start-up password)
    // are not answered with a button: the next queued script gets the open
    // dialog and works it as a user would, and must close it. Without a
    // script the dialog is closed by its close box.
    void queueForm(std::function<void(HWND dialog)> script) { forms.push_back(std::move(script)); }
    int formsOpened = 0;

    std::vector<Shown> shown;

private:
    static LRESULT CALLBACK hookProc(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK answerLater(HWND dialog, UINT, UINT_PTR id, DWORD);
    void answer(HWND dialog);

    HHOOK hook = nullptr;
    std::deque<Reply> replies;
    std::deque<std::function<void(HWND)>> forms;
};

}  // namespace korvan::testing
