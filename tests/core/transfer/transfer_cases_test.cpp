// The file cases of tests/data/transfer: each input is read in its format,
// planned against an empty list, and the plan compared with the text of
// the ".expected" file beside it (see the README there).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/ports/gcm_cipher.h"
#include "core/transfer/import_plan.h"
#include "core/transfer/transfer_format.h"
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

// One line a row: outcome | note | address | user | password | group |
// issue[:detail], texts in UTF-8; refused and skipped rows show only
// their outcome and issue.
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
        {"rdp_folder/实验室.rdp", ""},
        {"rdp_folder/sub/sealed.rdp", ""},
        {"rdp_folder/sub/no_address.rdp", ""},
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
