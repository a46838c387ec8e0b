#include "core/store/account_list.h"

#include "core/store/host_list.h"

#include <gtest/gtest.h>

#include "core/base/gbk.h"

namespace korvan {
namespace {

HostList hostsOf(int n) {
    HostList hosts;
    std::vector<HostEntry> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        rows[static_cast<size_t>(i)].cells[kColumnNote] = "n" + std::to_string(i);
        rows[static_cast<size_t>(i)].cells[kColumnAddress] =
            "127.0.0." + std::to_string(i % 200 + 1);
        rows[static_cast<size_t>(i)].cells[kColumnUser] = "own";
        rows[static_cast<size_t>(i)].cells[kColumnPassword] = "ownpw";
    }
    hosts.appendRows(std::move(rows));
    return hosts;
}

Account stored(std::string name, std::string user, std::string password) {
    return Account{std::move(name), std::move(user), std::move(password), std::nullopt};
}

Account commanded(std::string name, std::string user) {
    return Account{std::move(name), std::move(user), {}, AccountCommand{{"pass", "show", "x"}}};
}

TEST(AccountList, RowsTakeTheAccountsCredentialsAndFollowItsChanges) {
    HostList hosts = hostsOf(5);
    AccountList accounts;
    ASSERT_EQ(accounts.add(stored("域管理员", "CORP\\admin", "old")), std::nullopt);
    const std::vector<int> rows = {1, 3, 9};
    int changed = 0;
    ASSERT_EQ(accounts.assign("域管理员", rows, hosts, &changed), std::nullopt);
    EXPECT_EQ(changed, 2);  // row 9 does not exist
    EXPECT_EQ(hosts.cellText(1, kColumnUser), "CORP\\admin");
    EXPECT_EQ(hosts.cellText(3, kColumnPassword), "old");
    EXPECT_EQ(hosts.cellText(0, kColumnPassword), "ownpw");

    // A rotation and a rename at once: the references follow the name.
    ASSERT_EQ(accounts.change("域管理员", stored("admins", "CORP\\admin", "new"), hosts),
              std::nullopt);
    EXPECT_EQ(hosts.accountOf(1), "admins");
    EXPECT_EQ(hosts.cellText(1, kColumnPassword), "new");
    EXPECT_EQ(hosts.cellText(3, kColumnPassword), "new");
    EXPECT_EQ(hosts.cellText(2, kColumnPassword), "ownpw");
    EXPECT_EQ(accounts.referenceCounts(hosts), std::vector<int>{2});

    // A command account keeps each row's last password cell.
    ASSERT_EQ(accounts.change("admins", commanded("admins", "CORP\\svc"), hosts), std::nullopt);
    EXPECT_EQ(hosts.cellText(1, kColumnUser), "CORP\\svc");
    EXPECT_EQ(hosts.cellText(1, kColumnPassword), "new");
}

// An edit in a dialog or a batch edit gives a row credentials of its own:
// it is never undone by the account.
TEST(AccountList, ARowGivenOtherCredentialsLeavesItsAccount) {
    HostList hosts = hostsOf(4);
    auto& accounts = hosts.accounts();
    ASSERT_EQ(accounts.add(stored("s", "CORP\\a", "pw")), std::nullopt);
    ASSERT_EQ(accounts.add(commanded("c", "CORP\\b")), std::nullopt);
    ASSERT_EQ(accounts.assign("s", std::vector<int>{0, 1}, hosts), std::nullopt);
    ASSERT_EQ(accounts.assign("c", std::vector<int>{2, 3}, hosts), std::nullopt);

    hosts.setCellText(0, kColumnPassword, "pw");  // the account's own: stays
    hosts.setCellText(1, kColumnPassword, "mine");
    hosts.setCellText(2, kColumnPassword, "last");  // a command account keeps any
    hosts.setCellText(3, kColumnUser, "other");
    const char* expected[] = {"s", "", "c", ""};
    for (int row = 0; row < 4; ++row) EXPECT_EQ(hosts.accountOf(row), expected[row]) << row;
    EXPECT_EQ(hosts.cellText(1, kColumnPassword), "mine");
    // A later rotation passes the row by.
    ASSERT_EQ(accounts.change("s", stored("s", "CORP\\a", "new"), hosts), std::nullopt);
    EXPECT_EQ(hosts.cellText(1, kColumnPassword), "mine");
    EXPECT_EQ(hosts.cellText(0, kColumnPassword), "new");
}

TEST(AccountList, RefusalsChangeNothing) {
    HostList hosts = hostsOf(3);
    AccountList accounts;
    ASSERT_EQ(accounts.add(stored("a", "u", "p")), std::nullopt);
    ASSERT_EQ(accounts.add(stored("b", "u", "p")), std::nullopt);
    EXPECT_EQ(accounts.add(stored("a", "x", "y")), TextId::AccountNameTaken);
    EXPECT_EQ(accounts.change("a", stored("b", "u", "p"), hosts), TextId::AccountNameTaken);
    EXPECT_EQ(accounts.change("zz", stored("zz", "u", "p"), hosts), TextId::AccountNotFound);
    EXPECT_EQ(accounts.assign("zz", std::vector<int>{0}, hosts), TextId::AccountNotFound);

    ASSERT_EQ(accounts.assign("a", std::vector<int>{0, 2}, hosts), std::nullopt);
    EXPECT_EQ(accounts.remove("a", false, hosts), TextId::AccountInUse);
    EXPECT_NE(accounts.find("a"), nullptr);
    EXPECT_EQ(accounts.remove("a", true, hosts), std::nullopt);
    EXPECT_EQ(accounts.find("a"), nullptr);
    EXPECT_EQ(hosts.accountOf(0), "");
    EXPECT_EQ(hosts.cellText(0, kColumnPassword), "p");  // the detached row keeps its cells
}

TEST(AccountList, FieldRules) {
    const std::string longName(31, 'x');
    struct Case {
        Account account;
        std::optional<TextId> refusal;
    } cases[] = {
        {stored("ok", "CORP\\u", "pw"), std::nullopt},
        {stored(gbk("账户"), "u@corp.example", "p w"), std::nullopt},
        {stored(std::string(30, 'x'), "u", "p"), std::nullopt},
        {stored("", "u", "p"), TextId::AccountNameEmpty},
        {stored("  ", "u", "p"), TextId::AccountNameEmpty},
        {stored(longName, "u", "p"), TextId::AccountNameTooLong},
        {stored("a\tb", "u", "p"), TextId::AccountNameInvalid},
        {stored(" a", "u", "p"), TextId::AccountNameInvalid},
        {stored("a", "", "p"), TextId::AccountUserEmpty},
        {stored("a", "u\n", "p"), TextId::AccountUserInvalid},
        {stored("a", "u", ""), TextId::AccountPasswordEmpty},
        {stored("a", "u", "p "), TextId::AccountPasswordBlankEnds},
        {commanded("a", "u"), std::nullopt},
        {Account{"a", "u", {}, AccountCommand{}}, TextId::AccountCommandEmpty},
        {Account{"a", "u", {}, AccountCommand{{"x"}, PasswordOutputFormat::Git, 0}},
         TextId::AccountCommandLimits},
        {Account{"a", "u", {}, AccountCommand{{"x"}, PasswordOutputFormat::Line, 30, -1}},
         TextId::AccountCommandLimits},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refuseAccount(c.account), c.refusal) << c.account.name << "/" << c.account.user;
}

// A file whose rows an older version edited: such a row keeps its own
// values and loses the reference; nothing is overwritten.
TEST(AccountList, RowsEditedByAnOlderVersionAreDetachedNotOverwritten) {
    HostList hosts = hostsOf(6);
    AccountList accounts;
    accounts.replaceAll({stored("s", "CORP\\a", "pw"), commanded("c", "CORP\\b")});
    const auto set = [&](int row, const char* account, const char* user, const char* pw) {
        hosts.setAccount(row, account);
        hosts.setCellText(row, kColumnUser, user);
        hosts.setCellText(row, kColumnPassword, pw);
    };
    set(0, "s", "CORP\\a", "pw");        // as written
    set(1, "s", "CORP\\a", "changed");   // password changed elsewhere
    set(2, "s", "other", "pw");          // user changed elsewhere
    set(3, "c", "CORP\\b", "anything");  // a command account's rows keep any password
    set(4, "c", "me", "x");              // user changed elsewhere
    set(5, "gone", "u", "p");            // an account the file does not have

    const auto lost = accounts.detachRowsEditedElsewhere(hosts);
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].account, "s");
    EXPECT_EQ(lost[0].rows, 2);
    EXPECT_EQ(lost[1].account, "c");
    EXPECT_EQ(lost[1].rows, 1);
    const char* expectedRefs[] = {"s", "", "", "c", "", "gone"};
    for (int row = 0; row < 6; ++row) EXPECT_EQ(hosts.accountOf(row), expectedRefs[row]) << row;
    EXPECT_EQ(hosts.cellText(1, kColumnPassword), "changed");
    EXPECT_EQ(hosts.cellText(2, kColumnUser), "other");
}

}  // namespace
}  // namespace korvan
