#include "core/transfer/remote_db_format.h"

#include <gtest/gtest.h>

#include "core/base/gbk.h"
#include "core/store/config_store.h"
#include "core/store/text_cipher.h"
#include "core/transfer/import_plan.h"
#include "core/transfer/transfer_format.h"
#include "fakes/fake_files.h"

namespace korvan {
namespace {

constexpr KdfParams kQuick{1, 8};
const std::filesystem::path kDb = "/d/Remote.db";

HostList theList() {
    HostList list;
    auto add = [&](const std::string& note, const std::string& address, const std::string& user,
                   const std::string& password, const std::string& group) {
        int row = list.appendRow();
        list.setCellText(row, kColumnNote, note);
        list.setCellText(row, kColumnAddress, address);
        list.setCellText(row, kColumnUser, user);
        list.setCellText(row, kColumnPassword, password);
        list.setCellText(row, kColumnGroup, group);
    };
    add(gbk("机房甲"), "127.0.0.1", "admin", "p1", gbk("北京/机房A"));
    add("edited note", "127.0.0.2:3390", gbk("管理员"), "p2", "");
    add("new", "127.0.0.3", "u", "p3", "");
    return list;
}

// The file a save of the list writes: unprotected, or protected by "pw".
std::string storedFile(bool protect) {
    testing::FakeFiles files;
    SessionSettings settings;
    settings.applyDefaults();
    ConfigStore store(files, kDb);
    EXPECT_TRUE(protect ? store.saveProtected(settings, theList(), "pw", kQuick).ok()
                        : store.save(settings, theList()).ok());
    return files.contents.at(kDb);
}

TEST(RemoteDbFormat, OwnFilesAreToldByTheirContentsUnderAnyName) {
    const std::string plain = storedFile(false);
    const std::string sealed = storedFile(true);
    struct Case {
        const char* name;
        std::string bytes;
        TransferFormat format;
    } cases[] = {
        {"Remote.db.conflict", plain, TransferFormat::RemoteDb},
        {"Remote.db.conflict2", sealed, TransferFormat::RemoteDb},
        {"backup", plain, TransferFormat::RemoteDb},
        // Without a declaration, by the root's name.
        {"no-declaration",
         TextCipher::encipher(gbk("<主机参数><Count>0</Count></主机参数>"), ConfigStore::kKey),
         TransferFormat::RemoteDb},
        {"Remote.db", "", TransferFormat::RemoteDb},
        {"hosts.txt", "0A,1B,2C,note,127.0.0.1\r\n", TransferFormat::Csv},
        {"hosts", "note,address\r\nn,127.0.0.1\r\n", TransferFormat::Csv},
        {"other.xml", TextCipher::encipher("<config><Count>1</Count></config>", ConfigStore::kKey),
         TransferFormat::Csv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectTransferFormat(c.name, c.bytes), c.format);
    }
    EXPECT_EQ(transferFormatFromName("remotedb"), TransferFormat::RemoteDb);
}

TEST(RemoteDbFormat, ReadsEveryHostWholeAndAProtectedFileOnlyWithItsKeyOrPassword) {
    const std::string plain = storedFile(false);
    const std::string sealed = storedFile(true);
    auto key = unlockEnvelope(sealed, "pw");
    ASSERT_TRUE(key);
    auto otherKey = unlockEnvelope(storedFile(true), "pw");  // another file's key
    ASSERT_TRUE(otherKey);

    struct Case {
        const char* name;
        const std::string* bytes;
        const FileKey* key;
        std::string password;
        std::optional<ErrorCode> error;
    } cases[] = {
        {"unprotected", &plain, nullptr, "", std::nullopt},
        {"protected, no key", &sealed, nullptr, "", ErrorCode::WrongPassword},
        {"protected, wrong password", &sealed, nullptr, "wrong", ErrorCode::WrongPassword},
        {"protected, another file's key", &sealed, &otherKey.value(), "", ErrorCode::WrongPassword},
        {"protected, its password", &sealed, nullptr, "pw", std::nullopt},
        {"protected, its key", &sealed, &key.value(), "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = readRemoteDb(*c.bytes, "Remote.db.conflict", c.key, c.password);
        if (c.error) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().code, *c.error);
            continue;
        }
        ASSERT_TRUE(read);
        const auto& rows = read.value().rows;
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].note, "机房甲");
        EXPECT_EQ(rows[0].group, "北京/机房A");
        EXPECT_EQ(rows[0].password, "p1");
        EXPECT_EQ(rows[1].host, "127.0.0.2:3390");
        EXPECT_EQ(rows[1].user, "管理员");
        EXPECT_EQ(rows[2].origin, "Remote.db.conflict:3");
    }
    auto foreign =
        readRemoteDb(TextCipher::encipher("<config/>", ConfigStore::kKey), "x", nullptr, "");
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().code, ErrorCode::Format);
}

// What the window kept beside a changed file goes back into the list: the
// hosts edited there update theirs, the ones added there are added, and
// the passwords come along.
TEST(RemoteDbFormat, ACopyPlannedAgainstTheListUpdatesAndAddsPerHost) {
    HostList list;
    for (const auto& [note, address, user] :
         {std::tuple{"a", "127.0.0.1", "admin"}, std::tuple{"b", "127.0.0.2:3390", "管理员"}}) {
        int row = list.appendRow();
        list.setCellText(row, kColumnNote, gbk(note));
        list.setCellText(row, kColumnAddress, address);
        list.setCellText(row, kColumnUser, gbk(user));
        list.setCellText(row, kColumnPassword, "old");
    }
    auto read = readRemoteDb(storedFile(false), "Remote.db.conflict", nullptr, "");
    ASSERT_TRUE(read);
    ImportPlan plan = planImport(std::move(read.value().rows), list, true);
    ASSERT_EQ(plan.rows.size(), 3u);
    EXPECT_EQ(plan.rows[0].outcome, PlanOutcome::Updated);
    EXPECT_EQ(plan.rows[0].host.cells[kColumnGroup], gbk("北京/机房A"));
    EXPECT_EQ(plan.rows[1].outcome, PlanOutcome::Updated);
    EXPECT_EQ(plan.rows[1].host.cells[kColumnPassword], "p2");
    EXPECT_EQ(plan.rows[2].outcome, PlanOutcome::Added);
}

}  // namespace
}  // namespace korvan
