/*
 * Converts accounts to and from named document elements. accountElements numbers the accounts from
 * 1 and emits name, user, then either a password or a command line plus one percent-encoded
 * element per argument. AccountElementReader gathers elements into partial records keyed by their
 * number, and finish sorts, checks and builds the accounts, so take must see every element before
 * finish is called. The command line packs format, timeout, cache and output encoding as four
 * blank-separated words.
 */
#include "core/store/account_elements.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "core/base/ascii.h"

namespace korvan {
namespace {

constexpr std::string_view kName = "account_name";
constexpr std::string_view kUser = "account_user";
constexpr std::string_view kPassword = "account_password";
constexpr std::string_view kCommand = "account_command";
constexpr std::string_view kArg = "account_arg";

std::string commandLine(const AccountCommand& c) {
    // A git command with timeout 30, cache 0 and UTF-8 output gives "git 30 0 utf8".
    std::string s = c.format == PasswordOutputFormat::Git ? "git" : "line";
    s += ' ' + std::to_string(c.timeoutSeconds) + ' ' + std::to_string(c.cacheSeconds);
    s += c.utf8Output ? " utf8" : " gbk";
    return s;
}

std::optional<AccountCommand> parseCommandLine(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::string format, encoding;
    AccountCommand c;
    // A missing word, or a timeout or cache that is not a number, fails the read.
    if (!(in >> format >> c.timeoutSeconds >> c.cacheSeconds >> encoding)) return std::nullopt;
    if (format == "git")
        c.format = PasswordOutputFormat::Git;
    else if (format != "line")
        return std::nullopt;
    if (encoding == "utf8")
        c.utf8Output = true;
    else if (encoding != "gbk")
        return std::nullopt;
    return c;
}

// The number after `prefix` in `name`, written without sign or leading zero.
std::optional<long long> numberAfter(std::string_view name, std::string_view prefix) {
    // The name must be longer than the prefix, so digits is never empty when front() is read.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    std::string_view digits = name.substr(prefix.size());
    // Leading zeros are refused, so "account_name01" cannot stand for account 1; "account_name0"
    // is refused too.
    if (digits.front() == '0') return std::nullopt;
    long long n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || n <= 0) return std::nullopt;
    return n;
}

}  // namespace

std::string encodeAccountArgument(std::string_view argument) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(argument.size());
    for (char c : argument) {
        const auto b = static_cast<unsigned char>(c);
        // A blank becomes %20 and '%' becomes %25; bytes 0x80 and above, such as GBK bytes, pass
        // unchanged.
        if (b < 0x21 || b == 0x7F || c == '%') {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> decodeAccountArgument(std::string_view stored) {
    std::string out;
    out.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != '%') {
            out += stored[i];
            continue;
        }
        // Two characters must follow '%': "%4" at the end of the text fails because i + 2 reaches
        // the size.
        if (i + 2 >= stored.size()) return std::nullopt;
        auto byte = decodeHex(stored.substr(i + 1, 2));
        if (!byte) return std::nullopt;
        out += *byte;
        i += 2;
    }
    return out;
}

AccountElements accountElements(const AccountList& accounts) {
    AccountElements out;
    // Element names join the prefix and the 1-based number, such as account_user3 for the third
    // account.
    auto element = [&](std::string_view prefix, size_t k, std::string text) {
        out.emplace_back(std::string(prefix) + std::to_string(k), std::move(text));
    };
    size_t k = 0;
    for (const Account& a : accounts.all()) {
        ++k;
        element(kName, k, a.name);
        element(kUser, k, a.user);
        // An account with a command writes no password element.
        if (!a.command) {
            element(kPassword, k, a.password);
            continue;
        }
        element(kCommand, k, commandLine(*a.command));
        for (const auto& arg : a.command->argv) element(kArg, k, encodeAccountArgument(arg));
    }
    return out;
}

AccountElementReader::Partial& AccountElementReader::at(long long number) {
    for (auto& p : partials)
        if (p.number == number) return p;
    partials.push_back({});
    partials.back().number = number;
    return partials.back();
}

bool AccountElementReader::take(std::string_view name, std::string text) {
    // The shared prefix screens out other elements before each specific prefix is tried.
    if (name.substr(0, 8) != "account_") return false;
    // The first element of a name counts, as a lookup by name would find
    // it; arguments are the one repeated element.
    auto first = [&](std::optional<std::string>& slot) {
        if (!slot) slot = std::move(text);
    };
    // The comma expression fills the slot, then returns true.
    if (auto n = numberAfter(name, kName)) return first(at(*n).name), true;
    if (auto n = numberAfter(name, kUser)) return first(at(*n).user), true;
    if (auto n = numberAfter(name, kPassword)) return first(at(*n).password), true;
    if (auto n = numberAfter(name, kCommand)) return first(at(*n).command), true;
    if (auto n = numberAfter(name, kArg)) {
        at(*n).args.push_back(std::move(text));
        return true;
    }
    return false;
}

// Sorting by number, not arrival order, gives the account order; gaps between numbers are allowed.
std::vector<Account> AccountElementReader::finish() {
    std::sort(partials.begin(), partials.end(),
              [](const Partial& a, const Partial& b) { return a.number < b.number; });
    std::vector<Account> out;
    for (auto& p : partials) {
        // An empty user passes; only a missing user element drops the account. Of two accounts
        // with one name, the lower number wins.
        if (!p.name || p.name->empty() || !p.user) continue;
        if (std::any_of(out.begin(), out.end(),
                        [&](const Account& a) { return a.name == *p.name; }))
            continue;
        Account a{std::move(*p.name), std::move(*p.user), {}, std::nullopt};
        if (p.command) {
            auto command = parseCommandLine(*p.command);
            // A bad command line, any broken argument or no arguments drops the whole account,
            // even if a password element is also present.
            if (!command) continue;
            bool broken = false;
            for (const auto& stored : p.args) {
                auto arg = decodeAccountArgument(stored);
                if (!arg) {
                    broken = true;
                    break;
                }
                command->argv.push_back(std::move(*arg));
            }
            if (broken || command->argv.empty()) continue;
            a.command = std::move(*command);
        } else if (p.password) {
            a.password = std::move(*p.password);
        } else {
            continue;
        }
        out.push_back(std::move(a));
    }
    // Cleared so the same reader can take another document.
    partials.clear();
    return out;
}

}  // namespace korvan
