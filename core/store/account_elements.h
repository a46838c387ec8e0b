#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store/account_list.h"

namespace korvan {

// How accounts are kept in Remote.db: elements after everything else, and
// only when there are accounts, so a file without them keeps its bytes.
// Older readers pass the names over. Per account K (from 1), in order:
//   account_nameK, account_userK, then either account_passwordK (a stored
//   password) or account_commandK ("line|git TIMEOUT CACHE gbk|utf8") and
//   one account_argK per argument, in order.
// A row's reference is "account" + its row number, after the row's group.
// Arguments are stored with bytes below 0x21, 0x7F and '%' as %XX, because
// the document drops blanks at the ends of a text.
inline constexpr std::string_view kAccountRowPrefix = "account";

// The elements of the accounts, (name, text) in document order. A writer
// may keep views of the texts for as long as it keeps the list.
using AccountElements = std::vector<std::pair<std::string, std::string>>;
AccountElements accountElements(const AccountList& accounts);

// Takes the account elements of a document, in document order.
class AccountElementReader {
public:
    // Whether the element was an account element (taken) or not.
    bool take(std::string_view name, std::string text);
    // The accounts read, in the order of their numbers. An account without
    // a name, a repeated name or one without a password source is dropped.
    std::vector<Account> finish();

private:
    struct Partial {
        long long number = 0;
        std::optional<std::string> name, user, password, command;
        std::vector<std::string> args;
    };
    Partial& at(long long number);
    std::vector<Partial> partials;
};

// The percent form of an argument, and back (nullopt for a broken form).
std::string encodeAccountArgument(std::string_view argument);
std::optional<std::string> decodeAccountArgument(std::string_view stored);

}  // namespace korvan
