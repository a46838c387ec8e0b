#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "core/ports/credential_check.h"

namespace korvan::testing {

// Records each check and holds its completion until the test answers it
// with answer(), as the GUI thread would run it once the tries end.
class FakeCredentialCheck : public CredentialCheck {
public:
    bool available() const override { return present; }
    void check(std::vector<CredentialTarget> targets, int timeoutMs,
               std::function<void(std::vector<CredentialOutcome>)> done) override {
        ++checks;
        asked = std::move(targets);
        timeout = timeoutMs;
        pending = std::move(done);
    }
    // Runs the held completion once with these outcomes.
    void answer(std::vector<CredentialOutcome> outcomes) {
        auto done = std::exchange(pending, nullptr);
        if (done) done(std::move(outcomes));
    }

    bool present = true;
    int checks = 0;
    std::vector<CredentialTarget> asked;  // the last check's targets
    int timeout = 0;
    std::function<void(std::vector<CredentialOutcome>)> pending;
};

}  // namespace korvan::testing
