#pragma once

namespace korvan {

// What the editing and transfer commands ask of the reachability checker:
// small, so that a test can log the calls in order with the message boxes
// around them.
class CheckSchedule {
public:
    virtual ~CheckSchedule() = default;

    // StopChecker, the checker marked idle, and the online-check timer armed for
    // 1000 ms: no result of the stopped sweep lands afterwards, and a new
    // sweep starts about a second later.
    virtual void restartSoon() = 0;

    // Arms the online-check timer for 1000 ms; a running sweep is left alone
    // (the tick then starts none).
    virtual void checkSoon() = 0;

    // As checkSoon, and the row is tried before the others, so that its
    // status shows about a second later (after a running sweep has ended).
    // A schedule with no checker behind it keeps this default.
    virtual void checkRowSoon(int row) {
        (void)row;
        checkSoon();
    }
};

}  // namespace korvan
