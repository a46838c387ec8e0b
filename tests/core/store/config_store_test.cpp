/*
 * Tests that ConfigStore saves and loads session settings and a host list through a fake file
 * system. RemoteDbDocument turns settings and hosts into a GBK document of named elements and
 * reads one back, and TextCipher turns that text into hex-and-comma cipher text of three bytes per
 * document byte. Around these, ConfigStore adds locking, size limits, a kept-aside copy of a
 * damaged file and a copy beside the file when another writer changed it. A store's load records
 * how the file stood, and its later saves compare the file against that record. Tests check either
 * the document text itself or the counters FakeFiles keeps of writes, locks and produced bytes.
 */
#include "core/store/config_store.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/base/gbk.h"
#include "core/store/remote_db_document.h"
#include "core/store/text_cipher.h"
#include "fakes/fake_files.h"

namespace korvan {
namespace {

using testing::FakeFiles;

// The stored file's path. The tests expect damaged copies and conflict copies to be named by
// adding ".bad" or ".conflict", plus a number from 2 up, to this path.
const std::filesystem::path kDb = "/data/Remote.db";

// Appends one row and fills five of its cells, leaving the group cell empty. The status cell
// always gets the same GBK text, so tests can show that status is never written to the document.
void addHost(HostList& list, const std::string& note, const std::string& address,
             const std::string& user, const std::string& password) {
    // Each setCellText call below uses the row index that appendRow returned.
    int row = list.appendRow();
    list.setCellText(row, kColumnNote, note);
    list.setCellText(row, kColumnAddress, address);
    list.setCellText(row, kColumnUser, user);
    list.setCellText(row, kColumnStatus, gbk("在线"));
    list.setCellText(row, kColumnPassword, password);
}

// `count` hosts with double-byte notes and user names to escape.
HostList manyHosts(int count) {
    // Addresses repeat every 250 hosts through i % 250. Each user name starts with "u&<", so the
    // writer must escape two characters in every row, which makes the document longer.
    HostList hosts;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        addHost(hosts, gbk("服务器 ") + n, "127.0.0." + std::to_string(i % 250),
                std::string("u&<").append(n), std::string("p").append(n));
    }
    return hosts;
}

SessionSettings defaults() {
    // applyDefaults supplies the values the expected document shows, such as 1024 by 768 with
    // colour depth 16, and the tests compare against these.
    SessionSettings s;
    s.applyDefaults();
    return s;
}

// Joins the parts with CRLF, with none after the last one, so {"a","b"} becomes "a\r\nb". The
// joined text is passed through gbk so the double-byte tag names in these literals become the same
// bytes the writer produces.
std::string lines(std::initializer_list<const char*> parts) {
    std::string out;
    for (const char* p : parts) {
        if (!out.empty()) out += "\r\n";
        out += p;
    }
    return gbk(out);
}

TEST(ConfigStore, WritesTheDocumentByteForByte) {
    SessionSettings settings = defaults();
    HostList hosts;
    addHost(hosts, gbk("主机1"), "192.168.0.100", "administrator", "pw1");
    addHost(hosts, gbk("主机2"), "192.168.0.200:3389", "administrator", "p&w<2");
    FakeFiles files;
    ConfigStore store(files, kDb);
    ASSERT_TRUE(store.save(settings, hosts));
    // Empty settings are written as self-closing elements. Count matches the two rows, and the
    // status cell does not appear. In the second password, "&" and "<" become entities.
    std::string expected = lines({
        "<?xml version=\"1.0\" encoding=\"gb18030\"?>",
        "<主机参数>",
        "\t<分辨率:宽>1024</分辨率:宽>",
        "\t<分辨率:高>768</分辨率:高>",
        "\t<是否全屏>1</是否全屏>",
        "\t<颜色深度>16</颜色深度>",
        "\t<键盘资源>2</键盘资源>",
        "\t<硬盘资源>0</硬盘资源>",
        "\t<音频资源>2</音频资源>",
        "\t<连接方式>console</连接方式>",
        "\t<启动认证>0</启动认证>",
        "\t<启动密码/>",
        "\t<皮肤/>",
        "\t<Count>2</Count>",
        "\t<server_txt1>主机1</server_txt1>",
        "\t<IP1>192.168.0.100</IP1>",
        "\t<username1>administrator</username1>",
        "\t<password1>pw1</password1>",
        "\t<server_txt2>主机2</server_txt2>",
        "\t<IP2>192.168.0.200:3389</IP2>",
        "\t<username2>administrator</username2>",
        "\t<password2>p&amp;w&lt;2</password2>",
        "</主机参数>",
    });
    // Compares the document text before it is enciphered, so a mismatch here points at the writer
    // rather than the cipher.
    EXPECT_EQ(RemoteDbDocument::text(settings, hosts), expected);
    const std::string& file = files.contents.at(kDb);
    EXPECT_EQ(file, TextCipher::encipher(expected, "QuorTil84362"));
    // Three cipher bytes per document byte: two upper-case hex digits and a comma.
    EXPECT_EQ(file.size(), 3 * expected.size());
    EXPECT_EQ(file.find_first_not_of("0123456789ABCDEF,"), std::string::npos);
    // A save also writes the row count into settings.hostCount as text.
    EXPECT_EQ(settings.hostCount, "2");
}

TEST(ConfigStore, AGroupIsOneMoreElementAfterItsHostsFourOnlyWhenSet) {
    SessionSettings settings = defaults();
    HostList hosts;
    addHost(hosts, "a", "127.0.0.1", "u", "p1");
    addHost(hosts, "b", "127.0.0.2", "u", "p2");
    const std::string without = RemoteDbDocument::text(settings, hosts);
    // Only row 1, which is written as host 2, gets a group, so only group2 may appear.
    hosts.setCellText(1, kColumnGroup, gbk("北京/机房A"));
    const std::string with = RemoteDbDocument::text(settings, hosts);
    const std::string tail =
        lines({"\t<password2>p2</password2>", "\t<group2>北京/机房A</group2>", "</主机参数>"});
    EXPECT_EQ(with.substr(with.size() - tail.size()), tail);
    // Nothing else differs: the group line is all that was added.
    EXPECT_EQ(with.size(), without.size() + gbk("\r\n\t<group2>北京/机房A</group2>").size());

    // The column's width joins the file once it is set, after the hosts.
    settings.groupColumnWidth = "0";
    const std::string widened = RemoteDbDocument::text(settings, hosts);
    const std::string widenedTail =
        lines({"\t<group2>北京/机房A</group2>", "\t<分组列宽>0</分组列宽>", "</主机参数>"});
    EXPECT_EQ(widened.substr(widened.size() - widenedTail.size()), widenedTail);

    SessionSettings back = defaults();
    HostList read;
    RemoteDbDocument::apply(widened, back, read);
    ASSERT_EQ(read.rowCount(), 2);
    // The first row had no group element and reads back as empty: the group is not inherited.
    EXPECT_EQ(read.cellText(0, kColumnGroup), "");
    EXPECT_EQ(read.cellText(1, kColumnGroup), gbk("北京/机房A"));
    EXPECT_EQ(back.groupColumnWidth, "0");
}

TEST(ConfigStore, TheCheckSettingsFollowTheHostsOnlyWhenSet) {
    SessionSettings settings = defaults();
    HostList hosts;
    addHost(hosts, "a", "127.0.0.1", "u", "p1");
    const std::string untouched = RemoteDbDocument::text(settings, hosts);
    // With the four trailing settings unset, no element whose name contains the check text is
    // written at all.
    EXPECT_EQ(untouched.find(gbk("检测")), std::string::npos);

    // Once set, these four are written after the hosts in this order: group column width, window
    // size, check rate, check RDP.
    settings.groupColumnWidth = "90";
    settings.windowSize = "900,760";
    settings.checkRate = "250";
    settings.checkRdp = "0";
    FakeFiles files;
    ASSERT_TRUE(ConfigStore(files, kDb).save(settings, hosts));
    const std::string doc = RemoteDbDocument::text(settings, hosts);
    const std::string tail = lines({"\t<password1>p1</password1>", "\t<分组列宽>90</分组列宽>",
                                    "\t<窗口大小>900,760</窗口大小>", "\t<检测速率>250</检测速率>",
                                    "\t<检测RDP>0</检测RDP>", "</主机参数>"});
    EXPECT_EQ(doc.substr(doc.size() - tail.size()), tail);

    // Read back from the file, and from a document that has them in another
    // place among its children.
    SessionSettings back = defaults();
    HostList loaded;
    ConfigStore(files, kDb).load(back, loaded);
    EXPECT_EQ(back.checkRate, "250");
    EXPECT_EQ(back.checkRdp, "0");
    EXPECT_EQ(back.windowSize, "900,760");
    EXPECT_EQ(loaded.rowCount(), 1);
    SessionSettings early = defaults();
    HostList read;
    // Here the check elements come before Count and between the hosts, and they are still found by
    // name.
    RemoteDbDocument::apply(
        gbk("<主机参数><检测RDP>0</检测RDP><Count>1</Count><IP1>h</IP1><检测速率>7</检测速率>"
            "</主机参数>"),
        early, read);
    EXPECT_EQ(early.checkRate, "7");
    EXPECT_EQ(early.checkRdp, "0");
    EXPECT_EQ(read.rowCount(), 1);
}

TEST(ConfigStore, AGroupIsNeverTakenFromTheHostBefore) {
    // The four fields of a host that lacks one keep the host before's; a
    // group must not, or every host after a grouped one would join it.
    std::string doc =
        gbk("<主机参数><Count>3</Count><IP1>a1</IP1><group1>北京</group1><IP2>a2</IP2>"
            "<IP3>a3</IP3><group3>上海</group3><group3>later</group3></主机参数>");
    SessionSettings settings = defaults();
    HostList hosts;
    // Host 2 has no group element, and the test below shows it stays empty. Of the two group3
    // elements, the first one wins.
    ASSERT_EQ(RemoteDbDocument::apply(doc, settings, hosts).rowsAppended, 3);
    EXPECT_EQ(hosts.cellText(0, kColumnGroup), gbk("北京"));
    EXPECT_EQ(hosts.cellText(1, kColumnGroup), "");
    EXPECT_EQ(hosts.cellText(2, kColumnGroup), gbk("上海"));
}

TEST(ConfigStore, ALongListIsWrittenInPiecesThatMakeItsWholeDocument) {
    // The save writes, checks and enciphers a piece at a time; the pieces
    // together are the whole document's cipher text. A fault in the last
    // host, pieces after the first, still leaves the old file alone.
    SessionSettings settings = defaults();
    // 2000 hosts make a document of more than 100000 bytes, so the save has to work in several
    // pieces.
    HostList hosts = manyHosts(2000);
    FakeFiles files;
    ASSERT_TRUE(ConfigStore(files, kDb).save(settings, hosts));
    const std::string document = RemoteDbDocument::text(settings, hosts);
    ASSERT_GT(document.size(), 100000u);
    EXPECT_EQ(files.contents.at(kDb), TextCipher::encipher(document, ConfigStore::kKey));

    // A zero byte in the very last cell makes the save fail only after earlier pieces have been
    // handled. The old file must still be untouched, and written stays at the single entry from
    // the first save.
    hosts.setCellText(1999, kColumnPassword, std::string("p\0", 2));
    const std::string before = files.contents.at(kDb);
    auto saved = ConfigStore(files, kDb).save(settings, hosts);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, ErrorCode::Format);
    EXPECT_EQ(files.contents.at(kDb), before);
    EXPECT_EQ(files.written.size(), 1u);
}

TEST(ConfigStore, RoundTripsSettingsAndHostsButNotStatus) {
    SessionSettings settings = defaults();
    settings.startupAuth = "1";
    settings.startupPassword = gbk("口令 x");
    settings.skin = gbk("经典");
    HostList hosts;
    // The note holds characters that must be escaped, and the password has leading and trailing
    // blanks, which the reader trims.
    addHost(hosts, gbk("备注 & <b>"), "127.0.0.1:3390", gbk("用户"), "  spaced pw  ");
    FakeFiles files;
    ConfigStore store(files, kDb);
    ASSERT_TRUE(store.save(settings, hosts));

    SessionSettings loaded = defaults();
    HostList back;
    ConfigStore again(files, kDb);
    LoadReport report = again.load(loaded, back);
    EXPECT_TRUE(report.fileFound);
    EXPECT_TRUE(report.documentRead);
    EXPECT_EQ(report.rowsAppended, 1);
    EXPECT_EQ(loaded.startupAuth, "1");
    EXPECT_EQ(loaded.startupPassword, gbk("口令 x"));
    EXPECT_EQ(loaded.skin, gbk("经典"));
    ASSERT_EQ(back.rowCount(), 1);
    EXPECT_EQ(back.cellText(0, kColumnNote), gbk("备注 & <b>"));
    EXPECT_EQ(back.cellText(0, kColumnUser), gbk("用户"));
    EXPECT_EQ(back.cellText(0, kColumnPassword), "spaced pw");  // the reader trims
    // Status is not saved, so it reads back as empty.
    EXPECT_EQ(back.cellText(0, kColumnStatus), "");
}

TEST(ConfigStore, EmptyListSavesCountZeroAndLoadsEmpty) {
    SessionSettings settings = defaults();
    HostList hosts;
    FakeFiles files;
    ConfigStore store(files, kDb);
    ASSERT_TRUE(store.save(settings, hosts));
    std::string doc = TextCipher::decipher(files.contents.at(kDb), ConfigStore::kKey);
    // With no hosts, the Count element is followed directly by the closing root tag.
    EXPECT_NE(doc.find("\t<Count>0</Count>\r\n</"), std::string::npos);
    HostList back;
    SessionSettings loaded = defaults();
    EXPECT_EQ(ConfigStore(files, kDb).load(loaded, back).rowsAppended, 0);
    EXPECT_EQ(back.rowCount(), 0);
}

TEST(ConfigStore, SkippedRowsLeaveGapsAndVanishAfterARestart) {
    SessionSettings settings = defaults();
    HostList hosts;
    // Rows b, c, e and f are skipped when writing. Count still says 6, which leaves gaps in the
    // numbering.
    addHost(hosts, "a", "1.1.1.1", "u", "p");
    addHost(hosts, "b", "", "u", "p");          // no address
    addHost(hosts, "c", "3.3.3.3", " ", "p");   // user of one blank
    addHost(hosts, "d", "4.4.4.4", "  ", "p");  // two blanks are kept
    // Blanks alone read back as no address: left out at once, so that the
    // first save keeps what every later one does.
    addHost(hosts, "e", " ", "u", "p");
    addHost(hosts, "f", "\t \r\n", "u", "p");
    FakeFiles files;
    ASSERT_TRUE(ConfigStore(files, kDb).save(settings, hosts));
    std::string doc = RemoteDbDocument::text(settings, hosts);
    // Count is the list's row count, not the number of hosts written.
    EXPECT_NE(doc.find("<Count>6</Count>"), std::string::npos);
    for (const char* gap : {"IP2", "IP3", "IP5", "IP6", "server_txt5", "server_txt6"})
        EXPECT_EQ(doc.find(gap), std::string::npos) << gap;
    EXPECT_NE(doc.find("<IP4>4.4.4.4</IP4>"), std::string::npos);

    HostList back;
    SessionSettings loaded = defaults();
    ConfigStore(files, kDb).load(loaded, back);
    // Only hosts 1 and 4 carry an address, so loading gives two rows, and the gaps close up.
    ASSERT_EQ(back.rowCount(), 2);
    EXPECT_EQ(back.cellText(1, kColumnNote), "d");
    EXPECT_EQ(back.cellText(1, kColumnUser), "");  // "  " trimmed on reading
    // When the loaded list is written again, host d becomes number 2.
    EXPECT_NE(RemoteDbDocument::text(loaded, back).find("<IP2>4.4.4.4</IP2>"), std::string::npos);
}

TEST(ConfigStore, MissingElementsKeepTheHolderOfTheHostBefore) {
    // Host 3 has only an address. Host 4 has only a note and no address, so it is not added, but
    // its note still passes on to host 5. IP7 lies beyond Count 5.
    std::string doc =
        gbk("<主机参数><Count>5</Count>"
            "<server_txt1>n1</server_txt1><IP1>a1</IP1><username1>u1</username1><password1>p1</"
            "password1>"
            "<server_txt2>n2</server_txt2><IP2>a2</IP2><username2>u2</username2><password2>p2</"
            "password2>"
            "<IP3>a3</IP3>"
            "<server_txt4>n4</server_txt4>"
            "<IP5>a5</IP5><IP7>a7</IP7></主机参数>");
    SessionSettings settings = defaults();
    HostList hosts;
    DocumentApplied report = RemoteDbDocument::apply(doc, settings, hosts);
    // Four rows come from hosts 1, 2, 3 and 5.
    EXPECT_EQ(report.rowsAppended, 4);
    ASSERT_EQ(hosts.rowCount(), 4);
    EXPECT_EQ(hosts.cellText(2, kColumnAddress), "a3");
    // Host 3 takes its user, password and note from host 2.
    EXPECT_EQ(hosts.cellText(2, kColumnUser), "u2");
    EXPECT_EQ(hosts.cellText(2, kColumnPassword), "p2");
    EXPECT_EQ(hosts.cellText(2, kColumnNote), "n2");
    EXPECT_EQ(hosts.cellText(3, kColumnAddress), "a5");  // Count 5 stops before IP7
    EXPECT_EQ(hosts.cellText(3, kColumnNote), "n4");
    EXPECT_EQ(settings.desktopWidth, "1024");  // absent settings keep the defaults
}

TEST(ConfigStore, HostElementsOutOfOrderOrRepeatedLoadAsByName) {
    // Elements are taken by row number whatever their place in the file; of
    // two elements with one name the first counts, as a lookup by name finds.
    std::string doc =
        gbk("<主机参数><IP3>a3</IP3><username1>u1</username1><IP1>a1</IP1><Count>3</Count>"
            "<IP1>again</IP1><颜色深度>24</颜色深度><IP2>a2</IP2><username2>u2</username2>"
            "<username2>later</username2><颜色深度>32</颜色深度><server_txt3>n3</server_txt3>"
            "</主机参数>");
    SessionSettings settings = defaults();
    HostList hosts;
    // Row 3 has no username3, so it takes u2 from row 2, as the expected table shows. Row 1's note
    // is empty because no earlier host exists to take one from.
    EXPECT_EQ(RemoteDbDocument::apply(doc, settings, hosts).rowsAppended, 3);
    ASSERT_EQ(hosts.rowCount(), 3);
    const char* expected[3][3] = {{"", "a1", "u1"}, {"", "a2", "u2"}, {"n3", "a3", "u2"}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(hosts.cellText(r, kColumnNote), expected[r][0]) << r;
        EXPECT_EQ(hosts.cellText(r, kColumnAddress), expected[r][1]) << r;
        EXPECT_EQ(hosts.cellText(r, kColumnUser), expected[r][2]) << r;
    }
    // Of the two colour depths, the first one, 24, is used.
    EXPECT_EQ(settings.colourDepth, "24");
}

TEST(ConfigStore, AFileLoadsAlikeInPiecesOfAnySize) {
    // The file is deciphered and read as it comes; whatever the pieces, it
    // loads as its whole document does: our own order, another one (read
    // again and sorted), a document broken after its hosts, and one ended
    // early by a zero byte.
    SessionSettings settings = defaults();
    const HostList many = manyHosts(300);
    // The four inputs are: the writer's own output, an out-of-order document, one with an unclosed
    // element after its hosts, and one cut by a zero byte.
    const std::string documents[] = {
        RemoteDbDocument::text(settings, many),
        gbk("<主机参数><IP3>a3</IP3><username1>u1</username1><IP1>a1</IP1><Count>3</Count>"
            "<IP2>a2</IP2><颜色深度>24</颜色深度></主机参数>"),
        gbk("<主机参数><颜色深度>32</颜色深度><Count>1</Count><IP1>a</IP1><x></主机参数>"),
        gbk("<主机参数><Count>1</Count><IP1>a</IP1></主机参数>"),
    };
    for (const auto& document : documents) {
        SessionSettings wholeSettings = defaults();
        HostList whole;
        const DocumentApplied expected = RemoteDbDocument::apply(document, wholeSettings, whole);
        std::string cipher = TextCipher::encipher(document, ConfigStore::kKey);
        // Puts a zero byte at a multiple of three, between two cipher triples, near the middle.
        // For a cipher of 150 bytes, 150/2/3*3 = 75. The reader stops there, so the document is
        // cut short.
        if (&document == &documents[3]) cipher.insert(cipher.size() / 2 / 3 * 3, 1, '\0');
        // Pieces of 1, 2 and 5 bytes split cipher triples across reads, and 100000 takes large
        // runs in one read. Each load must match the whole-document apply.
        for (size_t piece : {1u, 2u, 3u, 5u, 64u, 100000u}) {
            SCOPED_TRACE(document.substr(0, 40) + " in pieces of " + std::to_string(piece));
            FakeFiles files;
            files.pieceSize = piece;
            files.contents[kDb] = cipher;
            SessionSettings loaded = defaults();
            HostList hosts;
            const LoadReport report = ConfigStore(files, kDb).load(loaded, hosts);
            if (&document == &documents[3]) {
                EXPECT_FALSE(report.documentRead);
                continue;
            }
            EXPECT_EQ(report.documentRead, expected.documentRead);
            EXPECT_EQ(report.rowsAppended, expected.rowsAppended);
            // storedFields lists member pointers with their names, so every stored setting is
            // compared, not only the ones named here.
            for (const auto& f : storedFields())
                EXPECT_EQ(loaded.*(f.member), wholeSettings.*(f.member)) << f.name;
            ASSERT_EQ(hosts.rowCount(), whole.rowCount());
            for (int r = 0; r < hosts.rowCount(); ++r)
                EXPECT_EQ(hosts.entry(r).cells, whole.entry(r).cells) << r;
        }
    }
}

TEST(ConfigStore, DocumentBrokenAfterItsHostsChangesNothing) {
    std::string doc =
        gbk("<主机参数><颜色深度>32</颜色深度><Count>1</Count><IP1>a</IP1><x></主机参数>");
    SessionSettings settings = defaults();
    HostList hosts;
    DocumentApplied report = RemoteDbDocument::apply(doc, settings, hosts);
    // The whole document is rejected, so the colour depth of 32 read before the break is not
    // applied either and stays at the default 16.
    EXPECT_FALSE(report.documentRead);
    EXPECT_EQ(hosts.rowCount(), 0);
    EXPECT_EQ(settings.colourDepth, "16");
}

TEST(ConfigStore, CountMissingOrNotANumberLoadsNoHostsButSettings) {
    // With no Count, or one that is not a number, or a negative one, no rows are read, but the
    // settings still are.
    for (const char* count : {"", "<Count>abc</Count>", "<Count>-3</Count>"}) {
        std::string doc = gbk(std::string("<主机参数><颜色深度>32</颜色深度>") + count +
                              "<IP1>a</IP1></主机参数>");
        SessionSettings settings = defaults();
        HostList hosts;
        RemoteDbDocument::apply(doc, settings, hosts);
        EXPECT_EQ(hosts.rowCount(), 0) << count;
        EXPECT_EQ(settings.colourDepth, "32");
    }
    SessionSettings settings = defaults();
    HostList hosts;
    RemoteDbDocument::apply(gbk("<主机参数><Count>2.9</Count><IP1>a</IP1><IP2>b</IP2>"
                                "<IP3>c</IP3></主机参数>"),
                            settings, hosts);
    // Count "2.9" is read as 2, so IP3 is left out.
    EXPECT_EQ(hosts.rowCount(), 2);
}

TEST(ConfigStore, HugeCountCostsNothing) {
    SessionSettings settings = defaults();
    HostList hosts;
    // Count is enormous, but only IP1 exists. IP08 is not taken as host 8, so exactly one row
    // appears.
    RemoteDbDocument::apply(gbk("<主机参数><Count>9000000000000</Count><IP1>a</IP1>"
                                "<IP08>x</IP08></主机参数>"),
                            settings, hosts);
    EXPECT_EQ(hosts.rowCount(), 1);
}

TEST(ConfigStore, LowerCaseHexAndMissingCommasStillLoad) {
    SessionSettings settings = defaults();
    settings.colourDepth = "24";
    HostList hosts;
    addHost(hosts, "n", "h", "u", "p");
    std::string cipher =
        TextCipher::encipher(RemoteDbDocument::text(settings, hosts), ConfigStore::kKey);
    std::string mangled;
    for (char ch : cipher) {
        // Drops a comma whenever the text built so far has a length that is a multiple of 5. For
        // "AB,CD,EF", the comma after "D" is dropped at length 5 and the first one is kept.
        if (ch == ',' && mangled.size() % 5 == 0) continue;
        mangled += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    FakeFiles files;
    // A zero byte and text after it are added; the reader stops at the zero byte.
    files.contents[kDb] = mangled + std::string("\0trailing", 9);
    SessionSettings loaded = defaults();
    HostList back;
    EXPECT_TRUE(ConfigStore(files, kDb).load(loaded, back).documentRead);
    EXPECT_EQ(loaded.colourDepth, "24");
    EXPECT_EQ(back.rowCount(), 1);
}

TEST(ConfigStore, MissingFileGivesDefaultsAndNoCopy) {
    FakeFiles files;
    ConfigStore store(files, kDb);
    SessionSettings settings = defaults();
    HostList hosts;
    LoadReport report = store.load(settings, hosts);
    EXPECT_FALSE(report.fileFound);
    EXPECT_EQ(settings.desktopWidth, "1024");
    ASSERT_TRUE(store.save(settings, hosts));
    // A missing file leaves nothing to keep aside, so the save writes only the main file.
    EXPECT_EQ(files.written, std::vector<std::filesystem::path>{kDb});
}

TEST(ConfigStore, DamagedFileIsKeptAsideBeforeItIsReplaced) {
    FakeFiles files;
    files.contents[kDb] = "not a cipher text at all";
    // An existing ".bad" copy is never overwritten, so the next free name, ".bad2", is chosen.
    files.contents["/data/Remote.db.bad"] = "an older damaged copy";
    ConfigStore store(files, kDb);
    SessionSettings settings = defaults();
    HostList hosts;
    LoadReport report = store.load(settings, hosts);
    EXPECT_TRUE(report.fileFound);
    EXPECT_FALSE(report.documentRead);
    EXPECT_TRUE(report.damaged);
    EXPECT_FALSE(report.unreadable);
    EXPECT_EQ(hosts.rowCount(), 0);
    EXPECT_EQ(store.damagedCopyPath(), "/data/Remote.db.bad2");

    ASSERT_TRUE(store.save(settings, hosts));
    EXPECT_EQ(files.contents.at("/data/Remote.db.bad"), "an older damaged copy");
    EXPECT_EQ(files.contents.at("/data/Remote.db.bad2"), "not a cipher text at all");
    ASSERT_TRUE(store.save(settings, hosts));  // only once
    // Three writes: the damaged copy once, then the main file in each of the two saves.
    EXPECT_EQ(files.written.size(), 3u);
}

TEST(ConfigStore, ALinkToAFileThatIsNotOursIsNeverWrittenNorLockedBeside) {
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n";
    struct Case {
        const char* name;
        bool link;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"link to another kind of file", true, passwd, true},
        {"link to a damaged file", true, "00,11,zz", true},
        {"damaged file of its own", false, passwd, false},
        {"link to an empty file", true, "", false},
        {"link to a Remote.db", true,
         TextCipher::encipher(RemoteDbDocument::text(defaults(), {}), ConfigStore::kKey), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFiles files;
        files.contents[kDb] = c.bytes;
        if (c.link) files.links.push_back(kDb);
        ConfigStore store(files, kDb);
        SessionSettings settings = defaults();
        HostList hosts;
        LoadReport report = store.load(settings, hosts);
        EXPECT_EQ(report.foreign, c.refused);
        EXPECT_EQ(store.refusesForeignFile(), c.refused);
        addHost(hosts, "n", "127.0.0.5", "u", "p");
        auto saved = store.save(settings, hosts);
        EXPECT_EQ(saved.ok(), !c.refused);
        if (!c.refused) continue;
        EXPECT_EQ(saved.error().code, ErrorCode::Invalid);
        EXPECT_EQ(files.contents.at(kDb), c.bytes);
        EXPECT_TRUE(files.written.empty());
        // A refused file is neither written nor locked, and not even a lock attempt is made.
        EXPECT_EQ(files.lockTries + files.locksTaken, 0);
    }
}

TEST(ConfigStore, UnreadableFileIsNeverReplacedWithoutACopy) {
    FakeFiles files;
    files.contents[kDb] = "x";
    files.unreadable.push_back(kDb);
    ConfigStore store(files, kDb);
    SessionSettings settings = defaults();
    HostList hosts;
    LoadReport report = store.load(settings, hosts);
    EXPECT_TRUE(report.unreadable);
    EXPECT_FALSE(report.damaged);
    // An unreadable file cannot be copied aside, so the save fails and leaves it as it was.
    EXPECT_FALSE(store.save(settings, hosts));
    EXPECT_EQ(files.contents.at(kDb), "x");
}

TEST(ConfigStore, FailedWriteIsReported) {
    FakeFiles files;
    // Makes the very first write fail. The save reports Io, and no file is left behind.
    files.failWritesFrom = 0;
    SessionSettings settings = defaults();
    HostList hosts;
    auto result = ConfigStore(files, kDb).save(settings, hosts);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ErrorCode::Io);
    EXPECT_TRUE(files.contents.empty());
}

TEST(ConfigStore, TextsThatAreNotWholeGbkSurviveASave) {
    // Such texts come from damaged or foreign files: a lead byte at the end
    // (which once took the "<" of the closing tag and broke the file), or a
    // lead byte whose second byte is "&" or "<".
    const std::string cases[] = {"x\x81", "\x81", "\xFE", "a\x81&amp;b", "\x81<b", "\x81&", "ok"};
    for (const auto& cell : cases) {
        SCOPED_TRACE(cell);
        FakeFiles files;
        SessionSettings settings = defaults();
        settings.startupPassword = cell;
        HostList hosts;
        addHost(hosts, cell, "127.0.0.1", cell, cell);
        ASSERT_TRUE(ConfigStore(files, kDb).save(settings, hosts));
        SessionSettings loaded = defaults();
        HostList back;
        ASSERT_TRUE(ConfigStore(files, kDb).load(loaded, back).documentRead);
        EXPECT_EQ(loaded.startupPassword, cell);
        ASSERT_EQ(back.rowCount(), 1);
        for (int c : {kColumnNote, kColumnUser, kColumnPassword})
            EXPECT_EQ(back.cellText(0, c), cell);
    }
}

TEST(ConfigStore, ASaveThatWouldNotReadBackLeavesTheFileAlone) {
    // A zero byte ends the enciphered text for the reader: everything after
    // it would be lost.
    FakeFiles files;
    files.contents[kDb] = "old";
    SessionSettings settings = defaults();
    HostList hosts;
    // The length of 3 keeps the zero byte in the string. The save must refuse it, because reading
    // would stop there.
    addHost(hosts, std::string("a\0b", 3), "127.0.0.1", "u", "p");
    auto saved = ConfigStore(files, kDb).save(settings, hosts);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, ErrorCode::Format);
    EXPECT_EQ(files.contents.at(kDb), "old");
    EXPECT_TRUE(files.written.empty());
}

TEST(ConfigStore, ADocumentOfAnotherProgramIsKeptAsideLikeADamagedFile) {
    FakeFiles files;
    const std::string foreign = TextCipher::encipher(
        "<?xml version=\"1.0\"?><config><Count>1</Count></config>", ConfigStore::kKey);
    files.contents[kDb] = foreign;
    ConfigStore store(files, kDb);
    SessionSettings settings = defaults();
    HostList hosts;
    EXPECT_FALSE(store.load(settings, hosts).documentRead);
    ASSERT_TRUE(store.save(settings, hosts));
    EXPECT_EQ(files.contents.at("/data/Remote.db.bad"), foreign);
}

TEST(ConfigStore, EverySaveHoldsTheFilesLockOnce) {
    FakeFiles files;
    SessionSettings settings = defaults();
    HostList hosts;
    ConfigStore store(files, kDb);
    ASSERT_TRUE(store.save(settings, hosts));
    // A save that locks on its own takes the lock once and releases it before returning.
    EXPECT_EQ(files.locksTaken, 1);
    EXPECT_EQ(files.locksHeld, 0) << "the save kept the lock";

    // A caller that locked before loading keeps the one lock through the save.
    ASSERT_TRUE(store.lock());
    store.load(settings, hosts);
    ASSERT_TRUE(store.save(settings, hosts));
    EXPECT_EQ(files.locksTaken, 2);
    EXPECT_EQ(files.locksHeld, 1);
    EXPECT_FALSE(files.lockedTwice);
    store.unlock();
    EXPECT_EQ(files.locksHeld, 0);
}

// The bytes a save of these settings and hosts writes, without a limit.
size_t savedSize(const SessionSettings& settings, const HostList& hosts) {
    FakeFiles files;
    // A copy is saved because a save writes hostCount into the settings it is given.
    SessionSettings copy = settings;
    EXPECT_TRUE(ConfigStore(files, kDb).save(copy, hosts));
    return files.contents[kDb].size();
}

TEST(ConfigStore, NoSaveWritesMoreThanItsLimitAndTheOldFileStays) {
    const SessionSettings settings = defaults();
    const HostList hosts = manyHosts(3000);
    const size_t size = savedSize(settings, hosts);
    // 3000 hosts make more than 200 KiB, so the limit is met in the middle of a piece.
    ASSERT_GT(size, 200u * 1024) << "the list must take several pieces";
    struct Case {
        long long limit;
        bool saves;
    } cases[] = {{static_cast<long long>(size), true},
                 {static_cast<long long>(size) - 1, false},
                 {64 * 1024, false},
                 {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        FakeFiles files;
        files.contents[kDb] = "old";
        SessionSettings s = settings;
        // The first option is the byte limit for the save. Zero, as the second option, is used in
        // every case here.
        auto saved = ConfigStore(files, kDb, {c.limit, 0}).save(s, hosts);
        // Even a failed save must never produce more bytes than its limit, so it stops before
        // going over.
        EXPECT_LE(files.producedBytes, static_cast<unsigned long long>(c.limit));
        if (c.saves) {
            EXPECT_TRUE(saved);
            // A limit of exactly the file's size is enough; one byte less gives TooLarge.
            EXPECT_EQ(files.contents.at(kDb).size(), size);
            continue;
        }
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().code, ErrorCode::TooLarge);
        EXPECT_NE(saved.error().detail.find("larger than"), std::string::npos);
        EXPECT_EQ(files.contents.at(kDb), "old");
        EXPECT_TRUE(files.written.empty());
    }
}

TEST(ConfigStore, ByDefaultTheLargestSaveIsTheLargestFileALoadReads) {
    // A file of exactly Files::kMostBytes is read; one byte more is not.
    // Cipher text is three bytes a document byte, so the largest document
    // that can be saved has kMostBytes / 3 bytes: one of that size saves,
    // one a byte longer does not. The hosts' notes are sized to hit it
    // exactly; the fake counts the bytes without keeping them.
    const SessionSettings settings = defaults();
    constexpr int kHosts = 4096;
    HostList hosts;
    for (int i = 0; i < kHosts; ++i) addHost(hosts, "n", "127.0.0.11", "u", "p");
    const size_t bare = RemoteDbDocument::text(settings, hosts).size();
    // The largest document that can be saved, since each document byte becomes three cipher bytes.
    const size_t most = static_cast<size_t>(Files::kMostBytes) / 3;
    // Each note grows from 1 byte to `each` bytes. With four hosts, bare = 10 and most = 31: each
    // = 1 + 21/4 = 6, and the four notes add 20 bytes.
    const size_t each = 1 + (most - bare) / kHosts;
    for (int i = 0; i < kHosts; ++i) hosts.setCellText(i, kColumnNote, std::string(each, 'n'));
    // The remainder goes to host 0. In that example, rest = 31 - 10 - 20 = 1, which brings the
    // total to exactly 31.
    const size_t rest = most - bare - (each - 1) * kHosts;
    hosts.setCellText(0, kColumnNote, std::string(each + rest, 'n'));
    for (size_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        // One byte more than that limit must make the save fail.
        if (extra) hosts.setCellText(0, kColumnNote, std::string(each + rest + extra, 'n'));
        FakeFiles files;
        // The fake counts the bytes without storing them, which keeps this very large save cheap.
        files.keepContents = false;
        SessionSettings s = settings;
        auto saved = ConfigStore(files, kDb).save(s, hosts);
        EXPECT_EQ(saved.ok(), extra == 0);
        if (extra == 0) {
            EXPECT_EQ(files.producedBytes, 3 * most);
            EXPECT_LE(files.producedBytes, static_cast<unsigned long long>(Files::kMostBytes));
        }
    }
}

// Another writer's save, as korvanctl makes it while the window is open.
void saveFromElsewhere(FakeFiles& files, const std::string& address) {
    // Uses a second store that locks, loads what is on disk, adds one host and saves. Each call
    // therefore adds one host to the current file.
    SessionSettings settings = defaults();
    HostList hosts;
    ConfigStore other(files, kDb);
    ASSERT_TRUE(other.lock());
    other.load(settings, hosts);
    addHost(hosts, "other", address, "u", "p");
    ASSERT_TRUE(other.save(settings, hosts));
}

TEST(ConfigStore, AFileChangedByAnotherWriterIsLeftAndTheListGoesBeside) {
    const std::filesystem::path kCopy = "/data/Remote.db.conflict";
    FakeFiles files;
    saveFromElsewhere(files, "127.0.0.11");
    ConfigStore store(files, kDb);
    SessionSettings settings = defaults();
    HostList hosts;
    store.load(settings, hosts);
    addHost(hosts, "mine", "127.9.9.9", "u", "p");

    // The file changes after this store's load, so its next save must not replace the file.
    saveFromElsewhere(files, "127.0.0.12");
    const std::string theirs = files.contents.at(kDb);
    auto saved = store.save(settings, hosts);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved.value(), SaveOutcome::SavedBeside);
    EXPECT_EQ(store.conflictPath(), kCopy);
    EXPECT_EQ(files.contents.at(kDb), theirs);
    SessionSettings s = defaults();
    HostList mine;
    ASSERT_TRUE(ConfigStore(files, kCopy).load(s, mine).documentRead);
    // The copy holds what this store loaded, one host, plus its own added host.
    ASSERT_EQ(mine.rowCount(), 2);
    EXPECT_EQ(mine.cellText(1, kColumnAddress), "127.9.9.9");

    // Until the program starts again every save goes beside, even when the
    // file is as it was at the load once more.
    files.contents[kDb] = files.contents.at(kCopy);
    addHost(hosts, "later", "127.0.0.18", "u", "p");
    saved = store.save(settings, hosts);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved.value(), SaveOutcome::SavedBeside);
    HostList again;
    ASSERT_TRUE(ConfigStore(files, kCopy).load(s, again).documentRead);
    EXPECT_EQ(again.rowCount(), 3);
    EXPECT_EQ(files.written.back(), kCopy);
}

// The hosts of one row of a stored file, by address.
std::vector<std::string> addressesIn(FakeFiles& files, const std::filesystem::path& path) {
    SessionSettings s = defaults();
    HostList hosts;
    EXPECT_TRUE(ConfigStore(files, path).load(s, hosts).documentRead) << path;
    std::vector<std::string> out;
    for (int r = 0; r < hosts.rowCount(); ++r) out.push_back(hosts.cellText(r, kColumnAddress));
    return out;
}

TEST(ConfigStore, AConflictCopyOfAnEarlierRunIsNeverReplaced) {
    const std::filesystem::path kFirst = "/data/Remote.db.conflict";
    const std::filesystem::path kSecond = "/data/Remote.db.conflict2";
    FakeFiles files;
    saveFromElsewhere(files, "127.0.0.11");
    // One run of the window after another, each meeting a change made by
    // another writer while it was open.
    auto run = [&](const std::string& mine, const std::string& theirs) {
        ConfigStore store(files, kDb);
        SessionSettings settings = defaults();
        HostList hosts;
        store.load(settings, hosts);
        addHost(hosts, "mine", mine, "u", "p");
        saveFromElsewhere(files, theirs);
        auto saved = store.save(settings, hosts);
        EXPECT_TRUE(saved && saved.value() == SaveOutcome::SavedBeside);
        // Later saves of the same run replace its own copy only.
        addHost(hosts, "later", mine + "9", "u", "p");
        saved = store.save(settings, hosts);
        EXPECT_TRUE(saved && saved.value() == SaveOutcome::SavedBeside);
        return store.conflictPath();
    };
    EXPECT_EQ(ConfigStore(files, kDb).conflictCopies(), std::vector<std::filesystem::path>{});
    EXPECT_EQ(run("127.0.1.1", "127.0.0.12"), kFirst);
    EXPECT_EQ(ConfigStore(files, kDb).conflictCopies(), std::vector<std::filesystem::path>{kFirst});
    EXPECT_EQ(run("127.0.2.1", "127.0.0.13"), kSecond);

    using Addresses = std::vector<std::string>;
    // The first copy has the host loaded at the start, then "mine", then "mine" with "9" added.
    EXPECT_EQ(addressesIn(files, kFirst), (Addresses{"127.0.0.11", "127.0.1.1", "127.0.1.19"}));
    // By the second run, the file already held the host added by the first run's other writer, so
    // four hosts are loaded and saved.
    EXPECT_EQ(addressesIn(files, kSecond),
              (Addresses{"127.0.0.11", "127.0.0.12", "127.0.2.1", "127.0.2.19"}));
    EXPECT_EQ(ConfigStore(files, kDb).conflictCopies(),
              (std::vector<std::filesystem::path>{kFirst, kSecond}));

    // A copy taken back and removed frees its name; the later one stays.
    files.contents.erase(kFirst);
    EXPECT_EQ(ConfigStore(files, kDb).conflictCopies(),
              std::vector<std::filesystem::path>{kSecond});
    // Once the first copy is removed, its name is free and is taken before ".conflict3". The
    // second copy keeps its four hosts.
    EXPECT_EQ(run("127.0.3.1", "127.0.0.14"), kFirst);
    EXPECT_EQ(addressesIn(files, kSecond).size(), 4u);
}

TEST(ConfigStore, WhatCountsAsAChangeByAnotherWriter) {
    struct Case {
        const char* name;
        bool fileAtLoad;
        std::function<void(FakeFiles&)> meanwhile;
        SaveOutcome outcome;
    } cases[] = {
        {"nothing changed", true, [](FakeFiles&) {}, SaveOutcome::Saved},
        {"rewritten alike", true,
         [](FakeFiles& f) { f.contents[kDb] = std::string(f.contents[kDb]); }, SaveOutcome::Saved},
        {"another save", true, [](FakeFiles& f) { saveFromElsewhere(f, "127.0.0.13"); },
         SaveOutcome::SavedBeside},
        {"one byte changed", true, [](FakeFiles& f) { f.contents[kDb][0] ^= 1; },
         SaveOutcome::SavedBeside},
        {"removed", true, [](FakeFiles& f) { f.contents.erase(kDb); }, SaveOutcome::SavedBeside},
        {"still missing", false, [](FakeFiles&) {}, SaveOutcome::Saved},
        {"made meanwhile", false, [](FakeFiles& f) { saveFromElsewhere(f, "127.0.0.4"); },
         SaveOutcome::SavedBeside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFiles files;
        if (c.fileAtLoad) saveFromElsewhere(files, "127.0.0.11");
        ConfigStore store(files, kDb);
        SessionSettings settings = defaults();
        HostList hosts;
        store.load(settings, hosts);
        c.meanwhile(files);
        // Clears the other writer's writes, so the check below counts only this save's single
        // write.
        files.written.clear();
        auto saved = store.save(settings, hosts);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved.value(), c.outcome);
        EXPECT_EQ(files.written.size(), 1u);
    }
}

TEST(ConfigStore, AnUnchangedFileSavesAsBeforeAndItsOwnSavesAreNoChange) {
    FakeFiles files;
    saveFromElsewhere(files, "127.0.0.11");
    ConfigStore store(files, kDb);
    SessionSettings settings = defaults();
    HostList hosts;
    store.load(settings, hosts);
    // Each of the store's own saves becomes the new state it compares against, so the next save is
    // not mistaken for another writer's change.
    for (int i = 0; i < 3; ++i) {
        addHost(hosts, "n", "10.1.1." + std::to_string(i), "u", "p");
        files.written.clear();
        auto saved = store.save(settings, hosts);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved.value(), SaveOutcome::Saved);
        EXPECT_EQ(files.written, std::vector<std::filesystem::path>{kDb});
        EXPECT_EQ(files.contents.at(kDb),
                  TextCipher::encipher(RemoteDbDocument::text(settings, hosts), ConfigStore::kKey));
    }
    EXPECT_FALSE(files.contents.count("/data/Remote.db.conflict"));
}

TEST(ConfigStore, ASaveWaitsForAnotherWritersLockOnlySoLong) {
    SessionSettings settings = defaults();
    HostList hosts;
    {
        FakeFiles files;
        files.contents[kDb] = "old";
        // -1 keeps the lock busy for every try. With 150 as the second option, the save gives up
        // with Busy after more than one try.
        files.busyLockTries = -1;
        auto saved = ConfigStore(files, kDb, {Files::kMostBytes, 150}).save(settings, hosts);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().code, ErrorCode::Busy);
        EXPECT_GT(files.lockTries, 1) << "the lock was not tried again";
        EXPECT_EQ(files.locksTaken, 0) << "the save waited without a bound";
        EXPECT_EQ(files.contents.at(kDb), "old");
    }
    {
        FakeFiles files;
        // The lock is busy for two tries, so the third succeeds, and it is released after the
        // save.
        files.busyLockTries = 2;
        ASSERT_TRUE(ConfigStore(files, kDb, {Files::kMostBytes, 5000}).save(settings, hosts));
        EXPECT_EQ(files.lockTries, 3);
        EXPECT_EQ(files.locksHeld, 0);
    }
}

}  // namespace
}  // namespace korvan
