// The file cases of tests/data/transfer: each input is read in its format,
// planned against an empty list, and the plan compared with the text of
// the ".expected" file beside it (see the README there).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/base/unicode.h"
#include "core/connect/password_blob.h"
#include "core/ports/gcm_cipher.h"
#include "core/ports/protection.h"
#include "core/transfer/import_plan.h"
#include "core/transfer/rdg_format.h"
#include "core/transfer/rdp_file_format.h"
#include "core/transfer/transfer_format.h"
#include "core/transfer/transfer_text.h"
#include "fakes/fake_protection.h"

namespace korvan {
namespace {

const std::string kData = std::string(KORVAN_TEST_DATA) + "/transfer/";

std::string readBytes(const std::string& path) {
    // Through a wide path on Windows: the names are UTF-8.
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string_view outcomeName(PlanOutcome o) {
    switch (o) {
        case PlanOutcome::Added:
            return "added";
        case PlanOutcome::Updated:
            return "updated";
        case PlanOutcome::Duplicate:
            return "duplicate";
        case PlanOutcome::Skipped:
            return "skipped";
        case PlanOutcome::Refused:
            return "refused";
    }
    return "?";
}

std::string_view issueName(RowIssue i) {
    switch (i) {
        case RowIssue::None:
            return "";
        case RowIssue::PasswordSealed:
            return "password-sealed";
        case RowIssue::PasswordNotCarried:
            return "password-not-carried";
        case RowIssue::PasswordWrongKey:
            return "password-wrong-key";
        case RowIssue::PasswordTooCostly:
            return "password-too-costly";
        case RowIssue::NotRdp:
            return "not-rdp";
        case RowIssue::NoHost:
            return "no-host";
        case RowIssue::BadPort:
            return "bad-port";
        case RowIssue::ControlCharacter:
            return "control-character";
        case RowIssue::NotGbk:
            return "not-gbk";
        case RowIssue::BlankUser:
            return "blank-user";
        case RowIssue::Malformed:
            return "malformed";
    }
    return "?";
}

std::string_view accountIssueName(PlanAccountIssue i) {
    switch (i) {
        case PlanAccountIssue::None:
            return "";
        case PlanAccountIssue::PasswordNotImported:
            return ":no-password";
        case PlanAccountIssue::UserDiffers:
            return ":user-differs";
    }
    return ":?";
}

// One line a row: outcome | note | address | user | password | group |
// issue[:detail], texts in UTF-8, then " | account:NAME[:issue]" for a row
// the file gives an account; refused and skipped rows show only their
// outcome and issue.
std::string render(const ImportPlan& plan) {
    std::string out;
    for (const auto& r : plan.rows) {
        out += outcomeName(r.outcome);
        if (r.outcome != PlanOutcome::Refused && r.outcome != PlanOutcome::Skipped) {
            for (int c : {kColumnNote, kColumnAddress, kColumnUser, kColumnPassword, kColumnGroup})
                out += " | " + gbkToUtf8Lenient(r.host.cells[static_cast<size_t>(c)]);
        }
        out += " | ";
        out += issueName(r.issue);
        if (!r.issueDetail.empty()) out += ":" + r.issueDetail;
        if (!r.account.empty()) {
            out += " | account:" + gbkToUtf8Lenient(r.account);
            out += accountIssueName(r.accountIssue);
        }
        out += '\n';
    }
    return out;
}

struct Case {
    const char* file;
    std::string master;  // mRemoteNG's master password, after its default
};

TEST(TransferCases, EachFileGivesItsExpectedPlan) {
    auto cipher = makeSystemGcmCipher();
    // The fake opens only what it sealed: every sealed password of the
    // cases is someone else's.
    testing::FakeProtection protection;
    const Case cases[] = {
        {"zh_header_utf8bom.csv", ""},
        {"english_header_gbk.csv", ""},
        {"tab_utf16le.tsv", ""},
        {"mremoteng_export.csv", ""},
        {"confCons_default_master.xml", ""},
        {"confCons_custom_master.xml", "korvan-master"},
        {"confCons_full_file.xml", ""},
        {"nested_groups.rdg", ""},
        {"account_profiles.rdg", ""},
        {"rdp_folder/实验室.rdp", ""},
        {"rdp_folder/sub/sealed.rdp", ""},
        {"rdp_folder/sub/no_address.rdp", ""},
        {"unmarked_utf16le.rdp", ""},
        {"finance.remmina", ""},
        {"router.remmina", ""},
        {"keyring.remmina", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = readBytes(kData + c.file);
        ASSERT_FALSE(bytes.empty());
        TransferKeys keys{cipher.get(), &protection, c.master};
        auto read = readTransferFile(detectTransferFormat(c.file, bytes), bytes, c.file, "", keys);
        ASSERT_TRUE(read) << read.error().detail;
        HostList empty;
        EXPECT_EQ(render(planImport(std::move(read.value().rows), empty, false)),
                  readBytes(kData + c.file + ".expected"));
    }
}

TEST(TransferCases, AHostileEntityReadsNoFile) {
    const std::string bytes = readBytes(kData + "hostile_entity.rdg");
    auto read = readTransferFile(TransferFormat::Rdg, bytes, "hostile_entity.rdg", "", {});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, ErrorCode::Format);
    EXPECT_NE(read.error().detail.find("document type"), std::string::npos);
}

TEST(TransferCases, AWrongMasterPasswordLeavesTheRowsWithoutTheirPasswords) {
    auto cipher = makeSystemGcmCipher();
    const std::string bytes = readBytes(kData + "confCons_custom_master.xml");
    auto read = readTransferFile(TransferFormat::Mremote, bytes, "c.xml", "",
                                 TransferKeys{cipher.get(), nullptr, "not-it"});
    ASSERT_TRUE(read);
    int wrongKey = 0;
    for (const auto& row : read.value().rows) {
        EXPECT_TRUE(row.password.empty()) << row.note;
        if (row.issue == RowIssue::PasswordWrongKey) ++wrongKey;
    }
    // The container's password reaches its inheriting child, the web
    // node has its own, and the tampered node's cannot be opened anyway.
    EXPECT_EQ(wrongKey, 3);
}

}  // namespace
}  // namespace korvan

namespace korvan {
namespace {

// What the same user sealed on this computer opens: on Windows through
// CryptUnprotectData, as RDCMan and the RDP client seal them.
TEST(TransferCases, PasswordsSealedByThisUserOpen) {
    auto protection = makeSystemProtection();
    const std::string password = gbk("口令 p@ss");
    // The RDP client's form: the 512-byte UTF-16 field, in hexadecimal.
    const std::string rdp =
        "full address:s:192.0.2.60\r\npassword 51:b:" + ProtectPassword(*protection, password) +
        "\r\n";
    auto fromRdp = readRdpFile(rdp, "n", "n.rdp", protection.get());
    ASSERT_EQ(fromRdp.rows.size(), 1u);
    EXPECT_EQ(fromRdp.rows[0].issue, RowIssue::None);
    EXPECT_EQ(fromRdp.rows[0].password, "口令 p@ss");

    // RDCMan's form: the UTF-16LE text, sealed, in base64.
    std::string utf16;
    const std::u16string units = *utf8ToUtf16("口令 p@ss");
    for (char16_t u : units) {
        utf16 += static_cast<char>(u & 0xFF);
        utf16 += static_cast<char>(u >> 8);
    }
    auto sealed = protection->protect(utf16, u"rdg");
    ASSERT_TRUE(sealed);
    const std::string rdg =
        "<RDCMan schemaVersion=\"3\"><file><server><properties><name>h</name></properties>"
        "<logonCredentials inherit=\"None\"><userName>u</userName><password>" +
        encodeBase64(sealed.value()) + "</password></logonCredentials></server></file></RDCMan>";
    auto fromRdg = readRdg(rdg, "x.rdg", protection.get());
    ASSERT_TRUE(fromRdg);
    ASSERT_EQ(fromRdg.value().rows.size(), 1u);
    EXPECT_EQ(fromRdg.value().rows[0].issue, RowIssue::None);
    EXPECT_EQ(fromRdg.value().rows[0].password, "口令 p@ss");
}

}  // namespace
}  // namespace korvan
