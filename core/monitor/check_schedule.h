#pragma once

#include "core/ports/check_schedule.h"

namespace korvan {

class Checker;

// The schedule of the real checker. The checker is not owned.
class CheckerSchedule final : public CheckSchedule {
public:
    explicit CheckerSchedule(Checker& theChecker) : checker(theChecker) {}
    void restartSoon() override;
    void checkSoon() override;
    void checkRowSoon(int row) override;

private:
    Checker& checker;
};

}  // namespace korvan
