#pragma once

#include <map>
#include <vector>

#include "core/ports/window_controls.h"
#include "fakes/fake_dialogs.h"

namespace korvan::testing {

// The main window's controls as flags. With a FakeDialogs given, every call
// also lands in its log ("disable:<id>", "enable:<id>", "focus:<id>", ids as
// numbers), so a test can check the order against the message boxes.
class FakeWindowControls : public WindowControls {
public:
    explicit FakeWindowControls(FakeDialogs* logTo = nullptr) : log(logTo) {}

    std::map<ControlId, bool> enabled;  // controls never touched are absent
    std::vector<ControlId> focused;     // every focus(), in order

    void setEnabled(ControlId control, bool on) override {
        enabled[control] = on;
        if (log)
            log->note((on ? "enable:" : "disable:") + std::to_string(static_cast<int>(control)));
    }

    void focus(ControlId control) override {
        focused.push_back(control);
        if (log) log->note("focus:" + std::to_string(static_cast<int>(control)));
    }

private:
    FakeDialogs* log;
};

}  // namespace korvan::testing
