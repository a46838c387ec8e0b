#include "core/transfer/import_plan.h"

#include <gtest/gtest.h>

#include "core/base/gbk.h"
#include "core/base/texts.h"
#include "core/transfer/transfer_commands.h"
#include "fakes/fake_check_schedule.h"

namespace korvan {
namespace {

TransferRow row(std::string host, std::string port = "", std::string user = "",
                std::string password = "", std::string note = "n") {
    TransferRow r;
    r.host = std::move(host);
    r.port = std::move(port);
    r.user = std::move(user);
    r.password = std::move(password);
    r.note = std::move(note);
    return r;
}

HostList listOf(std::initializer_list<std::array<const char*, 3>> hosts) {
    HostList list;
    for (const auto& h : hosts) {
        int r = list.appendRow();
        list.setCellText(r, kColumnAddress, h[0]);
        list.setCellText(r, kColumnUser, h[1]);
        list.setCellText(r, kColumnPassword, h[2]);
    }
    return list;
}

TEST(PlanImport, BuildsAddressAndUserName) {
    struct Case {
        TransferRow in;
        const char* address;
        const char* user;
    } cases[] = {
        {row("h", "3389"), "h", ""},
        {row("h", "03390"), "h:3390", ""},
        {row("h:3391", "3390"), "h:3391", ""},  // the address's own port wins
        {row("h:3389"), "h:3389", ""},          // an address column is taken as it stands
        {[] {
             auto r = row("h", "", "alice");
             r.domain = "CORP";
             return r;
         }(),
         "h", "CORP\\alice"},
        {[] {
             auto r = row("h", "", "alice@corp.example");
             r.domain = "CORP";
             return r;
         }(),
         "h", "alice@corp.example"},
        {[] {
             auto r = row("h", "", "OTHER\\bob");
             r.domain = "CORP";
             return r;
         }(),
         "h", "OTHER\\bob"},
    };
    for (const auto& c : cases) {
        HostList empty;
        auto plan = planImport({c.in}, empty, false);
        ASSERT_EQ(plan.rows[0].outcome, PlanOutcome::Added) << c.address;
        EXPECT_EQ(plan.rows[0].host.cells[kColumnAddress], c.address);
        EXPECT_EQ(plan.rows[0].host.cells[kColumnUser], c.user);
        EXPECT_EQ(plan.rows[0].host.cells[kColumnStatus], text(TextId::StatusChecking));
    }
}

TEST(PlanImport, RefusesBadRowsOneByOneAndTakesLongFieldsWhole) {
    const std::string longNote(5000, 'x');
    std::vector<TransferRow> rows = {
        row("h1", "", "u\tv"), row("h2", "0"), row("h3", "65536"), row(""), row("h4", "", " "),
        row("h5", "", "u\x7F"), row("h6", "", "", "", "\xC2\x85"),  // NEL, a C1 control
        row("h7", "", "", "", "\xF0\x9F\x98\x80"),                  // no GBK form
        row("h8", "", "", "", longNote),
        // Free text, as the list keeps it; a zero byte no save can hold.
        row("h9", "", "u", "p\tw\x1B", "two\r\nlines\x7F"),
        row("h10", "", "u", std::string("p\0w", 3)),
        row("   "),  // blanks alone are no address
    };
    HostList empty;
    auto plan = planImport(rows, empty, false);
    const RowIssue expected[] = {RowIssue::ControlCharacter, RowIssue::BadPort,
                                 RowIssue::BadPort,          RowIssue::NoHost,
                                 RowIssue::BlankUser,        RowIssue::ControlCharacter,
                                 RowIssue::ControlCharacter, RowIssue::NotGbk};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(plan.rows[i].outcome, PlanOutcome::Refused) << i;
        EXPECT_EQ(plan.rows[i].issue, expected[i]) << i;
    }
    EXPECT_EQ(plan.rows[8].outcome, PlanOutcome::Added);
    EXPECT_EQ(plan.rows[8].host.cells[kColumnNote], longNote);
    EXPECT_EQ(plan.rows[9].outcome, PlanOutcome::Added);
    EXPECT_EQ(plan.rows[9].host.cells[kColumnNote], "two\r\nlines\x7F");
    EXPECT_EQ(plan.rows[9].host.cells[kColumnPassword], "p\tw\x1B");
    EXPECT_EQ(plan.rows[10].issue, RowIssue::ControlCharacter);
    EXPECT_EQ(plan.rows[10].issueDetail, "password");
    EXPECT_EQ(plan.rows[11].issue, RowIssue::NoHost);
    EXPECT_EQ(plan.refused, 10);
    EXPECT_EQ(plan.added, 2);
}

TEST(PlanReason, ShowsAFilesControlCharactersEscaped) {
    TransferRow vnc = row("192.0.2.9");
    vnc.issue = RowIssue::NotRdp;
    vnc.issueDetail = "VNC\x1B]0;x\x07\r\n协议";
    HostList empty;
    auto plan = planImport({vnc}, empty, false);
    EXPECT_EQ(planReason(plan.rows[0]),
              text(TextId::ImportReasonNotRdp) + gbk("VNC\\x1b]0;x\\x07\\x0d\\x0a协议"));
}

TEST(PlanImport, FindsDuplicatesByAddressAndExactUser) {
    HostList list = listOf({{"Server.Example:3390", "admin", "old"}, {"127.0.0.1", "root", "r"}});
    std::vector<TransferRow> rows = {
        row("server.EXAMPLE", "3390", "admin"),  // same host, other case
        row("127.0.0.1", "3389", "root"),        // 3389 written out is the same
        row("127.0.0.1:3389", "", "root"),
        row("127.0.0.1", "", "Root"),  // the user name is compared exactly
        row("new", "", "u"),
        row("NEW", "", "u"),  // twice in the files: added once
    };
    auto plan = planImport(rows, list, false);
    const PlanOutcome expected[] = {PlanOutcome::Duplicate, PlanOutcome::Duplicate,
                                    PlanOutcome::Duplicate, PlanOutcome::Added,
                                    PlanOutcome::Added,     PlanOutcome::Duplicate};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(plan.rows[i].outcome, expected[i]) << i;
    EXPECT_EQ(plan.rows[0].listRow, 0);
    EXPECT_EQ(plan.rows[1].listRow, 1);
    EXPECT_EQ(plan.rows[5].listRow, -1);
    EXPECT_EQ(plan.skipped, 4);
    EXPECT_EQ(plan.added, 2);
}

TEST(PlanImport, GbkHostsCompareWithoutFoldingTheirSecondBytes) {
    // 0xD2 0x55 and 0xD2 0x75 are two GBK characters whose second bytes
    // are 'U' and 'u': folding the trail byte would make them one host.
    EXPECT_NE(hostIdentity("\xD2\x55", ""), hostIdentity("\xD2\x75", ""));
    EXPECT_EQ(hostIdentity("A\xD2\x55", ""), hostIdentity("a\xD2\x55", ""));
}

TEST(ApplyImportPlan, AddsAndUpdatesAsPlannedAndChecksSoon) {
    HostList list = listOf({{"h1", "u", "old"}, {"h2", "u", "keep"}});
    list.setCellText(1, kColumnGroup, "kept");
    std::vector<TransferRow> rows = {row("h1", "", "u", "new", "note1"),
                                     row("h2", "", "u", "", "note2"),  // no password: keeps it
                                     row("h3", "", "u", "p3", "note3")};
    // Blanks and empty levels go, as the dialogs store a group; a level
    // longer than the dialogs take stays whole.
    const std::string longLevel(40, 'L');
    rows[0].group = " 北京 // 机房A ";
    rows[2].group = longLevel + "/x";
    auto dryRun = planImport(rows, list, false);
    EXPECT_EQ(dryRun.skipped, 2);
    auto plan = planImport(rows, list, true);
    EXPECT_EQ(plan.updated, 2);
    EXPECT_EQ(plan.added, 1);
    CellColourTable colours;
    testing::FakeCheckSchedule checks;
    EXPECT_EQ(list.rowCount(), 2);  // planning changed nothing
    EXPECT_EQ(applyImportPlan(std::move(plan), list, colours, checks), 3);
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.cellText(0, kColumnNote), "note1");
    EXPECT_EQ(list.cellText(0, kColumnPassword), "new");
    EXPECT_EQ(list.cellText(1, kColumnNote), "note2");
    EXPECT_EQ(list.cellText(1, kColumnPassword), "keep");
    EXPECT_EQ(list.cellText(0, kColumnGroup), gbk("北京/机房A"));
    EXPECT_EQ(list.cellText(1, kColumnGroup), "kept");
    EXPECT_EQ(list.cellText(2, kColumnGroup), longLevel + "/x");
    EXPECT_EQ(list.cellText(2, kColumnAddress), "h3");
    EXPECT_EQ(list.cellText(2, kColumnStatus), text(TextId::StatusChecking));
    EXPECT_EQ(colours.lookup(2, kColumnNote).text, kColourBlue);
    EXPECT_EQ(checks.earlyChecks, 1);

    // Planned again, the same rows change nothing more.
    auto again = planImport(rows, list, true);
    EXPECT_EQ(again.updated + again.added, 0);
}

TransferRow accountRow(std::string host, std::string user, std::string account,
                       std::string password = "") {
    TransferRow r = row(std::move(host), "", std::move(user), std::move(password));
    r.account = std::move(account);
    return r;
}

// A file's named credentials become accounts: the list's own, when it has
// one of that name for the same user; a new one, without a password when
// the file's could not be taken; none, when the name is taken for another
// user or could never be an account's.
TEST(PlanImport, RowsReferenceTheAccountOfTheirCredentialsName) {
    HostList list;
    ASSERT_FALSE(list.accounts().add({"adm", "CORP\\a", "stored", std::nullopt}));
    ASSERT_FALSE(list.accounts().add({"other", "someone", "pw", std::nullopt}));
    std::vector<TransferRow> rows = {
        accountRow("h1", "CORP\\a", "adm"),             // the list's, its password with it
        accountRow("h2", "x", "other"),                 // the list's is another user's
        accountRow("h3", "ops", "新账户"),              // made without a password
        accountRow("h4", "ops", "新账户"),              // the same one again
        accountRow("h5", "ops2", "新账户"),             // that name, another user
        accountRow("h6", "ops", "kept", "filepw"),      // made with the file's password
        accountRow("h7", "ops", std::string(31, 'n')),  // too long a name: plain
    };
    auto plan = planImport(rows, list, false);
    ASSERT_EQ(plan.added, 7);
    struct Expect {
        const char* account;  // what the added host references
        const char* password;
        PlanAccountIssue issue;
    } expected[] = {
        {"adm", "stored", PlanAccountIssue::None},
        {"", "", PlanAccountIssue::UserDiffers},
        {"\xD0\xC2\xD5\xCB\xBB\xA7", "", PlanAccountIssue::PasswordNotImported},
        {"\xD0\xC2\xD5\xCB\xBB\xA7", "", PlanAccountIssue::PasswordNotImported},
        {"", "", PlanAccountIssue::UserDiffers},
        {"kept", "filepw", PlanAccountIssue::None},
        {"", "", PlanAccountIssue::None},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan.rows[i].host.account, expected[i].account);
        EXPECT_EQ(plan.rows[i].host.cells[kColumnPassword], expected[i].password);
        EXPECT_EQ(plan.rows[i].accountIssue, expected[i].issue);
    }
    EXPECT_EQ(plan.rows[6].account, "");
    // The preview says what became of the account, naming it.
    EXPECT_EQ(planReason(plan.rows[2]), text(TextId::ImportAccountNoPassword) + gbk("新账户"));
    EXPECT_EQ(planReason(plan.rows[1]), text(TextId::ImportAccountUserDiffers) + "other");
    EXPECT_EQ(planReason(plan.rows[0]), "");
}

TEST(ApplyImportPlan, MakesTheAccountsItsRowsReferenceAndKeepsTheReferences) {
    HostList list = listOf({{"h1", "ops", "old"}});
    std::vector<TransferRow> rows = {accountRow("h1", "ops", "ops", "p"),
                                     accountRow("h2", "ops", "ops", "p"),
                                     accountRow("h3", "ops", "sealed")};
    rows[0].note = "changed";
    CellColourTable colours;
    testing::FakeCheckSchedule checks;
    EXPECT_EQ(applyImportPlan(planImport(rows, list, true), list, colours, checks), 3);
    ASSERT_EQ(list.rowCount(), 3);
    const Account* ops = list.accounts().find("ops");
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->user, "ops");
    EXPECT_EQ(ops->password, "p");
    // Only an import makes an account without a password.
    const Account* sealed = list.accounts().find("sealed");
    ASSERT_NE(sealed, nullptr);
    EXPECT_EQ(sealed->password, "");
    EXPECT_EQ(refuseAccount(*sealed), TextId::AccountPasswordEmpty);
    EXPECT_EQ(AccountList::rowsOf("ops", list), (std::vector<int>{0, 1}));
    EXPECT_EQ(AccountList::rowsOf("sealed", list), std::vector<int>{2});
    EXPECT_EQ(list.cellText(0, kColumnPassword), "p");
    EXPECT_EQ(list.cellText(2, kColumnPassword), "");
    // They survive the check a load makes.
    EXPECT_TRUE(list.accounts().detachRowsEditedElsewhere(list).empty());

    // An account that only duplicates would reference is not made.
    HostList other = listOf({{"h9", "u", "p"}});
    EXPECT_EQ(applyImportPlan(planImport({accountRow("h9", "u", "unused")}, other, false), other,
                              colours, checks),
              0);
    EXPECT_TRUE(other.accounts().empty());
}

}  // namespace
}  // namespace korvan
