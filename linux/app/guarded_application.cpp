#include "linux/app/guarded_application.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "linux/app/qt_text.h"

namespace korvan {

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv), tellFailure([this] { showFailure(); }) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Only the GUI thread may show a box; a failure in another thread's
        // event is told there.
        if (QThread::currentThread() == thread())
            tell();
        else
            QMetaObject::invokeMethod(this, &GuardedApplication::tell, Qt::QueuedConnection);
        return false;
    }
}

void GuardedApplication::tell() {
    // The box runs its own event loop, in which another failure may come;
    // one box at a time is enough to tell it.
    if (telling) return;
    telling = true;
    try {
        tellFailure();
    } catch (...) {
        // Nothing more can be told: the program goes on all the same.
    }
    telling = false;
}

void GuardedApplication::showFailure() {
    QMessageBox box(QMessageBox::Warning, qtText(TextId::MessageTitle),
                    qtText(TextId::UnexpectedFailure), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("unexpectedFailure"));
    box.exec();
}

}  // namespace korvan
