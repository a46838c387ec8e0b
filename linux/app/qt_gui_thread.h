#pragma once

#include <QObject>
#include <functional>

#include "core/ports/gui_thread.h"

namespace korvan {

// Posts work to the thread of `receiver` (the GUI thread). Work posted after
// the receiver is gone is dropped with the receiver's queued events.
class QtGuiThread final : public GuiThread {
public:
    explicit QtGuiThread(QObject& target) : receiver(target) {}
    void post(std::function<void()> work) override;

private:
    QObject& receiver;
};

}  // namespace korvan
