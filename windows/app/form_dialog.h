#pragma once

#include <windows.h>

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/forms/form_layout.h"
#include "core/forms/main_window_layout.h"

namespace korvan {

// A modal dialog built from one of the core's layout tables: every control
// at its place with its text, the banner picture drawn in the picture box.
// Edit boxes (and the edit part of combo boxes) with a length limit refuse
// typing that would take them past it (in GBK bytes); what the program puts
// into a box is shown whole, however long, and read back byte for byte
// until the user changes it. The layout's default button is the one Enter
// presses and the default frame marks. Subclasses fill the boxes and handle
// the clicks; closing by the close box (or Esc) ends the dialog without
// calling them. Message boxes raised while the dialog handles a message are
// owned by it. GUI thread only.
class FormDialog {
public:
    FormDialog(const FormLayout& layout, HWND owner, HBITMAP banner);
    // A dialog made by open() goes with its object.
    virtual ~FormDialog();

    FormDialog(const FormDialog&) = delete;
    FormDialog& operator=(const FormDialog&) = delete;

    // Shows the dialog and returns once it is closed.
    void run();
    // Makes and shows the dialog without a modal loop of its own: the
    // caller's message loop serves it, and it stays usable while its owner
    // is disabled. False when it could not be made. close() destroys it.
    bool open();
    bool isOpen() const { return dialog != nullptr; }

    // The window class of every such dialog, and the property on it that
    // names its layout's title, so that tests can find it.
    static constexpr const wchar_t* kFormProperty = L"KorvanForm";

    // The child window of a layout control id.
    static int childId(int layoutId) { return layoutId + kIdBase; }

    // The dialog's window while it runs, else null.
    HWND handle() const { return dialog; }

protected:
    // The dialog exists with its controls; fill them here.
    virtual void onInit() {}
    // A button, check box or radio button was clicked (layout id).
    virtual void onClicked(int control) = 0;
    // Esc or the close box; closes the dialog unless overridden.
    virtual void onCancel() { close(); }
    // The user chose another line of a combo box or drop-down list.
    virtual void onChoiceChanged(int) {}

    HWND control(int id) const { return GetDlgItem(dialog, childId(id)); }
    // The box's text in GBK: exactly the bytes setText put there while the
    // box still shows them, otherwise what the user left in it.
    std::string text(int id) const;
    // Shows the whole text, whatever the box's typing limit.
    void setText(int id, std::string_view gbk);
    // A combo box's drop-down list, in this order; its text stays.
    void setChoices(int id, const std::vector<std::string>& gbkChoices);
    // The chosen line of a combo box or drop-down list, -1 for none; and
    // choosing one, as the user would but without onChoiceChanged.
    int choice(int id) const;
    void choose(int id, int line);
    // A table's columns, and its lines (each a range of GBK cells) in place
    // of the ones it had.
    void setTableColumns(int id, std::span<const ListColumn> columns);
    template <typename Lines>
    void setTableLines(int id, const Lines& lines) {
        clearTable(id);
        int row = 0;
        for (const auto& line : lines) {
            int column = 0;
            for (const auto& cell : line) setTableCell(id, row, column++, cell);
            ++row;
        }
    }
    // The selected line of a table, -1 for none; and selecting one.
    int selectedLine(int id) const;
    void selectLine(int id, int line);
    // Shows or hides a control.
    void show(int id, bool visible);
    bool checked(int id) const;
    void setChecked(int id, bool on);
    void enable(int id, bool on);
    // Puts the dialog in the middle of its owner, the main window.
    void centreOnOwner();
    void close();

private:
    static constexpr int kIdBase = 100;  // clear of IDOK and IDCANCEL

    static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void clearTable(int id);
    void setTableCell(int id, int row, int column, std::string_view gbk);
    void typingChanged(int id);
    // The edit control that takes the typing: a combo box's edit part, or
    // the box itself.
    HWND editOf(int id) const;

    // What an edit box holds from the program, and the last text of it
    // that was within its typing limit (or no longer than before).
    struct BoxText {
        std::string programGbk;
        std::wstring programShown;
        std::wstring accepted;
    };

    const FormLayout& layout;
    HWND owner;
    HBITMAP banner;
    HWND dialog = nullptr;
    bool modeless = false;
    std::map<int, BoxText> boxes;
    // Set while the dialog itself changes a box's text.
    bool settingText = false;
};

}  // namespace korvan
