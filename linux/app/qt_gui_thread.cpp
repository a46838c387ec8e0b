#include "linux/app/qt_gui_thread.h"

#include <QMetaObject>

namespace korvan {

void QtGuiThread::post(std::function<void()> work) {
    // A queued call to a functor: safe from any thread, never run inside
    // this call, and dropped unrun when the receiver is destroyed first.
    QMetaObject::invokeMethod(
        &receiver, [work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

}  // namespace korvan
