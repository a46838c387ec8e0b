/*
 * Tests AccountRotation, which changes a stored account's password on every row that references
 * it. OpenAccountPassword builds a form with the account's rows and up to three sample rows whose
 * hosts answered NLA. SubmitAccountPassword asks once, writes the password to the account and its
 * rows, then calls the save callback. VerifyAccountPassword tries the new password on the sample
 * rows through a credential check and reports the outcomes without changing anything. Also tests
 * when tries allow a change, which probe results rule out a try, and rotation outside the dialog.
 */
#include "core/editing/account_rotation.h"

#include <gtest/gtest.h>

#include <set>

#include "core/base/texts.h"
#include "core/editing/batch_edit_commands.h"
#include "editing_fixture.h"
#include "fakes/fake_credential_check.h"

namespace korvan {
namespace {

using namespace korvan::testing;
using Strings = std::vector<std::string>;

// Five hosts: rows 0, 1, 3 and 4 reference "adm" (user "ADM\a", password
// "old"), row 2 stays a plain row; "vault" gives its password by command.
struct RotationFixture : EditingFixture {
    RotationFixture() : EditingFixture(5) {
        EXPECT_FALSE(hosts.accounts().add({"adm", "ADM\\a", "old", std::nullopt}));
        Account vault{"vault", "v", "", AccountCommand{{"pass", "show"}}};
        EXPECT_FALSE(hosts.accounts().add(vault));
        const int rows[] = {0, 1, 3, 4};
        EXPECT_FALSE(hosts.accounts().assign("adm", rows, hosts));
    }
    AccountRotation rotation{hosts, dialogs};
    // Rows whose hosts answered NLA. Tests change this set and then reopen the form to get other
    // samples.
    std::set<int> nla{1, 3, 4};
    // The lambda reads nla on each call, so a change to the set affects forms opened afterward.
    AnsweredNla answeredNla = [this](int row) { return nla.count(row) > 0; };
};

TEST(AccountRotation, TheFormListsTheAccountsRowsAndTriesOnlyThoseThatAnsweredNla) {
    RotationFixture f;
    auto form = f.rotation.OpenAccountPassword("adm", f.answeredNla);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->account, "adm");
    EXPECT_EQ(form->rows, (std::vector<int>{0, 1, 3, 4}));
    // The count text counts all four rows, while the samples are only the three rows in nla.
    EXPECT_EQ(form->countText, gbk("将更新 4 台主机"));
    EXPECT_EQ(form->sampleRows, (std::vector<int>{1, 3, 4}));

    // At most three, in row order; a plain row is never one of them.
    f.nla = {0, 1, 2, 3, 4};
    // Here the samples are 0, 1 and 3: row 4 is dropped by the limit and row 2 because it is
    // plain.
    EXPECT_EQ(f.rotation.OpenAccountPassword("adm", f.answeredNla)->sampleRows,
              (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(f.dialogs.trace().empty());

    struct Case {
        const char* account;
        TextId refusal;
    } refused[] = {{"nobody", TextId::AccountNotFound},
                   {"vault", TextId::AccountRotateCommandAccount}};
    for (const auto& c : refused) {
        f.dialogs.events.clear();
        // An unknown account and a command account are both refused when the form opens, each with
        // its own box.
        EXPECT_FALSE(f.rotation.OpenAccountPassword(c.account, f.answeredNla)) << c.account;
        EXPECT_EQ(f.dialogs.trace(), Strings{"box:" + text(c.refusal)});
    }
}

TEST(AccountRotation, YesChangesEveryRowOfTheAccountAndSavesOnce) {
    RotationFixture f;
    auto form = *f.rotation.OpenAccountPassword("adm", f.answeredNla);
    int saves = 0;
    f.dialogs.answers.push_back(Dialogs::Answer::Yes);
    // The save callback runs once after the Yes. The trace shows the question and then the number
    // of hosts updated.
    EXPECT_TRUE(f.rotation.SubmitAccountPassword(form, "N3w!", "N3w!", [&] {
        ++saves;
        return true;
    }));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(f.dialogs.trace(),
              (Strings{"box:" + gbk("将修改账户 adm 的密码并更新 4 台主机，是否继续？"),
                       "box:" + gbk("已更新 4 台主机")}));
    EXPECT_EQ(f.hosts.accounts().find("adm")->password, "N3w!");
    for (int row : {0, 1, 3, 4}) {
        EXPECT_EQ(f.hosts.cellText(row, kColumnPassword), "N3w!") << row;
        EXPECT_EQ(f.hosts.accountOf(row), "adm") << row;
    }
    EXPECT_EQ(f.hosts.cellText(2, kColumnPassword), "p2");

    // A save that failed told the user itself: no "已更新" after it.
    f.dialogs.events.clear();
    f.dialogs.answers.push_back(Dialogs::Answer::Yes);
    // A save that returns false suppresses only the success box. The rows are already changed and
    // the call still returns true.
    EXPECT_TRUE(f.rotation.SubmitAccountPassword(form, "again", "again", [] { return false; }));
    EXPECT_EQ(f.dialogs.trace().size(), 1u);
    EXPECT_EQ(f.hosts.cellText(0, kColumnPassword), "again");
}

TEST(AccountRotation, ARefusalOrNoChangesNothingAndDoesNotSave) {
    RotationFixture f;
    auto form = *f.rotation.OpenAccountPassword("adm", f.answeredNla);
    // The refusals cover an empty password, a confirmation that differs only in case or is empty,
    // and blanks at either end. The last case passes every check and is stopped by the No.
    struct Case {
        const char* password;
        const char* confirmation;
        std::optional<TextId> refusal;  // none: the question is asked and answered No
    } cases[] = {
        {"", "", TextId::AccountPasswordEmpty},
        {"new", "New", TextId::AccountPasswordMismatch},
        {"new", "", TextId::AccountPasswordMismatch},
        {" new", " new", TextId::AccountPasswordBlankEnds},
        {"new", "new", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password + std::string("|") + c.confirmation);
        f.dialogs.events.clear();
        // A No is queued for every case. A refusal never asks, so its leftover answer is cleared
        // before the next case.
        f.dialogs.answers.push_back(Dialogs::Answer::No);
        int saves = 0;
        EXPECT_FALSE(f.rotation.SubmitAccountPassword(form, c.password, c.confirmation, [&] {
            ++saves;
            return true;
        }));
        EXPECT_EQ(saves, 0);
        ASSERT_EQ(f.dialogs.trace().size(), 1u);
        if (c.refusal) {
            EXPECT_EQ(f.dialogs.trace()[0], "box:" + text(*c.refusal));
            f.dialogs.answers.clear();
        }
        EXPECT_EQ(f.hosts.accounts().find("adm")->password, "old");
        EXPECT_EQ(f.hosts.cellText(0, kColumnPassword), "old");
    }
    // The account went away while the dialog was open.
    ASSERT_FALSE(f.hosts.accounts().remove("adm", true, f.hosts));
    f.dialogs.events.clear();
    EXPECT_FALSE(f.rotation.SubmitAccountPassword(form, "new", "new", [] { return true; }));
    EXPECT_EQ(f.dialogs.trace(), Strings{"box:" + text(TextId::AccountNotFound)});
}

TEST(AccountRotation, VerifyTriesTheAccountsUserAndTheNewPasswordOnTheSampleRows) {
    RotationFixture f;
    auto form = *f.rotation.OpenAccountPassword("adm", f.answeredNla);
    FakeCredentialCheck check;
    bool ended = false;
    // This callback runs once the answers are in, before the report box appears.
    auto progress = f.rotation.VerifyAccountPassword(form, "N3w!", check, [&] {
        EXPECT_TRUE(f.dialogs.trace().empty());  // before the report
        ended = true;
    });
    ASSERT_TRUE(progress);
    EXPECT_EQ(*progress, gbk("正在验证 3 台主机，请稍候……"));
    ASSERT_EQ(check.asked.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Fixture rows use the address 127.0.0.<row>, so the tries go to rows 1, 3 and 4 with the
        // account's user rather than each row's own.
        EXPECT_EQ(check.asked[i].address, "127.0.0." + std::to_string(form.sampleRows[i]));
        EXPECT_EQ(check.asked[i].user, "ADM\\a");
        EXPECT_EQ(check.asked[i].password, "N3w!");
    }
    EXPECT_EQ(check.timeout, kCredentialTimeoutMs);
    // Answers arrive in sample order, and the report pairs each one with that row's name and
    // address.
    check.answer({{CredentialAnswer::Accepted, CredentialReason::None},
                  {CredentialAnswer::Refused, CredentialReason::WrongPassword},
                  {CredentialAnswer::Unverifiable, CredentialReason::NoPreLogonCheck}});
    EXPECT_TRUE(ended);
    EXPECT_EQ(f.dialogs.trace(),
              Strings{"box:" +
                      CredentialReport(
                          {"h1 127.0.0.1", "h3 127.0.0.3", "h4 127.0.0.4"},
                          {{CredentialAnswer::Accepted},
                           {CredentialAnswer::Refused, CredentialReason::WrongPassword},
                           {CredentialAnswer::Unverifiable, CredentialReason::NoPreLogonCheck}})});
    // Verifying changes neither the account nor any row.
    EXPECT_EQ(f.hosts.accounts().find("adm")->password, "old");
    EXPECT_EQ(f.hosts.cellText(1, kColumnPassword), "old");

    // Nothing is tried for a refused password, without a host that answered
    // NLA (told), or without a check (silently: the button is hidden).
    check.checks = 0;
    f.dialogs.events.clear();
    EXPECT_FALSE(f.rotation.VerifyAccountPassword(form, "", check));
    EXPECT_EQ(f.dialogs.trace(), Strings{"box:" + text(TextId::AccountPasswordEmpty)});
    f.nla.clear();
    // With nla empty, a newly opened form has no samples.
    auto none = *f.rotation.OpenAccountPassword("adm", f.answeredNla);
    f.dialogs.events.clear();
    EXPECT_FALSE(f.rotation.VerifyAccountPassword(none, "N3w!", check));
    EXPECT_EQ(f.dialogs.trace(), Strings{"box:" + text(TextId::AccountRotateNoSample)});
    check.present = false;
    f.dialogs.events.clear();
    EXPECT_FALSE(f.rotation.VerifyAccountPassword(form, "N3w!", check));
    EXPECT_TRUE(f.dialogs.trace().empty());
    EXPECT_EQ(check.checks, 0);
}

TEST(AccountRotation, TriesAllowAChangeOnlyWithAnAcceptAndNoRefusal) {
    const CredentialOutcome yes{CredentialAnswer::Accepted};
    const CredentialOutcome no{CredentialAnswer::Refused, CredentialReason::WrongPassword};
    const CredentialOutcome unknown{CredentialAnswer::Unverifiable, CredentialReason::Unreachable};
    // A change is allowed only when at least one try accepted and none refused. An unverifiable
    // outcome counts neither for nor against, and no outcomes at all is not enough.
    struct Case {
        std::vector<CredentialOutcome> outcomes;
        bool allowed;
    } cases[] = {
        {{}, false},        {{yes}, true},      {{yes, unknown}, true},
        {{unknown}, false}, {{yes, no}, false}, {{no, unknown}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(triesAllowRotation(c.outcomes), c.allowed) << c.outcomes.size();
}

TEST(AccountRotation, OnlyAPortThatAskedForNlaIsLeftToATry) {
    using O = CredentialOutcome;
    using A = CredentialAnswer;
    using R = CredentialReason;
    struct Case {
        ProbeResult probe;
        // nullopt means a try still runs, which happens only for an open port that asked for NLA.
        // TLS or standard security gives no pre-logon check, and no security or a security that
        // was not asked means not RDP. A refused or silent port is unreachable whatever its
        // security field says.
        std::optional<O> outcome;
    } cases[] = {
        {{ProbeOutcome::Open, RdpSecurity::Nla, 1}, std::nullopt},
        {{ProbeOutcome::Open, RdpSecurity::Tls, 1}, O{A::Unverifiable, R::NoPreLogonCheck}},
        {{ProbeOutcome::Open, RdpSecurity::Standard, 1}, O{A::Unverifiable, R::NoPreLogonCheck}},
        {{ProbeOutcome::Open, RdpSecurity::None, 1}, O{A::Unverifiable, R::NotRdp}},
        {{ProbeOutcome::Open, RdpSecurity::NotAsked, 1}, O{A::Unverifiable, R::NotRdp}},
        {{ProbeOutcome::Refused, RdpSecurity::NotAsked, -1}, O{A::Unverifiable, R::Unreachable}},
        {{ProbeOutcome::Silent, RdpSecurity::Nla, -1}, O{A::Unverifiable, R::Unreachable}},
    };
    for (const auto& c : cases) {
        // Folds the outcome and the security into one number so that a failing case can be
        // identified.
        SCOPED_TRACE(static_cast<int>(c.probe.outcome) * 10 + static_cast<int>(c.probe.rdp));
        EXPECT_EQ(probeRulesOutTry(c.probe), c.outcome);
    }
}

// A rotation from korvanctl: the password is read once, and the account's
// own rules hold.
TEST(AccountRotation, RotatingRefusesWhatTheDialogRefuses) {
    RotationFixture f;
    // Applies the dialog's rules to a single entry. A blank inside the password is allowed; only
    // blanks at the ends are refused.
    EXPECT_EQ(refuseNewAccountPassword("", std::nullopt), TextId::AccountPasswordEmpty);
    EXPECT_EQ(refuseNewAccountPassword("a ", std::nullopt), TextId::AccountPasswordBlankEnds);
    EXPECT_EQ(refuseNewAccountPassword("a b", std::nullopt), std::nullopt);
    // Returns the refusal's text id, or nullopt on success. The new password shows in row 4 at
    // once.
    EXPECT_EQ(rotateAccountPassword(f.hosts, "vault", "x"), TextId::AccountRotateCommandAccount);
    EXPECT_EQ(rotateAccountPassword(f.hosts, "nobody", "x"), TextId::AccountNotFound);
    EXPECT_EQ(rotateAccountPassword(f.hosts, "adm", "x"), std::nullopt);
    EXPECT_EQ(f.hosts.cellText(4, kColumnPassword), "x");
}

}  // namespace
}  // namespace korvan
