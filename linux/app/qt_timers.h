#pragma once

#include <QTimer>
#include <functional>

#include "core/ports/timers.h"

namespace korvan {

// The two window timers; ticks arrive on the GUI thread.
class QtTimers final : public Timers {
public:
    QtTimers(std::function<void()> onlineCheckTick, std::function<void()> windowStateTick);
    void setPeriod(Id timer, int milliseconds) override;
    int period(Id timer) const override;

private:
    QTimer& timer(Id id) { return id == Id::OnlineCheck ? onlineCheck : windowState; }

    QTimer onlineCheck;
    QTimer windowState;
    int periods[2] = {0, 0};
};

}  // namespace korvan
