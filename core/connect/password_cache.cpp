/*
 * Holds a copy of each account's secret with a deadline, under one mutex; put, get and expire read
 * the clock before locking and first erase entries whose deadline has passed, so get never returns
 * an expired value.
 */
#include "core/connect/password_cache.h"

#include <utility>

#include "core/connect/password_command.h"

namespace korvan {

PasswordCache::PasswordCache(Clock now) : clock(std::move(now)) {}

// The entries' SecretBytes wipe themselves as they are freed.
PasswordCache::~PasswordCache() = default;

std::chrono::steady_clock::time_point PasswordCache::now() const {
    return clock ? clock() : std::chrono::steady_clock::now();
}

void PasswordCache::expireLocked(std::chrono::steady_clock::time_point at) {
    // An entry whose deadline equals `at` already counts as expired.
    std::erase_if(entries, [at](const auto& entry) { return entry.second.until <= at; });
}

void PasswordCache::put(std::string_view account, const SecretBytes& secret, int seconds) {
    const auto at = now();
    std::lock_guard guard(lock);
    expireLocked(at);
    // The old entry is erased before the seconds check, so put with 0 or fewer seconds drops the
    // account's value.
    if (auto old = entries.find(account); old != entries.end()) entries.erase(old);
    if (seconds <= 0) return;
    auto copy = copySecret(secret);
    // When the copy fails, the old value is already gone, which leaves the account uncached.
    if (!copy) return;
    entries.emplace(std::string(account),
                    Entry{std::move(copy.value()), at + std::chrono::seconds(seconds)});
}

std::optional<SecretBytes> PasswordCache::get(std::string_view account) {
    const auto at = now();
    std::lock_guard guard(lock);
    expireLocked(at);
    auto found = entries.find(account);
    if (found == entries.end()) return std::nullopt;
    // Returns a fresh copy, so the stored entry stays until its deadline.
    auto copy = copySecret(found->second.secret);
    if (!copy) return std::nullopt;
    return std::move(copy.value());
}

void PasswordCache::expire() {
    const auto at = now();
    std::lock_guard guard(lock);
    expireLocked(at);
}

void PasswordCache::clear() {
    std::lock_guard guard(lock);
    entries.clear();
}

std::size_t PasswordCache::size() const {
    std::lock_guard guard(lock);
    return entries.size();
}

}  // namespace korvan
