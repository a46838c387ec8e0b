#include "core/editing/host_filter.h"

#include <gtest/gtest.h>

#include "core/base/ascii.h"
#include "core/base/gbk.h"
#include "core/base/texts.h"
#include "core/editing/row_filter.h"
#include "core/store/group_path.h"

namespace korvan {
namespace {

HostEntry host(std::string_view note, std::string_view address, std::string_view user,
               std::string_view status, std::string_view group, std::string_view password = "pw") {
    HostEntry h;
    h.cells[kColumnNote] = gbk(note);
    h.cells[kColumnAddress] = gbk(address);
    h.cells[kColumnUser] = gbk(user);
    h.cells[kColumnStatus] = gbk(status);
    h.cells[kColumnGroup] = gbk(group);
    h.cells[kColumnPassword] = gbk(password);
    return h;
}

TEST(HostFilter, TheLanguageAsTheBoxReadsIt) {
    const HostEntry db =
        host("数据库主机", "127.0.0.5:3390", "Administrator", "在线", "北京/机房A");
    const HostEntry web = host("Web 前端", "127.0.0.6", "deploy", "离线", "北京南");
    const HostEntry bare = host("备份", "127.0.0.7", "root", "检测中", "", "secret");
    struct Case {
        const char* filter;
        bool db, web, bare;
    } cases[] = {
        {"", true, true, true},
        {"   ", true, true, true},  // blanks alone: no words
        // Every field but the password is searched.
        {"数据库", true, false, false},
        {"127.0.0.6", false, true, false},
        {"deploy", false, true, false},
        {"机房A", true, false, false},
        {"检测", false, false, true},
        {"secret", false, false, false},
        // ASCII in either case, in the text and in the cell.
        {"ADMIN", true, false, false},
        {"wEB", false, true, false},
        {"机房a", true, false, false},
        // Several words must all match, in any field each; blanks of either
        // width separate them.
        {"北京 deploy", false, true, false},
        {"北京　admin", true, false, false},
        {"北京 root", false, false, false},
        // A group and its subgroups, whole levels only.
        {"g:北京", true, false, false},
        {"G:北京/机房A", true, false, false},
        {"g:北京/机房", false, false, false},
        {"g:北京南", false, true, false},
        {"g:/北京/ ", true, false, false},  // the path is read as the boxes store it
        {"g:/", false, false, false},
        {"g:北京 admin", true, false, false},
        // The status words match the status alone, exactly.
        {"在线", true, false, false},
        {"离线", false, true, false},
        {"线", true, true, false},  // any other word still searches the status
    };
    for (const auto& c : cases) {
        HostFilter f(gbk(c.filter));
        EXPECT_EQ(f.matches(db), c.db) << c.filter;
        EXPECT_EQ(f.matches(web), c.web) << c.filter;
        EXPECT_EQ(f.matches(bare), c.bare) << c.filter;
    }
}

TEST(HostFilter, StatusWordsDoNotMatchANoteThatMentionsThem) {
    EXPECT_FALSE(HostFilter(gbk("在线")).matches(host("在线备份", "127.0.0.1", "u", "离线", "")));
}

TEST(HostFilter, MatchesOnlyWhereACharacterStarts) {
    // "笔" is B1 CA, the full-width blank A1 A1 and "省" CA A1: "笔　" holds
    // the bytes of "省" from the second byte of its first character.
    const std::string cell = gbk("笔　");
    ASSERT_NE(cell.find(gbk("省")), std::string::npos);
    EXPECT_FALSE(ContainsIgnoringAsciiCase(cell, gbk("省")));
    EXPECT_FALSE(HostFilter(gbk("省")).matches(host("笔　", "127.0.0.1", "u", "", "")));
    EXPECT_TRUE(ContainsIgnoringAsciiCase(gbk("笔省"), gbk("省")));
    // A character whose second byte is a letter: 81 41 ("A"). Searching
    // "a" must not find it, folded or not.
    const std::string upperA = "\x81\x41";
    EXPECT_FALSE(ContainsIgnoringAsciiCase(upperA, "a"));
    EXPECT_FALSE(ContainsIgnoringAsciiCase(upperA, "A"));
    EXPECT_TRUE(ContainsIgnoringAsciiCase(upperA + "A", "a"));
    // A double-byte character in the word is compared exactly, never
    // folded: 81 61 ("a" as second byte) is not 81 41.
    EXPECT_FALSE(ContainsIgnoringAsciiCase(upperA, gbkAsciiLower("\x81\x61")));
    EXPECT_EQ(gbkAsciiLower("AB\x81\x41"
                            "C"),
              "ab\x81\x41"
              "c");
}

TEST(GroupPath, NormalizesAndRefusesLongLevels) {
    struct Case {
        const char* typed;
        std::optional<std::string> stored;
    } cases[] = {
        {"北京/机房A/数据库", "北京/机房A/数据库"},
        {" /北京// 机房A /", "北京/机房A"},
        {"", ""},
        {"/", ""},
        {"一二三四五六七八九十一二三四五", "一二三四五六七八九十一二三四五"},  // 30 bytes
        {"一二三四五六七八九十一二三四五六", std::nullopt},                    // 32
        {"北京/123456789012345678901234567890x", std::nullopt},
    };
    for (const auto& c : cases) {
        auto stored = NormalizeGroupPath(gbk(c.typed));
        EXPECT_EQ(stored, c.stored ? std::optional(gbk(*c.stored)) : std::nullopt) << c.typed;
    }
    EXPECT_TRUE(GroupIsWithin(gbk("北京/机房A"), gbk("北京")));
    EXPECT_TRUE(GroupIsWithin("Beijing/A", "beijing"));
    EXPECT_FALSE(GroupIsWithin(gbk("北京南"), gbk("北京")));
    EXPECT_FALSE(GroupIsWithin("", ""));
}

// A list of rows "h0".."hN-1" whose group is "a" for even rows, "b" for odd.
struct Rows : RowFilterObserver {
    HostList hosts;
    RowFilter filter{hosts};
    int notices = 0;

    explicit Rows(int n) {
        filter.setObserver(this);
        for (int i = 0; i < n; ++i) add(i);
    }
    void add(int i) {
        int r = hosts.appendRow();
        hosts.setCellText(r, kColumnNote, "h" + std::to_string(i));
        hosts.setCellText(r, kColumnGroup, i % 2 ? "b" : "a");
    }
    void visibleRowsChanged() override { ++notices; }
    std::vector<int> shown() const { return filter.visibleRows(); }
};

TEST(RowFilter, IsTheIdentityWithoutAFilter) {
    Rows r(4);
    EXPECT_FALSE(r.filter.active());
    EXPECT_EQ(r.filter.visibleCount(), 4);
    EXPECT_EQ(r.filter.modelRow(3), 3);
    EXPECT_EQ(r.filter.modelRow(4), -1);
    EXPECT_EQ(r.filter.visibleRow(2), 2);
    EXPECT_EQ(r.notices, 0);
    r.hosts.deleteRow(0);
    EXPECT_EQ(r.notices, 0);  // the list's own notices say it all
}

TEST(RowFilter, FollowsTheListAsRowsComeGoAndChange) {
    Rows r(6);
    r.filter.setText("g:a");
    EXPECT_EQ(r.shown(), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(r.filter.visibleRow(2), 1);
    EXPECT_EQ(r.filter.visibleRow(3), -1);
    EXPECT_EQ(r.notices, 1);
    r.filter.setText("g:A");  // another text, the same rows: nothing to tell
    EXPECT_EQ(r.notices, 1);

    r.hosts.deleteRow(1);  // a hidden row goes: the shown ones move up
    EXPECT_EQ(r.shown(), (std::vector<int>{0, 1, 3}));
    r.add(6);  // matches, at the end
    r.add(7);  // does not
    EXPECT_EQ(r.shown(), (std::vector<int>{0, 1, 3, 5}));
    r.hosts.setCellText(2, kColumnGroup, "a/x");  // starts matching
    EXPECT_EQ(r.shown(), (std::vector<int>{0, 1, 2, 3, 5}));
    int before = r.notices;
    r.hosts.setCellText(0, kColumnPassword, "a");  // not a column the filter reads
    r.hosts.setCellText(0, kColumnNote, "still");  // read, but the row stays
    EXPECT_EQ(r.notices, before);
    r.hosts.setCellText(0, kColumnGroup, "b");  // stops matching
    EXPECT_EQ(r.shown(), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(r.notices, before + 1);
    std::vector<int> gone{1, 2, 4};
    r.hosts.deleteRows(gone);
    EXPECT_EQ(r.shown(), (std::vector<int>{1, 2}));  // rows 3 and 5 moved up by 2 and 3

    r.filter.setText(" ");
    EXPECT_FALSE(r.filter.active());
    EXPECT_EQ(r.filter.visibleCount(), r.hosts.rowCount());
}

TEST(RowFilter, HiddenRowsLoseTheirSelection) {
    Rows r(4);
    r.hosts.selectRow(0);
    r.hosts.selectRow(1);
    r.filter.setText("g:b");
    EXPECT_EQ(r.hosts.selectedRows(), (std::vector<int>{1}));
    r.hosts.setCellText(1, kColumnGroup, "a");
    EXPECT_EQ(r.hosts.selectedCount(), 0);
}

}  // namespace
}  // namespace korvan
