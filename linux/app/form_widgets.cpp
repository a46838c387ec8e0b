#include "linux/app/form_widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QValidator>

#include "linux/app/qt_text.h"

namespace korvan {
namespace {

// What a Windows frame adds to the client area: a 3-pixel border on each
// side and a 22-pixel caption.
constexpr int kFrameWidth = 6;
constexpr int kFrameHeight = 25;

// An edit box's limit counted in GBK bytes, as the core stores the text.
class GbkLengthValidator final : public QValidator {
public:
    GbkLengthValidator(int limit, QObject* parent) : QValidator(parent), maxBytes(limit) {}
    State validate(QString& input, int&) const override {
        return static_cast<int>(toGbk(input).size()) <= maxBytes ? Acceptable : Invalid;
    }

private:
    int maxBytes;
};

QString textOf(const ControlLayout& control) {
    return control.text == kNoText ? QString() : qtText(control.text);
}

}  // namespace

QString controlName(int id) { return QStringLiteral("control%1").arg(id); }

QSize clientSize(const FormLayout& layout) {
    return {layout.width - kFrameWidth, layout.height - kFrameHeight};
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
                if (control.digitsOnly) {
                    edit->setValidator(new QRegularExpressionValidator(
                        QRegularExpression(QStringLiteral("[0-9]*")), edit));
                    if (control.maxLength > 0) edit->setMaxLength(control.maxLength);
                } else if (control.maxLength > 0) {
                    edit->setValidator(new GbkLengthValidator(control.maxLength, edit));
                }
                widget = edit;
                break;
            }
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
                button->setAutoDefault(false);
                // A dialog's one button is its default: Enter anywhere in
                // the dialog presses it, as on Windows.
                button->setDefault(qobject_cast<QDialog*>(&parent) != nullptr);
                widget = button;
                break;
            }
            case ControlKind::KeyWatch:
                widget = new QWidget(&parent);  // the Enter-key watch has no look of its own
                break;
            case ControlKind::HostList:
                continue;
        }
        widget->setObjectName(controlName(control.id));
        widget->setGeometry(control.x, control.y, control.width, control.height);
        form.byId[control.id] = widget;
    }
    return form;
}

}  // namespace korvan
