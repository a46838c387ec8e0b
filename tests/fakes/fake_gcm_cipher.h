#pragma once

#include <string>
#include <string_view>

#include "core/ports/gcm_cipher.h"

namespace korvan::testing {

// A cipher for sessions whose tests open no other tool's passwords: it
// counts the calls and refuses each one as the platform would refuse a
// request it cannot serve.
class FakeGcmCipher : public GcmCipher {
public:
    int calls = 0;

    Result<std::string> deriveKey(std::string_view, std::string_view, unsigned, size_t) override {
        return refused();
    }
    Result<std::string> open(std::string_view, std::string_view, std::string_view,
                             std::string_view) override {
        return refused();
    }
    Result<std::string> seal(std::string_view, std::string_view, std::string_view,
                             std::string_view) override {
        return refused();
    }

private:
    Result<std::string> refused() {
        ++calls;
        return Error{ErrorCode::Unsupported, "no cipher in this test"};
    }
};

}  // namespace korvan::testing
