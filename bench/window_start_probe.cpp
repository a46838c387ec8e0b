// Starts the program's main window exactly as korvan3389 does and ends the
// process at once when the window is on the screen: window_bench times
// this process from its start to its end. Prints the rows shown.

#include <unistd.h>
#include <QApplication>
#include <QWindow>
#include <cstdio>

#include "core/app/system_ports.h"
#include "linux/app/guarded_application.h"
#include "linux/app/main_window.h"
#include "linux/app/qt_effects.h"
#include "linux/app/qt_text.h"

int main(int argc, char* argv[]) {
    using namespace korvan;
    GuardedApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    useChineseQtTexts();
    SystemPorts system;
    auto options = system.sessionOptions();
    if (!options) return 2;
    QtEffects effects;
    MainWindow window(system.ports(), std::move(options.value()), &effects);
    if (window.start() != StartupOutcome::Ready) return 3;
    // Shown means exposed and painted once.
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QApplication::processEvents();
    std::printf("%d\n", window.model().rowCount());
    std::fflush(stdout);
    _exit(0);  // the time to tear down is not part of the start
}
