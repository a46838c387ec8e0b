/*
 * Tests the account editing commands. These cover the argument splitter and joiner used for
 * password commands, the account table, and adding, editing, renaming and deleting accounts
 * through AccountCommands. They also cover which account dialog controls each radio enables, and
 * how host and batch edits assign accounts to rows or detach them. The Accounts fixture builds
 * four EditingFixture rows and adds a stored-password account used by rows 0 and 1 and a command
 * account used by row 2. A refusal shows up as a single message box in the fake dialog trace and
 * leaves the accounts as they were.
 */
#include "core/editing/account_commands.h"

#include <gtest/gtest.h>

#include "core/base/texts.h"
#include "core/editing/batch_edit_commands.h"
#include "core/editing/host_commands.h"
#include "core/forms/account_dialog_layout.h"
#include "editing_fixture.h"

namespace korvan {
namespace {

using namespace korvan::testing;
using Strings = std::vector<std::string>;

// Builds the trace entry that a message box with this text leaves, for comparing against
// dialogs.trace().
std::string box(TextId id) { return "box:" + text(id); }

// Rows h0..h3; "域管理员" stores its password and rows 0 and 1 reference it,
// "保险库" takes its password from a command and row 2 references it.
struct Accounts : EditingFixture {
    AccountCommands commands{hosts, dialogs};

    Accounts() : EditingFixture(4) {
        // Later tests treat each added account as present, so a falsy result from add and assign
        // means success, and EXPECT_FALSE checks that the setup went through.
        EXPECT_FALSE(
            hosts.accounts().add({gbk("域管理员"), "CORP\\admin", "S3cret", std::nullopt}));
        AccountCommand vault;
        vault.argv = {"pass", "show", "rdp/corp"};
        EXPECT_FALSE(hosts.accounts().add({gbk("保险库"), "ops", "", vault}));
        const int stored[] = {0, 1};
        const int command[] = {2};
        EXPECT_FALSE(hosts.accounts().assign(gbk("域管理员"), stored, hosts));
        EXPECT_FALSE(hosts.accounts().assign(gbk("保险库"), command, hosts));
        // Clearing the setup's events means each test's trace holds only what the test itself
        // caused.
        dialogs.events.clear();
    }

    Strings trace() { return dialogs.trace(); }
};

TEST(SplitArguments, BlanksSeparateAndQuotesKeepThem) {
    // Blanks and tabs separate arguments, and double quotes keep blanks inside an argument. A
    // doubled quote inside quotes gives one literal quote, and quoted text joins the unquoted text
    // next to it. An unclosed quote, including one left open after a doubled quote, gives nullopt
    // instead of a list.
    struct Case {
        std::string line;
        std::optional<Strings> argv;
    } cases[] = {
        {"", Strings{}},
        {"  \t ", Strings{}},
        {"show  rdp/corp", Strings{"show", "rdp/corp"}},
        {R"("C:\My Files\a.kdbx" --raw)", Strings{R"(C:\My Files\a.kdbx)", "--raw"}},
        {R"(a""b)", Strings{"ab"}},
        {R"("" x)", Strings{"", "x"}},
        {R"("say ""hi""")", Strings{R"(say "hi")"}},
        {R"(pre"mid dle"post)", Strings{"premid dlepost"}},
        {gbk("取 \"密 码\""), Strings{gbk("取"), gbk("密 码")}},
        {R"("open)", std::nullopt},
        {R"(a "b"" c)", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitArguments(c.line), c.argv) << c.line;
}

TEST(SplitArguments, JoinReadsBackAsTheSameArguments) {
    const Strings samples[] = {
        {},
        {"show", "rdp/corp"},
        {"", "a b", "\"", "say \"hi\"", "tab\there", gbk("密 码"), "back\\slash"},
    };
    // Whatever JoinArguments builds, SplitArguments reads back as the same list, even with empty
    // strings, quotes, tabs and backslashes. The last check shows that an argument without blanks
    // stays bare.
    for (const auto& argv : samples) EXPECT_EQ(SplitArguments(JoinArguments(argv)), argv);
    EXPECT_EQ(JoinArguments(Strings{"show", "a b"}), "show \"a b\"");
}

TEST(AccountCommands, TheTableCountsTheHostsOfEachAccount) {
    Accounts f;
    // The columns are name, user, the text for the password source, and the number of rows that
    // reference the account: two for the stored one and one for the command one.
    EXPECT_EQ(AccountTable(f.hosts),
              (std::vector<std::array<std::string, 4>>{
                  {gbk("域管理员"), "CORP\\admin", text(TextId::AccountSourceStored), "2"},
                  {gbk("保险库"), "ops", text(TextId::AccountSourceCommand), "1"}}));
}

TEST(AccountCommands, ButtonsWithoutAChosenAccountSaySo) {
    Accounts f;
    // -1 means no account is chosen, and 2 is past the two accounts. Each call shows the same
    // no-selection box and changes nothing.
    EXPECT_FALSE(f.commands.EditAccount(-1));
    EXPECT_FALSE(f.commands.DeleteAccount(2));
    EXPECT_FALSE(f.commands.ChosenAccount(-1));
    EXPECT_EQ(f.trace(), Strings(3, box(TextId::AccountNoSelection)));
    EXPECT_EQ(f.hosts.accounts().all().size(), 2u);
}

TEST(AccountCommands, AddingStoresTheAccountAndRefusalsKeepTheDialogOpen) {
    Accounts f;
    const AccountForm add = AddAccountForm();
    // An extra account named taken makes the name-taken case possible and brings the list to
    // three, which every refusal below must leave unchanged.
    ASSERT_FALSE(f.hosts.accounts().add({"taken", "u", "p", std::nullopt}));
    // The AccountFields order is name, user, command radio, password, confirmation, program,
    // arguments, git format, timeout, cache and utf8. Each case fails one check: a blank-only user
    // counts as empty, and a timeout that is empty, zero or too large is out of limits.
    struct Case {
        AccountFields typed;
        std::optional<TextId> refusal;
    } cases[] = {
        {{"", "u", false, "p", "p"}, TextId::AccountNameEmpty},
        {{"taken", "u", false, "p", "p"}, TextId::AccountNameTaken},
        {{"n", "u", false, "p", "q"}, TextId::AccountPasswordMismatch},
        {{"n", "u", false, "", ""}, TextId::AccountPasswordEmpty},
        {{"n", " ", false, "p", "p"}, TextId::AccountUserEmpty},
        {{"n", "u", true, "", "", "", "", false, "30", "0"}, TextId::AccountCommandEmpty},
        {{"n", "u", true, "", "", "pass", "\"open", false, "30", "0"},
         TextId::AccountArgumentsUnclosed},
        {{"n", "u", true, "", "", "pass", "", false, "", "0"}, TextId::AccountCommandLimits},
        {{"n", "u", true, "", "", "pass", "", false, "0", "0"}, TextId::AccountCommandLimits},
        {{"n", "u", true, "", "", "pass", "", false, "99999999999", "0"},
         TextId::AccountCommandLimits},
    };
    for (const auto& c : cases) {
        f.dialogs.events.clear();
        EXPECT_FALSE(f.commands.SubmitAccount(add, c.typed));
        EXPECT_EQ(f.trace(), Strings{box(*c.refusal)});
        EXPECT_EQ(f.hosts.accounts().all().size(), 3u);
    }

    std::string name = gbk("新账户");
    EXPECT_TRUE(f.commands.SubmitAccount(
        add, {name, "u", true, "ignored", "x", "bw", R"(get "a b")", true, "45", "300", true}));
    const Account* made = f.hosts.accounts().find(name);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->command);
    EXPECT_EQ(made->command->argv, (Strings{"bw", "get", "a b"}));
    EXPECT_EQ(made->command->format, PasswordOutputFormat::Git);
    EXPECT_EQ(made->command->timeoutSeconds, 45);
    EXPECT_EQ(made->command->cacheSeconds, 300);
    EXPECT_TRUE(made->command->utf8Output);
    EXPECT_EQ(made->password, "");

    // The edit dialog shows it as it was typed.
    AccountForm shown = EditAccountForm(*made);
    // EditAccountForm splits argv back into the program and a joined arguments line, so the
    // argument with a blank shows again with its quotes.
    EXPECT_EQ(shown.editedName, name);
    EXPECT_EQ(shown.program, "bw");
    EXPECT_EQ(shown.arguments, "get \"a b\"");
    EXPECT_TRUE(shown.command && shown.gitFormat && shown.utf8);
    EXPECT_EQ(shown.timeout, "45");
    EXPECT_EQ(shown.cache, "300");
}

TEST(AccountCommands, ARenameCarriesTheRowsAndEmptyPasswordBoxesKeepThePassword) {
    Accounts f;
    auto form = f.commands.EditAccount(0);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->editedName, gbk("域管理员"));
    EXPECT_FALSE(form->command);
    std::string renamed = gbk("总部管理员");
    // Empty password boxes on an edit keep S3cret. The new name and user are carried to both rows
    // that referenced the account.
    EXPECT_TRUE(f.commands.SubmitAccount(*form, {renamed, "CORP\\root", false, "", ""}));
    EXPECT_EQ(f.hosts.accounts().find(gbk("域管理员")), nullptr);
    const Account* now = f.hosts.accounts().find(renamed);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->password, "S3cret");
    for (int row : {0, 1}) {
        EXPECT_EQ(f.hosts.accountOf(row), renamed);
        EXPECT_EQ(f.hosts.cellText(row, kColumnUser), "CORP\\root");
        EXPECT_EQ(f.hosts.cellText(row, kColumnPassword), "S3cret");
    }

    // A new password typed twice reaches the rows.
    EXPECT_TRUE(f.commands.SubmitAccount(EditAccountForm(*now),
                                         {renamed, "CORP\\root", false, "N3w", "N3w"}));
    // Row 1 still references the renamed account, so the new password reaches its cell.
    EXPECT_EQ(f.hosts.cellText(1, kColumnPassword), "N3w");

    // A command account turned into a stored one needs a password.
    auto vault = f.commands.EditAccount(1);
    ASSERT_TRUE(vault);
    f.dialogs.events.clear();
    // Switching the command account to stored with empty boxes is refused as an empty password,
    // and the account keeps its command.
    EXPECT_FALSE(f.commands.SubmitAccount(*vault, {gbk("保险库"), "ops", false, "", ""}));
    EXPECT_EQ(f.trace(), Strings{box(TextId::AccountPasswordEmpty)});
    EXPECT_TRUE(f.hosts.accounts().find(gbk("保险库"))->command);
}

TEST(AccountCommands, DeletingAnAccountInUseAsksToDetachItsRows) {
    Accounts f;
    // The question starts with the number of rows that use the account, 2 here, followed by the
    // account name between two fixed texts.
    const std::string question = "box:2" + text(TextId::AskDetachAccountMiddle) + gbk("域管理员") +
                                 text(TextId::AskDetachAccountSuffix);
    f.dialogs.answers = {Dialogs::Answer::No};
    // No leaves the account and its row references in place.
    EXPECT_FALSE(f.commands.DeleteAccount(0));
    EXPECT_EQ(f.trace(), Strings{question});
    EXPECT_EQ(f.hosts.accountOf(0), gbk("域管理员"));

    f.dialogs.events.clear();
    f.dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_TRUE(f.commands.DeleteAccount(0));
    EXPECT_EQ(f.trace(), Strings{question});
    EXPECT_EQ(f.hosts.accounts().find(gbk("域管理员")), nullptr);
    // Plain rows now, with the credentials they had.
    EXPECT_EQ(f.hosts.accountOf(0), "");
    EXPECT_EQ(f.hosts.cellText(0, kColumnUser), "CORP\\admin");
    EXPECT_EQ(f.hosts.cellText(1, kColumnPassword), "S3cret");
    EXPECT_EQ(f.hosts.accountOf(2), gbk("保险库"));

    // An account no row uses is asked about by name.
    const int row[] = {2};
    // Once row 2 is detached, no row uses the vault. As the only account left it is now index 0,
    // so deleting it asks the name-only question.
    AccountList::detach(row, f.hosts);
    f.dialogs.events.clear();
    f.dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_TRUE(f.commands.DeleteAccount(0));
    EXPECT_EQ(f.trace(), Strings{"box:" + text(TextId::AskDeleteAccountPrefix) + gbk("保险库") +
                                 text(TextId::AskDeleteAccountSuffix)});
    EXPECT_TRUE(f.hosts.accounts().empty());
}

TEST(AccountCommands, RadiosEnableOnlyTheirSourcesControls) {
    // The second argument is whether the command radio is on. It enables the password boxes when
    // the radio is off and the program and cache boxes when it is on.
    EXPECT_TRUE(AccountControlEnabled(kAccountPassword, false));
    EXPECT_FALSE(AccountControlEnabled(kAccountPassword, true));
    EXPECT_FALSE(AccountControlEnabled(kAccountProgram, false));
    EXPECT_TRUE(AccountControlEnabled(kAccountCache, true));
    for (int always : {kAccountName, kAccountUser, kAccountStored, kAccountCommand, kAccountButton})
        EXPECT_TRUE(AccountControlEnabled(always, true) && AccountControlEnabled(always, false));
}

// The host dialogs' account box.
TEST(HostAccounts, ChoosingAnAccountMakesTheRowReferenceIt) {
    Accounts f;
    HostCommands commands(f.hosts, f.colours, f.dialogs, f.checks);

    // Added with the stored account: its user and password, whatever the
    // boxes held.
    std::string admin = gbk("域管理员");
    // Choosing the stored account replaces the typed user and the empty password with the
    // account's own.
    ASSERT_TRUE(commands.SubmitHost(AddHostForm(), {"n", "127.0.0.9", "typed", "", "", admin}));
    int added = f.hosts.rowCount() - 1;
    EXPECT_EQ(f.hosts.accountOf(added), admin);
    EXPECT_EQ(f.hosts.cellText(added, kColumnUser), "CORP\\admin");
    EXPECT_EQ(f.hosts.cellText(added, kColumnPassword), "S3cret");

    // A command account needs no password of the row's own.
    std::string vault = gbk("保险库");
    // The row gives no password, yet the command account is accepted, and the row takes the
    // account's user.
    ASSERT_TRUE(commands.SubmitHost(AddHostForm(), {"v", "127.0.0.10", "", "", "", vault}));
    EXPECT_EQ(f.hosts.accountOf(added + 1), vault);
    EXPECT_EQ(f.hosts.cellText(added + 1, kColumnUser), "ops");

    // The edit dialog opens on the row's account; choosing none keeps what
    // was typed, as a plain row.
    f.hosts.selectRow(0);
    HostForm edit = EditHostForm(f.hosts);
    EXPECT_EQ(edit.account, admin);
    // Without an account field the reference is cleared, and the typed user and password are kept.
    ASSERT_TRUE(commands.SubmitHost(edit, {"h0", "127.0.0.0", "me", "mine", ""}));
    EXPECT_EQ(f.hosts.accountOf(0), "");
    EXPECT_EQ(f.hosts.cellText(0, kColumnUser), "me");
    EXPECT_EQ(f.hosts.cellText(0, kColumnPassword), "mine");

    // An account the list lacks is refused.
    f.dialogs.events.clear();
    EXPECT_FALSE(commands.SubmitHost(edit, {"h0", "127.0.0.0", "me", "mine", "", "gone"}));
    EXPECT_EQ(f.trace(), Strings{box(TextId::AccountNotFound)});
}

TEST(HostAccounts, TheBoxListsNoneTheAccountsAndAMissingReference) {
    Accounts f;
    HostForm form = AddHostForm();
    // The choices begin with an empty entry for none, then the accounts in list order. A reference
    // the list lacks is appended so the form can still show it.
    EXPECT_EQ(HostAccountChoices(f.hosts.accounts(), form),
              (Strings{"", gbk("域管理员"), gbk("保险库")}));
    form.account = "gone";
    EXPECT_EQ(HostAccountChoices(f.hosts.accounts(), form),
              (Strings{"", gbk("域管理员"), gbk("保险库"), "gone"}));
}

TEST(BatchAccounts, AChoiceAssignsOrDetachesEveryRowOfTheForm) {
    Accounts f;
    BatchEditCommands commands(f.hosts, f.colours, f.dialogs);
    // Batch choices are indexes into this list: 0 leaves references alone, 1 detaches, and
    // accounts start at 2. So 3 is the vault and 4 is past the end.
    EXPECT_EQ(BatchAccountChoices(f.hosts.accounts()),
              (Strings{"", text(TextId::BatchNoAccount), gbk("域管理员"), gbk("保险库")}));
    BatchEditForm form{{1, 3}, ""};

    // Assigning: one question, then both rows take the account's
    // credentials; the user box is not looked at.
    f.dialogs.answers = {Dialogs::Answer::Yes};
    // Choice 3 assigns the vault, and the typed user is ignored. Row 3 keeps p3 because a command
    // account writes no password.
    BatchFields assign{"typed", "", "", 3};
    EXPECT_TRUE(commands.SubmitBatchEdit(form, assign));
    EXPECT_EQ(f.trace().size(), 1u);
    for (int row : {1, 3}) {
        EXPECT_EQ(f.hosts.accountOf(row), gbk("保险库"));
        EXPECT_EQ(f.hosts.cellText(row, kColumnUser), "ops");
    }
    EXPECT_EQ(f.hosts.cellText(3, kColumnPassword), "p3");

    // Detaching with a user typed: plain rows with that user.
    f.dialogs.answers = {Dialogs::Answer::Yes};
    EXPECT_TRUE(commands.SubmitBatchEdit(form, {"me", "", "", 1}));
    for (int row : {1, 3}) {
        EXPECT_EQ(f.hosts.accountOf(row), "");
        EXPECT_EQ(f.hosts.cellText(row, kColumnUser), "me");
    }
    // Row 0 is not in the form, so it keeps its account.
    EXPECT_EQ(f.hosts.accountOf(0), gbk("域管理员"));

    // Empty leaves the reference alone; a line past the list is refused.
    f.dialogs.answers = {Dialogs::Answer::Yes};
    // Choice 0 with only a group typed still succeeds and leaves row 0's reference unchanged.
    EXPECT_TRUE(commands.SubmitBatchEdit(BatchEditForm{{0}, ""}, {"", "", "g", 0}));
    EXPECT_EQ(f.hosts.accountOf(0), gbk("域管理员"));
    f.dialogs.events.clear();
    EXPECT_FALSE(commands.SubmitBatchEdit(form, {"", "", "", 4}));
    EXPECT_EQ(f.trace(), Strings{box(TextId::AccountNotFound)});
    // Checked without any account list, choice 2 is refused as not found.
    EXPECT_EQ(CheckBatchFields({"", "", "", 2}).refusal, TextId::AccountNotFound);
}

}  // namespace
}  // namespace korvan
