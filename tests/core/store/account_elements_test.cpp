#include "core/store/account_elements.h"

#include <gtest/gtest.h>

#include "core/base/gbk.h"

namespace korvan {
namespace {

AccountElements written(const AccountList& accounts) { return accountElements(accounts); }

TEST(AccountElements, RoundTripKeepsEveryFieldAndArgument) {
    AccountList accounts;
    accounts.replaceAll({
        Account{gbk("域管理员"), "CORP\\admin", gbk("密码 1"), std::nullopt},
        Account{"vault",
                "u@corp.example",
                {},
                AccountCommand{{"/usr/bin/pass", " show ", "a%b", "line\nbreak", gbk("中文"), ""},
                               PasswordOutputFormat::Git,
                               45,
                               300,
                               true}},
    });
    const auto elements = written(accounts);
    // The stored form, element by element: arguments never start or end
    // with a blank, because the document drops those.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"account_name1", gbk("域管理员")},
        {"account_user1", "CORP\\admin"},
        {"account_password1", gbk("密码 1")},
        {"account_name2", "vault"},
        {"account_user2", "u@corp.example"},
        {"account_command2", "git 45 300 utf8"},
        {"account_arg2", "/usr/bin/pass"},
        {"account_arg2", "%20show%20"},
        {"account_arg2", "a%25b"},
        {"account_arg2", "line%0Abreak"},
        {"account_arg2", gbk("中文")},
        {"account_arg2", ""},
    };
    EXPECT_EQ(elements, expected);

    AccountElementReader reader;
    for (const auto& [name, text] : elements) EXPECT_TRUE(reader.take(name, text)) << name;
    EXPECT_FALSE(reader.take("account1", "x"));  // a row's reference is the row reader's
    EXPECT_FALSE(reader.take("group1", "x"));
    EXPECT_EQ(reader.finish(), accounts.all());
}

TEST(AccountElements, DamagedAccountsAreDroppedNotGuessed) {
    AccountElementReader reader;
    const std::pair<const char*, const char*> elements[] = {
        {"account_name1", "nouser"},  // no user
        {"account_name2", "nosource"},
        {"account_user2", "u"},  // no password
        {"account_name3", "badcmd"},
        {"account_user3", "u"},
        {"account_command3", "shell 30 0 gbk"},
        {"account_arg3", "x"},  // unknown format
        {"account_name4", "badarg"},
        {"account_user4", "u"},
        {"account_command4", "line 30 0 gbk"},
        {"account_arg4", "%4"},  // cut short
        {"account_name5", "ok"},
        {"account_user5", "u"},
        {"account_password5", "p"},
        {"account_password5", "later"},
        {"account_name6", "ok"},
        {"account_user6", "v"},
        {"account_password6", "q"},  // name taken
        {"account_name07", "zero"},  // not a number
    };
    for (auto [name, text] : elements) reader.take(name, text);
    const auto accounts = reader.finish();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0], (Account{"ok", "u", "p", std::nullopt}));
}

}  // namespace
}  // namespace korvan
