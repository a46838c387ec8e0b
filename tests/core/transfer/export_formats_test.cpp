#include "core/transfer/export_formats.h"

#include <gtest/gtest.h>

#include "core/base/gbk.h"
#include "core/transfer/import_plan.h"
#include "core/transfer/rdg_format.h"
#include "core/transfer/rdp_file_format.h"
#include "fakes/fake_protection.h"

namespace korvan {
namespace {

HostList sampleList() {
    HostList list;
    const char* hosts[][4] = {
        {"主机<1>&", "h1.example", "CORP\\alice", "pw1"},
        {"second", "192.0.2.7:3391", "bob", "pw2"},
        {"", "h3", "", ""},
    };
    for (const auto& h : hosts) {
        int r = list.appendRow();
        list.setCellText(r, kColumnNote, gbk(h[0]));
        list.setCellText(r, kColumnAddress, h[1]);
        list.setCellText(r, kColumnUser, h[2]);
        list.setCellText(r, kColumnPassword, h[3]);
    }
    return list;
}

TEST(ExportRdg, ReadsBackAsTheSameHostsWithoutPasswords) {
    HostList list = sampleList();
    const std::vector<int> rows = {0, 1, 2};
    const std::string rdg = exportRdg(list, rows, "导出");
    EXPECT_EQ(rdg.find("pw1"), std::string::npos);
    auto read = readRdg(rdg, "x.rdg", nullptr);
    ASSERT_TRUE(read) << read.error().detail;
    HostList imported;
    auto plan = planImport(std::move(read.value().rows), imported, false);
    ASSERT_EQ(plan.added, 3);
    for (int r = 0; r < 3; ++r) {
        const auto& host = plan.rows[static_cast<size_t>(r)].host;
        // An empty note is shown by the address, as RDCMan shows it.
        EXPECT_EQ(host.cells[kColumnNote], r == 2 ? "h3" : list.cellText(r, kColumnNote));
        EXPECT_EQ(host.cells[kColumnAddress], list.cellText(r, kColumnAddress));
        EXPECT_EQ(host.cells[kColumnUser], list.cellText(r, kColumnUser));
        EXPECT_EQ(host.cells[kColumnPassword], "");
    }
}

TEST(ExportRdpProfile, IsTheConnectProfileInUtf16AndReadsBack) {
    HostList list = sampleList();
    SessionSettings settings;
    settings.screenMode = "1";
    settings.desktopWidth = "1024";
    testing::FakeProtection protection;
    for (Protection* p :
         {static_cast<Protection*>(nullptr), static_cast<Protection*>(&protection)}) {
        const std::string profile = exportRdpProfile(settings, list, 1, p);
        ASSERT_TRUE(profile.starts_with("\xFF\xFE"));
        auto read = readRdpFile(profile, "second", "second.rdp", &protection);
        ASSERT_EQ(read.rows.size(), 1u);
        const TransferRow& row = read.rows[0];
        EXPECT_EQ(row.host, "192.0.2.7");
        EXPECT_EQ(row.port, "3391");
        EXPECT_EQ(row.user, "bob");
        EXPECT_EQ(row.password, p ? "pw2" : "");
        EXPECT_EQ(row.issue, RowIssue::None);
    }
}

TEST(ExportRdpFileNames, AreSafeAndUnique) {
    HostList list;
    for (const char* note : {"a/b", "A/B", "a:b", "con. ", ""}) {
        int r = list.appendRow();
        list.setCellText(r, kColumnNote, note);
        list.setCellText(r, kColumnAddress, "h:1");
    }
    const std::vector<int> rows = {0, 1, 2, 3, 4};
    EXPECT_EQ(
        exportRdpFileNames(list, rows),
        (std::vector<std::string>{"a_b.rdp", "A_B (2).rdp", "a_b (3).rdp", "con.rdp", "h_1.rdp"}));
}

}  // namespace
}  // namespace korvan
