#pragma once

#include <QLineEdit>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/forms/dialog_placement.h"
#include "core/forms/form_layout.h"
#include "core/forms/main_window_layout.h"

class QComboBox;
class QTableWidget;

namespace korvan {

// The object name of a control built from a layout table: "control" and its
// id within its window (the ids of core/forms/form_layout.h tables), so that
// tests find every control by the same enumerators the core uses.
QString controlName(int id);

// The size of a window's client area for a layout's outer size: the tables
// give the size with a Windows frame and caption, which Qt adds itself.
QSize clientSize(const FormLayout& layout);
QSize clientSize(int outerWidth, int outerHeight);
// The reverse: the outer size, in the tables' terms, of a client area.
QSize outerSize(const QSize& client);

// A window's outer rectangle on the screen, frame included.
WindowRect frameRect(const QWidget& window);

// The controls of one window, by their ids.
struct FormWidgets {
    std::map<int, QWidget*> byId;

    template <typename W>
    W* get(int id) const {
        auto found = byId.find(id);
        return found == byId.end() ? nullptr : qobject_cast<W*>(found->second);
    }
};

// Builds every control of `layout` as a child of `parent`, at its place and
// size, with its text and, for edit boxes, the rules of typing into them (a
// length limit in GBK bytes, or in characters for digits only). Pictures
// show `picture` from their top left corner, cut at the box's edge. The
// host list is left to the window that owns it. Radio buttons that start a
// group are made exclusive with the ones after them. In a dialog the
// layout's default button is pressed by Enter (a button with the focus
// takes Enter and the default frame while it has it), and the layout's
// first focus has the focus.
FormWidgets buildForm(QWidget& parent, const FormLayout& layout, const QPixmap& picture);

// Puts a text of the program's in an edit box, whole: the box's typing
// limit does not cut it.
void fillBox(QLineEdit& box, const QString& text);

// Gives an editable combo box its drop-down list (GBK texts, in this order)
// and puts `text` in its edit part as fillBox does.
void fillChoices(QComboBox& box, const std::vector<std::string>& gbkChoices, const QString& text);

// Gives a table built from a layout its columns: titles and widths from the
// core's column table, the last one taking what room is left.
void setTableColumns(QTableWidget& table, std::span<const ListColumn> columns);

}  // namespace korvan
