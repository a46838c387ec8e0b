#include "linux/app/look.h"

#include <QApplication>
#include <QColor>
#include <QStyleFactory>

#include "core/effects/carried_skin.h"

namespace korvan {

QString skinStyleSheet(const SkinPalette& p) {
    auto c = [](const SkinColour& colour) {
        return QColor(colour.red, colour.green, colour.blue).name();
    };
    const QString border = QStringLiteral("%1px solid ").arg(p.borderWidth);
    // The skin's own font is for the captions it draws itself: buttons,
    // group boxes and column headers. A face the desktop lacks falls back
    // to Qt's choice.
    const QString font = QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3;")
                             .arg(QString::fromUtf8(p.fontFace))
                             .arg(p.fontPoints)
                             .arg(p.fontWeight);
    QString sheet;
    sheet += QStringLiteral("QMainWindow, QDialog, QMessageBox, QInputDialog { background: %1; }\n")
                 .arg(c(p.windowBackground));
    sheet += QStringLiteral("QWidget { color: %1; }\n").arg(c(p.windowText));
    sheet += QStringLiteral("QWidget:disabled { color: %1; }\n").arg(c(p.disabledText));
    sheet += QStringLiteral("QMenuBar { background: %1; color: %2; }\n")
                 .arg(c(p.headerBackground), c(p.headerText));
    sheet += QStringLiteral("QMenuBar::item { background: transparent; padding: 3px 8px; }\n");
    sheet +=
        QStringLiteral("QMenuBar::item:selected { background: %1; }\n").arg(c(p.headerDivider));
    sheet += QStringLiteral("QMenuBar::item:disabled { color: %1; }\n").arg(c(p.disabledText));
    sheet += QStringLiteral("QMenu { background: %1; color: %2; border: %3%4; }\n")
                 .arg(c(p.editBackground), c(p.windowText), border, c(p.groupFrame));
    sheet += QStringLiteral("QMenu::item { padding: 4px 20px; }\n");
    sheet += QStringLiteral("QMenu::item:selected { background: %1; color: %2; }\n")
                 .arg(c(p.buttonHover), c(p.buttonText));
    sheet += QStringLiteral("QMenu::item:disabled { color: %1; }\n").arg(c(p.disabledText));
    sheet += QStringLiteral("QGroupBox { border: %1%2; margin-top: 8px; color: %3; %4 }\n")
                 .arg(border, c(p.groupFrame), c(p.groupText), font);
    sheet += QStringLiteral(
                 "QGroupBox::title { subcontrol-origin: margin; left: %1px; padding: 0 3px; }\n")
                 .arg(p.captionIndent);
    sheet +=
        QStringLiteral("QLineEdit { background: %1; color: %2; border: %3%4; padding: 1px 3px; }\n")
            .arg(c(p.editBackground), c(p.editText), border, c(p.editBorder));
    sheet +=
        QStringLiteral("QLineEdit:focus { border: %1%2; }\n").arg(border, c(p.buttonDefaultBorder));
    sheet += QStringLiteral("QLineEdit:disabled { color: %1; }\n").arg(c(p.disabledText));
    sheet += QStringLiteral(
                 "QPushButton { background: %1; color: %2; border: %3%4; border-radius: %5px; "
                 "padding: 4px 10px; %6 }\n")
                 .arg(c(p.buttonFace), c(p.buttonText), border, c(p.buttonBorder))
                 .arg(p.buttonRadius)
                 .arg(font);
    sheet +=
        QStringLiteral("QPushButton:default { border-color: %1; }\n").arg(c(p.buttonDefaultBorder));
    sheet += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(c(p.buttonHover));
    sheet += QStringLiteral("QPushButton:pressed { background: %1; }\n").arg(c(p.buttonPressed));
    sheet += QStringLiteral("QPushButton:disabled { color: %1; }\n").arg(c(p.disabledText));
    sheet += QStringLiteral(
                 "QTableView { background: %1; gridline-color: %2; border: %3%4; "
                 "selection-background-color: %5; selection-color: %6; }\n")
                 .arg(c(p.editBackground), c(p.gridLine), border, c(p.editBorder),
                      c(p.buttonPressed), c(p.buttonText));
    sheet += QStringLiteral(
                 "QHeaderView::section { background: %1; color: %2; border: none; "
                 "border-right: 1px solid %3; padding: 2px 4px 2px %4px; %5 }\n")
                 .arg(c(p.headerBackground), c(p.headerText), c(p.headerDivider))
                 .arg(p.headerPadding)
                 .arg(font);
    return sheet;
}

QString carriedSkinStyleSheet() {
    std::optional<SkinPalette> palette = parseSkinBlock(kCarriedSkin, kCarriedSkinSize);
    return palette ? skinStyleSheet(*palette) : QString();
}

void applyLook(bool skinOn) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(skinOn ? carriedSkinStyleSheet() : QString());
}

}  // namespace korvan
