#pragma once

#include <span>

#include "core/base/texts.h"

namespace korvan {

enum class ControlKind {
    Picture,  // shows a picture; the dialogs' is the dialog banner
    GroupBox,
    Label,
    Edit,
    PasswordEdit,  // shows "*" for every character
    CheckBox,
    Radio,
    Button,
    KeyWatch,  // the main window's Enter-key watch: no look of its own
    HostList,  // the report list of hosts
    // An edit box with a drop-down list of choices the session gives (the
    // groups in use); the height is the closed box's, and the front end
    // gives the list room of its own.
    ComboBox,
    // A read-only report list whose columns and rows the session gives
    // (the import preview's plan).
    Table,
    // A drop-down list of choices the session gives, with no edit part:
    // only a listed choice can be taken (the account boxes).
    DropDown,
};

// A control without a text of its own.
inline constexpr TextId kNoText = TextId::Count_;
// A window whose Enter presses no button of its own (the main window).
inline constexpr int kNoDefaultButton = -1;

// One control of a window: what it is, what it shows and where it sits in
// the window's client area, in pixels. Both front ends build their windows
// from these tables, so the two look alike.
struct ControlLayout {
    int id;  // stable within its window; commands and tests name controls by it
    ControlKind kind;
    TextId text;
    int x;
    int y;
    int width;
    int height;
    // Edit boxes: the longest text accepted, in GBK bytes (characters where
    // digitsOnly); 0 for no limit.
    int maxLength = 0;
    bool digitsOnly = false;
    // Radio buttons: the first of a group whose buttons exclude each other.
    bool startsGroup = false;
};

// A window's layout. The size is the outer size, frame and caption
// included, as the window is made.
struct FormLayout {
    TextId title;
    int width;
    int height;
    std::span<const ControlLayout> controls;
    int firstFocus;  // the control that gets the focus when the window opens
    // The button Enter presses and the default frame marks: the window's
    // action, never its Cancel. When firstFocus is a button it is this one,
    // so that the focus and the frame start on the same button.
    int defaultButton = kNoDefaultButton;

    const ControlLayout* find(int id) const {
        for (const auto& c : controls)
            if (c.id == id) return &c;
        return nullptr;
    }
};

}  // namespace korvan
