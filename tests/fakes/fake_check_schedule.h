#pragma once

#include <string>
#include <vector>

#include "core/ports/check_schedule.h"
#include "fakes/fake_dialogs.h"

namespace korvan::testing {

// Counts the requests; with a FakeDialogs given they also land in its log
// as "restart-soon", "check-soon" and "check-row-soon:<row>".
class FakeCheckSchedule : public CheckSchedule {
public:
    explicit FakeCheckSchedule(FakeDialogs* logTo = nullptr) : log(logTo) {}

    int restarts = 0;
    int earlyChecks = 0;
    std::vector<int> rowChecks;  // every checkRowSoon() row, in order

    void restartSoon() override {
        ++restarts;
        if (log) log->note("restart-soon");
    }
    void checkSoon() override {
        ++earlyChecks;
        if (log) log->note("check-soon");
    }
    void checkRowSoon(int row) override {
        rowChecks.push_back(row);
        if (log) log->note("check-row-soon:" + std::to_string(row));
    }

private:
    FakeDialogs* log;
};

}  // namespace korvan::testing
