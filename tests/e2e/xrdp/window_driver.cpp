// The real main window over the system's ports, driven through its menus
// for the xrdp test: "连接主机" on one row, then, once the server's log
// shows the login, "一键关闭" answered Yes.
//   window_driver ROW LOG_FILE PATTERN
// Exit status: 0 once close-all ran, 1 when the pattern never showed, 2 on
// bad use or a window that did not start.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QTableView>
#include <QThread>
#include <cstdio>

#include "core/app/system_ports.h"
#include "linux/app/guarded_application.h"
#include "linux/app/main_window.h"

using namespace korvan;

namespace {

// Keeps the window alive for `milliseconds` while events flow.
void pause(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    GuardedApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: window_driver ROW LOG_FILE PATTERN\n");
        return 2;
    }
    const int row = std::atoi(argv[1]);
    const QString logFile = QString::fromLocal8Bit(argv[2]);
    const QRegularExpression pattern(QString::fromLocal8Bit(argv[3]));

    SystemPorts system;
    auto options = system.sessionOptions();
    if (!options) return 2;
    MainWindow window(system.ports(), std::move(options.value()));
    // Nothing but the close-all question is expected; any other box is
    // acknowledged and printed at the end.
    window.dialogs().otherwise = Dialogs::Answer::Ok;
    if (window.start() != StartupOutcome::Ready) return 2;
    pause(500);

    QTableView& list = window.hostList();
    list.selectionModel()->select(window.model().index(row, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    std::printf("connecting row %d: %s\n", row,
                window.model().index(row, 1).data().toString().toUtf8().constData());
    std::fflush(stdout);
    window.action(Command::Connect)->trigger();

    bool seen = false;
    QElapsedTimer clock;
    clock.start();
    while (!seen && clock.elapsed() < 60000) {
        pause(200);
        QFile log(logFile);
        if (log.open(QIODevice::ReadOnly))
            seen = pattern.match(QString::fromUtf8(log.readAll())).hasMatch();
    }
    if (!seen) {
        std::printf("the login never showed in %s\n", argv[2]);
        return 1;
    }
    std::printf("login seen; closing all sessions\n");
    std::fflush(stdout);
    pause(1000);  // let the session settle, so the disconnect is a disconnect
    window.dialogs().nextAnswers = {Dialogs::Answer::Yes};
    window.action(Command::CloseAll)->trigger();
    for (const auto& shown : window.dialogs().shown)
        std::printf("message: %s\n", shown.text.toUtf8().constData());
    return 0;
}
