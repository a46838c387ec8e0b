#pragma once

#include "core/monitor/check_schedule.h"
#include "fakes/fake_dialogs.h"

namespace korvan::testing {

// Counts the requests; with a FakeDialogs given they also land in its log
// as "restart-soon" and "check-soon".
class FakeCheckSchedule : public CheckSchedule {
public:
    explicit FakeCheckSchedule(FakeDialogs* logTo = nullptr) : log(logTo) {}

    int restarts = 0;
    int earlyChecks = 0;

    void restartSoon() override {
        ++restarts;
        if (log) log->note("restart-soon");
    }
    void checkSoon() override {
        ++earlyChecks;
        if (log) log->note("check-soon");
    }

private:
    FakeDialogs* log;
};

}  // namespace korvan::testing
