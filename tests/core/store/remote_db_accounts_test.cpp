// Accounts in Remote.db, as this version and as older versions read it.
#include <gtest/gtest.h>

#include "core/base/gbk.h"
#include "core/store/config_document.h"
#include "core/store/remote_db_document.h"

namespace korvan {
namespace {

HostList threeHosts() {
    HostList hosts;
    std::vector<HostEntry> rows(3);
    for (int i = 0; i < 3; ++i) {
        auto& c = rows[static_cast<size_t>(i)].cells;
        c[kColumnNote] = "host" + std::to_string(i + 1);
        c[kColumnAddress] = "127.0.0." + std::to_string(i + 1);
        c[kColumnUser] = "own" + std::to_string(i + 1);
        c[kColumnPassword] = "pw" + std::to_string(i + 1);
    }
    hosts.appendRows(std::move(rows));
    return hosts;
}

// Rows 1 and 3 take a stored account, row 2 a command account.
HostList withAccounts() {
    HostList hosts = threeHosts();
    auto& accounts = hosts.accounts();
    EXPECT_EQ(accounts.add({gbk("域管理员"), "CORP\\admin", "Secret1", std::nullopt}),
              std::nullopt);
    EXPECT_EQ(accounts.add({"vault", "CORP\\svc", {}, AccountCommand{{"pass", "show", "rdp"}}}),
              std::nullopt);
    EXPECT_EQ(accounts.assign(gbk("域管理员"), std::vector<int>{0, 2}, hosts), std::nullopt);
    EXPECT_EQ(accounts.assign("vault", std::vector<int>{1}, hosts), std::nullopt);
    return hosts;
}

// How an older version reads a document: the settings and the four
// elements of each host by number; every other name passed over.
std::vector<std::array<std::string, 4>> readAsOlderVersions(std::string_view document) {
    std::vector<std::array<std::string, 4>> rows;
    ConfigDocumentReader reader(document);
    XmlNode child;
    const std::pair<std::string_view, int> prefixes[] = {
        {"server_txt", 0}, {"IP", 1}, {"username", 2}, {"password", 3}};
    while (reader.next(child)) {
        for (auto [prefix, field] : prefixes) {
            std::string_view name = child.name;
            if (!name.starts_with(prefix)) continue;
            const std::string digits(name.substr(prefix.size()));
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const size_t n = std::stoul(digits);
            if (rows.size() < n) rows.resize(n);
            rows[n - 1][static_cast<size_t>(field)] = child.text;
        }
    }
    return rows;
}

// An older version's save of what it read: the settings and the hosts'
// four elements, the account elements gone.
std::string savedByAnOlderVersion(std::string_view document) {
    SessionSettings settings;
    HostList plain;
    EXPECT_TRUE(RemoteDbDocument::apply(document, settings, plain).documentRead);
    for (int row = 0; row < plain.rowCount(); ++row) plain.setAccount(row, {});
    plain.accounts().replaceAll({});
    return RemoteDbDocument::text(settings, plain);
}

TEST(RemoteDbAccounts, OlderVersionsReadEveryRowWithItsAccountsCredentials) {
    const HostList hosts = withAccounts();
    const std::string document = RemoteDbDocument::text(SessionSettings{}, hosts);
    const auto rows = readAsOlderVersions(document);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][2], "CORP\\admin");
    EXPECT_EQ(rows[0][3], "Secret1");
    EXPECT_EQ(rows[2][3], "Secret1");
    EXPECT_EQ(rows[1][2], "CORP\\svc");
    EXPECT_EQ(rows[1][3], "pw2");  // a command account's rows keep their last password cell

    // This version reads it back whole.
    SessionSettings settings;
    HostList loaded;
    const auto applied = RemoteDbDocument::apply(document, settings, loaded);
    ASSERT_TRUE(applied.documentRead);
    EXPECT_TRUE(applied.detached.empty());
    EXPECT_EQ(loaded.accounts().all(), hosts.accounts().all());
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(loaded.entry(row).account, hosts.entry(row).account) << row;
        EXPECT_EQ(loaded.entry(row).cells, hosts.entry(row).cells) << row;
    }
    EXPECT_EQ(RemoteDbDocument::text(settings, loaded), document);
    EXPECT_EQ(RemoteDbDocument::contentDigest(settings, loaded),
              RemoteDbDocument::contentDigest(SessionSettings{}, hosts));
}

TEST(RemoteDbAccounts, AFileSavedByAnOlderVersionLoadsAsPlainRows) {
    const std::string older =
        savedByAnOlderVersion(RemoteDbDocument::text(SessionSettings{}, withAccounts()));
    EXPECT_EQ(older.find("account"), std::string::npos);
    SessionSettings settings;
    HostList loaded;
    ASSERT_TRUE(RemoteDbDocument::apply(older, settings, loaded).documentRead);
    EXPECT_TRUE(loaded.accounts().empty());
    EXPECT_EQ(loaded.cellText(0, kColumnPassword), "Secret1");
    EXPECT_EQ(loaded.accountOf(0), "");
}

TEST(RemoteDbAccounts, ARowAnOlderVersionEditedIsDetachedNotOverwritten) {
    std::string document = RemoteDbDocument::text(SessionSettings{}, withAccounts());
    // An older version that keeps unknown elements changed row 3's password.
    const std::string from = "<password3>Secret1</password3>";
    const size_t at = document.find(from);
    ASSERT_NE(at, std::string::npos);
    document.replace(at, from.size(), "<password3>Changed</password3>");

    SessionSettings settings;
    HostList loaded;
    const auto applied = RemoteDbDocument::apply(document, settings, loaded);
    ASSERT_EQ(applied.detached.size(), 1u);
    EXPECT_EQ(applied.detached[0].account, gbk("域管理员"));
    EXPECT_EQ(applied.detached[0].rows, 1);
    EXPECT_EQ(loaded.accountOf(2), "");
    EXPECT_EQ(loaded.cellText(2, kColumnPassword), "Changed");
    EXPECT_EQ(loaded.accountOf(0), gbk("域管理员"));
    // Saved again, the detached row keeps its own password.
    EXPECT_EQ(readAsOlderVersions(RemoteDbDocument::text(settings, loaded))[2][3], "Changed");
}

TEST(RemoteDbAccounts, AListWithoutAccountsWritesNoAccountElement) {
    HostList hosts = threeHosts();
    const std::string before = RemoteDbDocument::text(SessionSettings{}, hosts);
    EXPECT_EQ(before.find("account"), std::string::npos);
    // An account that no row uses is still kept; removing it gives the
    // same bytes as before.
    ASSERT_EQ(hosts.accounts().add({"a", "u", "p", std::nullopt}), std::nullopt);
    EXPECT_NE(RemoteDbDocument::text(SessionSettings{}, hosts), before);
    ASSERT_EQ(hosts.accounts().remove("a", false, hosts), std::nullopt);
    EXPECT_EQ(RemoteDbDocument::text(SessionSettings{}, hosts), before);
}

}  // namespace
}  // namespace korvan
