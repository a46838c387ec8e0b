#include "linux/app/form_widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTableWidget>
#include <QValidator>

#include "linux/app/qt_text.h"

namespace korvan {
namespace {

// What a Windows frame adds to the client area: a 3-pixel border on each
// side and a 22-pixel caption.
constexpr int kFrameWidth = 6;
constexpr int kFrameHeight = 25;

// What the user may type into an edit box: at most `limit` units (GBK
// bytes, as the core stores the text, or characters in a box for digits)
// and, in a box for digits, digits only. Like an edit box on Windows, the
// rules hold the user's edits alone: a text the program puts in the box
// (fillBox) is shown whole however long it is, so that a value saved
// unchanged stays unchanged. The user may shorten such a text; an edit that
// leaves it over the limit and no shorter is refused.
//
// Qt asks the validator about every change, the program's and undo's too,
// and stops refusing typed edits after it once called a text invalid. So
// every text the box has held is acceptable again (undo and redo only
// return to such texts), and the program announces its texts first.
class TypingRules final : public QValidator {
public:
    TypingRules(QLineEdit& box, int limit, bool digitsOnly)
        : QValidator(&box), maxUnits(limit), digits(digitsOnly) {
        connect(&box, &QLineEdit::textChanged, this, [this, &box] {
            current = box.text();
            held.insert(current);
        });
    }

    // The program is about to put `text` in the box.
    void allow(const QString& text) const { held.insert(text); }

    State validate(QString& input, int&) const override {
        if (held.contains(input)) return Acceptable;
        if (digits) {
            // Only what the edit inserted: the part between what it kept
            // of the old text at the start and at the end.
            qsizetype start = 0;
            while (start < input.size() && start < current.size() && input[start] == current[start])
                ++start;
            qsizetype end = 0;
            while (end < input.size() - start && end < current.size() - start &&
                   input[input.size() - 1 - end] == current[current.size() - 1 - end])
                ++end;
            for (qsizetype i = start; i < input.size() - end; ++i)
                if (input[i] < u'0' || input[i] > u'9') return Invalid;
        }
        if (maxUnits > 0) {
            const qsizetype units = unitsOf(input);
            if (units > maxUnits && units >= unitsOf(current)) return Invalid;
        }
        return Acceptable;
    }

private:
    qsizetype unitsOf(const QString& text) const {
        return digits ? text.size() : static_cast<qsizetype>(toGbk(text).size());
    }

    int maxUnits;
    bool digits;
    QString current;
    // The record of what the box showed, not a rule: the program may add
    // to it through a const validator.
    mutable QSet<QString> held;
};

QString textOf(const ControlLayout& control) {
    return control.text == kNoText ? QString() : qtText(control.text);
}

}  // namespace

QString controlName(int id) { return QStringLiteral("control%1").arg(id); }

QSize clientSize(const FormLayout& layout) { return clientSize(layout.width, layout.height); }

QSize clientSize(int outerWidth, int outerHeight) {
    return {outerWidth - kFrameWidth, outerHeight - kFrameHeight};
}

QSize outerSize(const QSize& client) {
    return {client.width() + kFrameWidth, client.height() + kFrameHeight};
}

WindowRect frameRect(const QWidget& window) {
    QRect frame = window.frameGeometry();
    return {frame.left(), frame.top(), frame.width(), frame.height()};
}

FormWidgets buildForm(QWidget& parent, const FormLayout& layout, const QPixmap& picture) {
    FormWidgets form;
    QButtonGroup* radios = nullptr;
    for (const auto& control : layout.controls) {
        QWidget* widget = nullptr;
        switch (control.kind) {
            case ControlKind::Picture: {
                auto* label = new QLabel(&parent);
                label->setPixmap(picture);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                widget = label;
                break;
            }
            case ControlKind::GroupBox:
                widget = new QGroupBox(textOf(control), &parent);
                break;
            case ControlKind::Label: {
                auto* label = new QLabel(textOf(control), &parent);
                label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                widget = label;
                break;
            }
            case ControlKind::Edit:
            case ControlKind::PasswordEdit: {
                auto* edit = new QLineEdit(&parent);
                if (control.kind == ControlKind::PasswordEdit)
                    edit->setEchoMode(QLineEdit::Password);
                if (control.digitsOnly || control.maxLength > 0)
                    edit->setValidator(
                        new TypingRules(*edit, control.maxLength, control.digitsOnly));
                widget = edit;
                break;
            }
            case ControlKind::ComboBox: {
                auto* combo = new QComboBox(&parent);
                combo->setEditable(true);
                // Completion offers the groups in a list under the box and
                // never writes into it: inline completion would turn a
                // typed "北京" into the longer "北京/机房A" it matches.
                if (QCompleter* completer = combo->completer())
                    completer->setCompletionMode(QCompleter::PopupCompletion);
                // The list is the program's; Enter presses the dialog's
                // button rather than adding the text to it.
                combo->setInsertPolicy(QComboBox::NoInsert);
                if (control.maxLength > 0)
                    combo->setValidator(
                        new TypingRules(*combo->lineEdit(), control.maxLength, false));
                widget = combo;
                break;
            }
            case ControlKind::DropDown:
                widget = new QComboBox(&parent);
                break;
            case ControlKind::CheckBox:
                widget = new QCheckBox(textOf(control), &parent);
                break;
            case ControlKind::Radio: {
                auto* radio = new QRadioButton(textOf(control), &parent);
                if (control.startsGroup || !radios) {
                    radios = new QButtonGroup(&parent);
                    radios->setExclusive(true);
                }
                radios->addButton(radio, control.id);
                widget = radio;
                break;
            }
            case ControlKind::Button: {
                auto* button = new QPushButton(textOf(control), &parent);
                // In a dialog, as on Windows: Enter presses the layout's
                // default button, or the button that has the focus, which
                // then wears the default frame until the focus leaves it.
                const bool inDialog = qobject_cast<QDialog*>(&parent) != nullptr;
                button->setAutoDefault(inDialog);
                button->setDefault(inDialog && control.id == layout.defaultButton);
                widget = button;
                break;
            }
            case ControlKind::KeyWatch:
                widget = new QWidget(&parent);  // the Enter-key watch has no look of its own
                break;
            case ControlKind::Table: {
                auto* table = new QTableWidget(&parent);
                table->setEditTriggers(QAbstractItemView::NoEditTriggers);
                table->setSelectionBehavior(QAbstractItemView::SelectRows);
                table->verticalHeader()->hide();
                widget = table;
                break;
            }
            case ControlKind::HostList:
                continue;
        }
        widget->setObjectName(controlName(control.id));
        widget->setGeometry(control.x, control.y, control.width, control.height);
        form.byId[control.id] = widget;
    }
    // A dialog opens with the focus where its layout says; the focus widget
    // takes it once the dialog is shown.
    if (qobject_cast<QDialog*>(&parent))
        if (QWidget* first = form.byId[layout.firstFocus]) first->setFocus();
    return form;
}

void fillBox(QLineEdit& box, const QString& text) {
    if (const auto* rules = dynamic_cast<const TypingRules*>(box.validator())) rules->allow(text);
    box.setText(text);
}

void fillChoices(QComboBox& box, const std::vector<std::string>& gbkChoices, const QString& text) {
    box.clear();
    for (const auto& choice : gbkChoices) box.addItem(fromGbk(choice));
    if (QLineEdit* edit = box.lineEdit()) fillBox(*edit, text);
}

void setTableColumns(QTableWidget& table, std::span<const ListColumn> columns) {
    table.setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const auto& column : columns) titles << qtText(column.title);
    table.setHorizontalHeaderLabels(titles);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        table.setColumnWidth(c, columns[static_cast<size_t>(c)].width);
    table.horizontalHeader()->setStretchLastSection(true);
}

}  // namespace korvan
