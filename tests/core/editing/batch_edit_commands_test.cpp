/*
 * Tests BatchEditCommands. BatchEdit opens a form fixed to the rows selected at that moment.
 * SubmitBatchEdit checks the typed user, password and group, asks once, and writes only the filled
 * fields to those rows. VerifyCredentials tries the new password on a few of the rows and changes
 * nothing, and CredentialReport turns the tried hosts and their outcomes into the text shown
 * afterward.
 */
#include "core/editing/batch_edit_commands.h"

#include <gtest/gtest.h>

#include "core/base/texts.h"
#include "editing_fixture.h"
#include "fakes/fake_credential_check.h"

namespace korvan {
namespace {

using namespace korvan::testing;

// The expected question: a prefix text, the row count, then the shared suffix.
std::string ask(size_t rows) {
    return EditingFixture::box("将修改选中的 ") + std::to_string(rows) +
           text(TextId::AskBatchEditSuffix);
}

TEST(BatchEdit, RefusesAsTheHostDialogsDo) {
    // The fields are user, password and group. Control characters are refused in the user and
    // group, and a blank-only user with a password counts as incomplete. The password may be
    // blanks or contain a tab, and a 31-character group is too long.
    struct Case {
        BatchFields typed;
        std::optional<TextId> refusal;
    } cases[] = {
        {{"", "", ""}, TextId::BatchNothingToChange},
        {{" ", "new", ""}, TextId::HostIncomplete},
        {{"", "", "123456789012345678901234567890x"}, TextId::GroupLevelTooLong},
        {{"", " ", ""}, std::nullopt},  // a password of a blank is a password
        {{"", "", "/"}, std::nullopt},  // takes the rows out of their groups
        {{"  admin", "", ""}, std::nullopt},
        {{"ad\tmin", "", ""}, TextId::HostControlCharacter},
        {{"", "", "a\nb"}, TextId::HostControlCharacter},
        {{"", "p\tw", ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        EditingFixture f(3);
        f.select({0, 2});
        BatchEditCommands commands(f.hosts, f.colours, f.dialogs);
        auto form = commands.BatchEdit();
        ASSERT_TRUE(form);
        f.dialogs.answers.push_back(Dialogs::Answer::Yes);
        bool done = commands.SubmitBatchEdit(*form, c.typed);
        EXPECT_EQ(done, !c.refusal) << c.typed.user << "|" << c.typed.group;
        if (c.refusal) {
            EXPECT_EQ(f.dialogs.trace(), std::vector<std::string>{"box:" + text(*c.refusal)});
            // A refusal leaves row 0's status as the fixture's s0.
            EXPECT_EQ(f.hosts.cellText(0, kColumnStatus), "s0");
        }
    }
}

TEST(BatchEdit, ChangesTheFilledFieldsOfTheRowsChosenWhenItOpened) {
    EditingFixture f(5);
    f.hosts.setCellText(3, kColumnGroup, "old");
    f.select({1, 3, 4});
    BatchEditCommands commands(f.hosts, f.colours, f.dialogs);
    auto form = commands.BatchEdit();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->rows, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(form->countText,
              text(TextId::BatchCountPrefix) + "3" + text(TextId::BatchCountSuffix));
    // The selection changing while the dialog is open redirects nothing.
    f.hosts.clearSelection();
    f.hosts.selectRow(0);

    f.dialogs.answers.push_back(Dialogs::Answer::No);
    EXPECT_FALSE(commands.SubmitBatchEdit(*form, {"ops", "", " 北京 / A "}));
    EXPECT_EQ(f.hosts.cellText(1, kColumnUser), "u1");  // No changes nothing

    f.dialogs.answers.push_back(Dialogs::Answer::Yes);
    f.dialogs.events.clear();
    // The group " 北京 / A " is stored with the blanks around each level trimmed, as 北京/A, and it
    // replaces row 3's old group.
    EXPECT_TRUE(commands.SubmitBatchEdit(*form, {"ops", "", " 北京 / A "}));
    EXPECT_EQ(f.dialogs.trace(), std::vector<std::string>{ask(3)});
    for (int row : {1, 3, 4}) {
        EXPECT_EQ(f.hosts.cellText(row, kColumnUser), "ops");
        EXPECT_EQ(f.hosts.cellText(row, kColumnPassword), "p" + std::to_string(row));  // left alone
        EXPECT_EQ(f.hosts.cellText(row, kColumnGroup), "北京/A");
        // Each changed row has its status reset to checking, drawn black on white.
        EXPECT_EQ(f.hosts.cellText(row, kColumnStatus), text(TextId::StatusChecking));
        EXPECT_EQ(f.colours.lookup(row, kColumnStatus), (CellColours{kColourBlack, kColourWhite}));
    }
    for (int row : {0, 2}) {
        EXPECT_EQ(f.hosts.cellText(row, kColumnUser), "u" + std::to_string(row));
        EXPECT_EQ(f.hosts.cellText(row, kColumnGroup), "");
    }

    // "/" takes them out of their groups; a password alone leaves the rest.
    f.dialogs.answers.push_back(Dialogs::Answer::Yes);
    // Row 3 keeps ops from the previous submit because the user box is empty.
    EXPECT_TRUE(commands.SubmitBatchEdit(*form, {"", "rotated", "/"}));
    EXPECT_EQ(f.hosts.cellText(3, kColumnGroup), "");
    EXPECT_EQ(f.hosts.cellText(3, kColumnUser), "ops");
    EXPECT_EQ(f.hosts.cellText(3, kColumnPassword), "rotated");
}

TEST(BatchEdit, TellsTheUserWhenNothingIsSelected) {
    EditingFixture f(2);
    BatchEditCommands commands(f.hosts, f.colours, f.dialogs);
    EXPECT_FALSE(commands.BatchEdit());
    EXPECT_EQ(f.dialogs.trace(), std::vector<std::string>{"box:" + text(TextId::BatchNoSelection)});
}

TEST(BatchEdit, VerifyTriesThreeRowsAndChangesNone) {
    EditingFixture f(5);
    f.select({0, 1, 2, 3});
    BatchEditCommands commands(f.hosts, f.colours, f.dialogs);
    auto form = commands.BatchEdit();
    FakeCredentialCheck check;
    // An empty user box tries each row's own name with the new password.
    // The dialog gets back what to show while the tries run, and is told
    // when they end, before the answers wait for the user.
    std::vector<size_t> messagesWhenEnded;
    auto progress = commands.VerifyCredentials(*form, {"", "new", ""}, check, [&] {
        messagesWhenEnded.push_back(f.dialogs.events.size());
    });
    ASSERT_TRUE(progress);
    EXPECT_EQ(*progress, text(TextId::VerifyingPrefix) + "3" + text(TextId::VerifyingSuffix));
    // Four rows are selected, yet only kCredentialTries tries are made, and the progress text
    // counts 3.
    ASSERT_EQ(check.asked.size(), kCredentialTries);
    EXPECT_EQ(check.asked[1].address, "127.0.0.1");
    EXPECT_EQ(check.asked[1].user, "u1");
    EXPECT_EQ(check.asked[1].password, "new");
    EXPECT_EQ(check.timeout, kCredentialTimeoutMs);
    EXPECT_TRUE(f.dialogs.trace().empty());  // nothing shown until the tries end
    EXPECT_TRUE(messagesWhenEnded.empty());

    f.hosts.deleteRow(0);  // the report names the hosts as they were tried
    check.answer({{CredentialAnswer::Accepted, CredentialReason::None},
                  {CredentialAnswer::Refused, CredentialReason::WrongPassword},
                  {CredentialAnswer::Unverifiable, CredentialReason::Unreachable}});
    EXPECT_EQ(messagesWhenEnded, std::vector<size_t>{0});
    EXPECT_EQ(f.dialogs.trace(),
              std::vector<std::string>{"box:" + text(TextId::VerifyResultsHeading) +
                                       "\r\nh0 127.0.0.0  " + text(TextId::VerifyAccepted) +
                                       "\r\nh1 127.0.0.1  " + text(TextId::VerifyRefused) + " (" +
                                       text(TextId::VerifyWhyWrongPassword) +
                                       ")\r\nh2 127.0.0.2  " + text(TextId::VerifyUnverifiable) +
                                       " (" + text(TextId::VerifyWhyUnreachable) + ")"});
    // After the delete, row 0 is the former row 1, whose password p1 is untouched by verifying.
    EXPECT_EQ(f.hosts.cellText(0, kColumnPassword), "p1");

    // Refused fields are refused here too, and nothing is tried.
    check.asked.clear();
    f.dialogs.events.clear();
    // A blank-only user is refused here as it is on submit.
    EXPECT_FALSE(commands.VerifyCredentials(*form, {" ", "x", ""}, check));
    EXPECT_TRUE(check.asked.empty());
    check.present = false;
    EXPECT_FALSE(commands.VerifyCredentials(*form, {"a", "x", ""}, check));
    EXPECT_TRUE(check.asked.empty());
}

// A try that gave no outcome is no refusal: the password may still be good.
TEST(BatchEdit, AHostWithoutAnOutcomeIsReportedUnverifiable) {
    // Each line is the host, two blanks, then the answer, with the reason in brackets when there
    // is one. Lines follow the heading, separated by CRLF.
    std::string report = CredentialReport({"a 127.0.0.1", "b 127.0.0.2"},
                                          {{CredentialAnswer::Accepted, CredentialReason::None}});
    EXPECT_EQ(report, text(TextId::VerifyResultsHeading) + "\r\na 127.0.0.1  " +
                          text(TextId::VerifyAccepted) + "\r\nb 127.0.0.2  " +
                          text(TextId::VerifyUnverifiable) + " (" + text(TextId::VerifyWhyFailed) +
                          ")");
}

}  // namespace
}  // namespace korvan
