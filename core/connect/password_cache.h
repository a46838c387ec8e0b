#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/secret.h"

namespace korvan {

// Passwords that accounts' commands gave, kept for a while so that the next
// connection of the same account does not run its command again. Each value
// lives in locked memory (sodium_malloc) and is wiped when its time is up
// (on the next call that looks at the cache, or expire()), on clear() and
// when the cache goes away. Keyed by account name, GBK, compared byte for
// byte.
//
// Thread-safe: the batch workers read and fill it while the GUI thread may
// clear it.
class PasswordCache {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `now` tells the time; the steady clock when left out (tests give a
    // fake one).
    explicit PasswordCache(Clock now = {});
    ~PasswordCache();
    PasswordCache(const PasswordCache&) = delete;
    PasswordCache& operator=(const PasswordCache&) = delete;

    // Keeps a copy of `secret` for `seconds` from now, in place of what the
    // account had. Nothing is kept (and what the account had is wiped) when
    // `seconds` is 0 or less, or when no locked memory is left.
    void put(std::string_view account, const SecretBytes& secret, int seconds);

    // A copy of the account's password while its time is not up; nullopt
    // otherwise (also when no locked memory is left for the copy).
    std::optional<SecretBytes> get(std::string_view account);

    // Wipes every value whose time is up.
    void expire();
    // Wipes every value (the user locked the program, or changed accounts).
    void clear();
    // How many values are held (expired ones not yet wiped included).
    std::size_t size() const;

private:
    struct Entry {
        SecretBytes secret;
        std::chrono::steady_clock::time_point until;
    };
    std::chrono::steady_clock::time_point now() const;
    void expireLocked(std::chrono::steady_clock::time_point at);

    Clock clock;
    mutable std::mutex lock;
    std::map<std::string, Entry, std::less<>> entries;
};

}  // namespace korvan
