#include "core/store/config_store.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/gbk.h"
#include "core/store/text_cipher.h"
#include "core/store/text_rules.h"

namespace korvan {
namespace {

const std::string& rootName() {
    static const std::string name = gbk("主机参数");
    return name;
}

// Element names of the stored fields, in file order, as GBK.
const std::vector<std::string>& fieldElements() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& f : storedFields()) out.push_back(gbk(f.element));
        return out;
    }();
    return names;
}

// Per-host elements; the number of the row (from 1) follows the prefix.
constexpr std::string_view kNotePrefix = "server_txt";
constexpr std::string_view kAddressPrefix = "IP";
constexpr std::string_view kUserPrefix = "username";
constexpr std::string_view kPasswordPrefix = "password";

// What a per-host element holds.
enum class HostField { Address, User, Password, Note };

struct HostElement {
    long long number;  // the row number, from 1
    HostField field;
    std::string text;
};

// The row number and field of a per-host element name, written as the
// writer writes numbers (no sign, no leading zero); nullopt for any other
// name.
std::optional<HostElement> hostElement(XmlNode& node) {
    static constexpr std::pair<std::string_view, HostField> kPrefixes[] = {
        {kNotePrefix, HostField::Note},
        {kAddressPrefix, HostField::Address},
        {kUserPrefix, HostField::User},
        {kPasswordPrefix, HostField::Password},
    };
    std::string_view name = node.name;
    for (auto [prefix, field] : kPrefixes) {
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        std::string_view digits = name.substr(prefix.size());
        if (digits.front() == '0') return std::nullopt;
        long long n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec == std::errc() && end == digits.data() + digits.size() && n > 0)
            return HostElement{n, field, std::move(node.text)};
    }
    return std::nullopt;
}

std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool rowIsStored(const HostList& hosts, int row) {
    return !hosts.cellText(row, kColumnAddress).empty() && hosts.cellText(row, kColumnUser) != " ";
}

// Every child of the stored document, in file order, handed to `child`
// as (name, text): the settings, "Count" as `count` (the caller's, so that
// a text handed out stays valid as long as the caller needs it), then the
// four elements of each stored host.
template <typename Child>
void forEachStoredChild(const SessionSettings& settings, const HostList& hosts,
                        const std::string& count, Child&& child) {
    const auto& elements = fieldElements();
    auto fields = storedFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        // "Count" is always the number of rows the list has now.
        const bool isCount = fields[i].member == &SessionSettings::hostCount;
        child(std::string_view(elements[i]), isCount ? count : settings.*(fields[i].member));
    }
    std::string name;
    auto host = [&](std::string_view prefix, const std::string& n, const std::string& text) {
        name.assign(prefix);
        name += n;
        child(std::string_view(name), text);
    };
    for (int row = 0; row < hosts.rowCount(); ++row) {
        if (!rowIsStored(hosts, row)) continue;
        const auto& cells = hosts.entry(row).cells;
        const std::string n = std::to_string(row + 1);
        host(kNotePrefix, n, cells[kColumnNote]);
        host(kAddressPrefix, n, cells[kColumnAddress]);
        host(kUserPrefix, n, cells[kColumnUser]);
        host(kPasswordPrefix, n, cells[kColumnPassword]);
    }
}

// Whether `cipher` loads back as the document of these settings and hosts:
// every element in its place with its text, less the blanks at the ends
// that the format never keeps. Read as a stream, without a second tree.
bool readsBackAs(std::string_view cipher, std::string_view text, const SessionSettings& settings,
                 const HostList& hosts) {
    if (TextCipher::decipher(cipher, ConfigStore::kKey) != text) return false;
    const std::string count = std::to_string(hosts.rowCount());
    std::vector<std::pair<std::string, std::string_view>> expected;
    forEachStoredChild(settings, hosts, count,
                       [&](std::string_view name, const std::string& value) {
                           expected.emplace_back(std::string(name), trimmed(value));
                       });
    size_t next = 0;
    bool same = true;
    bool read = ConfigDocument::readChildren(text, [&](std::string_view root, XmlNode&& child) {
        if (root != rootName() || next >= expected.size() || child.name != expected[next].first ||
            child.text != expected[next].second)
            same = false;
        ++next;
    });
    return read && same && next == expected.size();
}

}  // namespace

ConfigStore::ConfigStore(Files& filesPort, std::filesystem::path path)
    : files(filesPort), file(std::move(path)) {}

std::string ConfigStore::documentText(const SessionSettings& settings, const HostList& hosts) {
    // The four host elements take about their texts plus 60 bytes.
    size_t expected = 1024;
    for (int row = 0; row < hosts.rowCount(); ++row) {
        const auto& cells = hosts.entry(row).cells;
        expected += 64 + cells[kColumnNote].size() + cells[kColumnAddress].size() +
                    cells[kColumnUser].size() + cells[kColumnPassword].size();
    }
    ConfigDocumentWriter doc(rootName(), expected);
    const std::string count = std::to_string(hosts.rowCount());
    forEachStoredChild(settings, hosts, count, [&](std::string_view name, const std::string& text) {
        doc.child(name, text);
    });
    return doc.finish();
}

LoadReport ConfigStore::applyDocument(std::string_view text, SessionSettings& settings,
                                      HostList& hosts) {
    LoadReport report;
    report.firstRow = hosts.rowCount();
    // A path lookup finds the first child of a name. The settings are a
    // dozen names; the hosts' elements are sorted by row number instead of
    // being looked up by name one at a time. Nothing is applied before the
    // whole document has been read.
    const auto& elements = fieldElements();
    auto fields = storedFields();
    std::vector<std::optional<std::string>> settingTexts(fields.size());
    // Room for the elements a stored list of this size holds (about 30
    // bytes each), so that a large list is not moved again and again while
    // it is read; untouched room costs no memory.
    std::vector<HostElement> hostElements;
    hostElements.reserve(text.size() / 24);
    size_t addresses = 0;
    bool rightRoot = false;
    auto visit = [&](std::string_view root, XmlNode&& child) {
        rightRoot = root == rootName();
        if (!rightRoot) return;  // every path lookup fails
        if (auto host = hostElement(child)) {
            if (host->field == HostField::Address) ++addresses;
            hostElements.push_back(std::move(*host));
            return;
        }
        for (size_t i = 0; i < elements.size(); ++i) {
            if (!settingTexts[i] && child.name == elements[i]) {
                settingTexts[i] = std::move(child.text);
                break;
            }
        }
    };
    if (!ConfigDocument::readChildren(text, visit)) return report;
    // A document of another program is no more ours than a damaged file.
    if (!rightRoot) return report;
    report.documentRead = true;
    for (size_t i = 0; i < fields.size(); ++i)
        if (settingTexts[i]) settings.*(fields[i].member) = std::move(*settingTexts[i]);

    // Hosts 1..Count. A missing element leaves its holder as the host before
    // it had it; a number without an address element adds no row. Only the
    // numbers that occur in the document can change anything, so a huge or
    // damaged Count costs nothing. Within a number and field the first
    // element in the document counts, as a lookup by name would find it.
    const long long count = textToInteger(settings.hostCount);
    auto byNumber = [](const HostElement& a, const HostElement& b) { return a.number < b.number; };
    if (!std::is_sorted(hostElements.begin(), hostElements.end(), byNumber))
        std::stable_sort(hostElements.begin(), hostElements.end(), byNumber);
    std::vector<HostEntry> added;
    // A row for each number up to Count with an address, at most.
    added.reserve(static_cast<size_t>(std::clamp(count, 0LL, static_cast<long long>(addresses))));
    HostEntry holder;
    for (size_t k = 0; k < hostElements.size();) {
        const long long number = hostElements[k].number;
        if (number > count) break;
        bool hasAddress = false;
        unsigned taken = 0;  // one bit per field
        for (; k < hostElements.size() && hostElements[k].number == number; ++k) {
            HostElement& e = hostElements[k];
            const unsigned bit = 1u << static_cast<unsigned>(e.field);
            if (taken & bit) continue;  // a later element of the same name
            taken |= bit;
            switch (e.field) {
                case HostField::Address:
                    holder.cells[kColumnAddress] = std::move(e.text);
                    hasAddress = true;
                    break;
                case HostField::User:
                    holder.cells[kColumnUser] = std::move(e.text);
                    break;
                case HostField::Password:
                    holder.cells[kColumnPassword] = std::move(e.text);
                    break;
                case HostField::Note:
                    holder.cells[kColumnNote] = std::move(e.text);
                    break;
            }
        }
        if (hasAddress) added.push_back(holder);
    }
    report.rowsAppended = static_cast<int>(added.size());
    hosts.appendRows(std::move(added));
    return report;
}

LoadReport ConfigStore::load(SessionSettings& settings, HostList& hosts) {
    auto bytes = files.readAll(file);
    if (!bytes) {
        LoadReport report;
        report.firstRow = hosts.rowCount();
        // A file that exists but cannot be read must not be replaced blindly.
        damagedOnDisk = bytes.error().code != ErrorCode::NotFound;
        return report;
    }
    std::string_view text = bytes.value();
    text = text.substr(0, text.find('\0'));
    LoadReport report = applyDocument(TextCipher::decipher(text, kKey), settings, hosts);
    report.fileFound = true;
    damagedOnDisk = !report.documentRead && !bytes.value().empty();
    return report;
}

Result<void> ConfigStore::keepDamagedCopy() {
    auto bytes = files.readAll(file);
    if (!bytes) {
        if (bytes.error().code == ErrorCode::NotFound) return {};
        return bytes.error();
    }
    // Never overwrite an earlier copy: Remote.db.bad, then Remote.db.bad2 ...
    for (int i = 1; i <= 1000; ++i) {
        auto copy = file;
        copy += i == 1 ? ".bad" : ".bad" + std::to_string(i);
        if (files.exists(copy)) continue;
        return files.replaceAtomically(copy, bytes.value());
    }
    return makeError(ErrorCode::Io, "no free name for a copy of the damaged file");
}

Result<void> ConfigStore::lock() {
    if (held) return {};
    auto taken = files.lockExclusive(file);
    if (!taken) return taken.error();
    held = std::move(taken.value());
    return {};
}

void ConfigStore::unlock() { held.reset(); }

Result<void> ConfigStore::save(SessionSettings& settings, const HostList& hosts) {
    // Another process may be saving the same file; its save and this one
    // must not interleave. A caller that locked before loading keeps its
    // lock; otherwise it is held for this save only.
    const bool lockedHere = !held;
    if (auto locked = lock(); !locked) return locked.error();
    Result<void> result = saveLocked(settings, hosts);
    if (lockedHere) unlock();
    return result;
}

Result<void> ConfigStore::saveLocked(SessionSettings& settings, const HostList& hosts) {
    settings.hostCount = std::to_string(hosts.rowCount());
    const std::string text = documentText(settings, hosts);
    const std::string cipher = TextCipher::encipher(text, kKey);
    // A file the loader would reject, or read differently, must never
    // replace one it can read.
    if (!readsBackAs(cipher, text, settings, hosts))
        return makeError(
            ErrorCode::Format,
            "the hosts and settings would not read back as they are; nothing was saved");
    if (damagedOnDisk) {
        if (auto kept = keepDamagedCopy(); !kept) {
            return makeError(kept.error().code,
                             "the damaged file could not be kept aside: " + kept.error().detail);
        }
        damagedOnDisk = false;
    }
    return files.replaceAtomically(file, cipher);
}

}  // namespace korvan
