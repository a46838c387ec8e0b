#include "linux/app/look.h"

#include <QApplication>
#include <QStyleFactory>

#include "linux/app/qt_text.h"

namespace korvan {

QString skinStyleSheet(const LookPalette& p) {
    auto c = [](std::uint32_t bgr) { return qtColour(bgr).name(); };
    return QStringLiteral(
               "QMainWindow, QDialog, QMessageBox, QInputDialog { background: %1; }\n"
               "QWidget { color: %2; }\n"
               "QMenuBar { background: %5; color: %6; }\n"
               "QMenuBar::item { background: transparent; padding: 3px 8px; }\n"
               "QMenuBar::item:selected { background: %7; }\n"
               "QMenuBar::item:disabled { color: %9; }\n"
               "QMenu { background: %4; border: 1px solid %3; }\n"
               "QMenu::item { padding: 4px 20px; }\n"
               "QMenu::item:selected { background: %5; color: %6; }\n"
               "QMenu::item:disabled { color: %9; }\n"
               "QGroupBox { border: 1px solid %3; margin-top: 8px; }\n"
               "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }\n"
               "QLineEdit { background: %4; border: 1px solid %3; padding: 1px 3px; }\n"
               "QLineEdit:focus { border: 1px solid %5; }\n"
               "QLineEdit:disabled { color: %9; }\n"
               "QPushButton { background: %5; color: %6; border: none; padding: 4px 10px; }\n"
               "QPushButton:hover { background: %7; }\n"
               "QPushButton:pressed { background: %8; }\n"
               "QPushButton:disabled { background: %3; color: %4; }\n"
               "QTableView { background: %4; gridline-color: %3; border: 1px solid %3; "
               "selection-background-color: %5; selection-color: %6; }\n"
               "QHeaderView::section { background: %1; border: none; border-right: 1px solid %3; "
               "border-bottom: 1px solid %3; padding: 2px 4px; }\n")
        .arg(c(p.window), c(p.text), c(p.frame), c(p.field), c(p.accent), c(p.accentText),
             c(p.accentHover), c(p.accentPressed), c(p.disabledText));
}

void applyLook(bool skinOn) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(skinOn ? skinStyleSheet(Win8Palette()) : QString());
}

}  // namespace korvan
