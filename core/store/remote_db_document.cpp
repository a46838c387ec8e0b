#include "core/store/remote_db_document.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/ascii.h"
#include "core/base/gbk.h"
#include "core/store/account_elements.h"
#include "core/store/config_document.h"
#include "core/store/text_rules.h"

namespace korvan {
namespace {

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
// Written after a host's four only when it has a group: a file without
// groups stays byte for byte what it was, and readers that do not know the
// name pass it over.
constexpr std::string_view kGroupPrefix = "group";

// The group column's width, after the last host and only when set; a
// reader that does not know it ignores it as it ignores any other name.
const std::string& groupColumnElement() {
    static const std::string name = gbk("分组列宽");
    return name;
}

// The main window's outer size as "width,height" in pixels, after the
// group column's width and like it only when set.
const std::string& windowSizeElement() {
    static const std::string name = gbk("窗口大小");
    return name;
}

// Element names of the optional fields, as GBK, in optionalFields() order.
// Like the group column's, they follow the hosts only when set.
const std::vector<std::string>& optionalElements() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& f : optionalFields()) out.push_back(gbk(f.element));
        return out;
    }();
    return names;
}

// What a per-host element holds.
enum class HostField { Address, User, Password, Note, Group, Account };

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
        {kNotePrefix, HostField::Note},   {kAddressPrefix, HostField::Address},
        {kUserPrefix, HostField::User},   {kPasswordPrefix, HostField::Password},
        {kGroupPrefix, HostField::Group}, {kAccountRowPrefix, HostField::Account},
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

// About how long the document of these hosts is: the four host elements
// take about their texts plus 60 bytes.
size_t documentSizeGuess(const HostList& hosts) {
    size_t expected = 1024;
    for (int row = 0; row < hosts.rowCount(); ++row) {
        const auto& cells = hosts.entry(row).cells;
        expected += 64 + cells[kColumnNote].size() + cells[kColumnAddress].size() +
                    cells[kColumnUser].size() + cells[kColumnPassword].size();
    }
    return expected;
}

bool rowIsStored(const HostList& hosts, int row) {
    return RemoteDbDocument::keepsHost(hosts.entry(row));
}

// Every child of the stored document, in file order, handed to `child`
// as (name, text): the settings, "Count" as `count` (the caller's, so that
// a text handed out stays valid as long as the caller needs it), then the
// four elements of each stored host.
template <typename Child>
void forEachStoredChild(const SessionSettings& settings, const HostList& hosts,
                        const std::string& count, const AccountElements& accountChildren,
                        Child&& child) {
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
        const auto& entry = hosts.entry(row);
        const auto& cells = entry.cells;
        const std::string n = std::to_string(row + 1);
        // A row of an account holds the account's user name and stored
        // password in its own cells (the list keeps it so), which is all an
        // older reader sees.
        host(kNotePrefix, n, cells[kColumnNote]);
        host(kAddressPrefix, n, cells[kColumnAddress]);
        host(kUserPrefix, n, cells[kColumnUser]);
        host(kPasswordPrefix, n, cells[kColumnPassword]);
        if (!cells[kColumnGroup].empty()) host(kGroupPrefix, n, cells[kColumnGroup]);
        if (!entry.account.empty()) host(kAccountRowPrefix, n, entry.account);
    }
    if (!settings.groupColumnWidth.empty())
        child(std::string_view(groupColumnElement()), settings.groupColumnWidth);
    if (!settings.windowSize.empty())
        child(std::string_view(windowSizeElement()), settings.windowSize);
    const auto& optionalNames = optionalElements();
    auto optional = optionalFields();
    for (size_t i = 0; i < optional.size(); ++i)
        if (!(settings.*(optional[i].member)).empty())
            child(std::string_view(optionalNames[i]), settings.*(optional[i].member));
    for (const auto& [accountName, text] : accountChildren)
        child(std::string_view(accountName), text);
}

}  // namespace

const std::string& RemoteDbDocument::rootElement() {
    static const std::string name = gbk("主机参数");
    return name;
}

Result<void> RemoteDbDocument::writeChecked(const SessionSettings& settings, const HostList& hosts,
                                            PieceSink& out, long long mostBytes) {
    // Framed by the root's tags, which it borrows from the pieces before
    // and after it, a piece is a document of its own. Between two children
    // the reader holds nothing but its place inside the root, so the whole
    // reads as its pieces do. Neither the document nor its cipher text
    // (three times as large) is ever held whole.
    static constexpr size_t kPiece = 32 * 1024;
    ConfigDocumentWriter doc(RemoteDbDocument::rootElement(), 2 * kPiece);
    const std::string open = "<" + std::string(doc.rootTagName()) + ">";
    const std::string close = "</" + std::string(doc.rootTagName()) + ">";
    // What the piece's children must read back as: their names one after
    // the other, and where each one's ends beside its text.
    std::string names;
    std::vector<std::pair<size_t, std::string_view>> expected;
    std::string framed;
    XmlNode child;
    bool first = true;
    auto readsBack = [&](bool last) {
        const std::string_view piece = doc.written();
        if (piece.find('\0') != std::string_view::npos) return false;
        framed.assign(first ? std::string_view() : std::string_view(open));
        framed += piece;
        if (!last) framed += close;
        ConfigDocumentReader reader(framed);
        size_t n = 0;
        size_t nameStart = 0;
        while (reader.next(child)) {
            if (n >= expected.size()) return false;
            const auto [nameEnd, text] = expected[n++];
            if (std::string_view(names).substr(nameStart, nameEnd - nameStart) != child.name ||
                child.text != text)
                return false;
            nameStart = nameEnd;
        }
        return reader.complete() && reader.rootName() == doc.rootTagName() && n == expected.size();
    };
    bool same = true;
    auto handOn = [&](bool last) {
        if (!(same = readsBack(last))) return;
        out.put(doc.written());
        if (out.full()) {
            same = false;
            return;
        }
        doc.dropWritten();
        names.clear();
        expected.clear();
        first = false;
    };
    const AccountElements accountChildren = accountElements(hosts.accounts());
    forEachStoredChild(settings, hosts, settings.hostCount, accountChildren,
                       [&](std::string_view name, const std::string& text) {
                           if (!same) return;
                           doc.child(name, text);
                           names += name;
                           expected.emplace_back(names.size(), trimBlanks(text));
                           if (doc.written().size() >= kPiece) handOn(false);
                       });
    if (same) {
        doc.end();
        handOn(true);
    }
    if (out.full()) return LimitedSink::overLimit(mostBytes);
    if (!same)
        return makeError(
            ErrorCode::Format,
            "the hosts and settings would not read back as they are; nothing was saved");
    return {};
}

namespace {

// Makes the rows of hosts 1..Count from their elements, handed over by
// rising number. A missing element leaves its holder as the host before it
// had it; a number without an address element adds no row. Only the
// numbers that occur in the document can change anything, so a huge or
// damaged Count costs nothing. Within a number and field the first element
// counts, as a lookup by name would find it.
class RowBuilder {
public:
    explicit RowBuilder(long long hostCount) : count(hostCount) {}

    void reserve(size_t n) { rows.reserve(n); }

    void add(HostElement& e) {
        if (e.number > count) return;
        if (e.number != number) {
            endRow();
            number = e.number;
            taken = 0;
            // Unlike the four fields, a group and an account are not
            // carried over from the host before: a host without one has no
            // element at all.
            holder.cells[kColumnGroup].clear();
            holder.account.clear();
        }
        const unsigned bit = 1u << static_cast<unsigned>(e.field);
        if (taken & bit) return;  // a later element of the same name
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
            case HostField::Group:
                holder.cells[kColumnGroup] = std::move(e.text);
                break;
            case HostField::Account:
                holder.account = std::move(e.text);
                break;
        }
    }

    std::vector<HostEntry> finish() {
        endRow();
        return std::move(rows);
    }

private:
    void endRow() {
        if (hasAddress) rows.push_back(holder);
        hasAddress = false;
    }

    long long count;
    long long number = 0;
    unsigned taken = 0;  // one bit per field
    bool hasAddress = false;
    HostEntry holder;
    std::vector<HostEntry> rows;
};

// The settings and hosts a document holds. A path lookup finds the first
// child of a name; the settings are a dozen names, and the hosts' elements
// are taken by row number instead of being looked up one at a time.
class DocumentReading {
public:
    // `textSize`: about how long the document is, to make room for its rows.
    explicit DocumentReading(size_t textSize)
        : expectedSize(textSize), settingTexts(storedFields().size()) {}

    // A better guess of the length, before the first host.
    void expect(size_t textSize) { expectedSize = textSize; }

    // Reads a whole document as our own files have it (see take()). False,
    // part-way, when the document has another order.
    bool readInOrder(std::string_view text) {
        ConfigDocumentReader reader(text);
        XmlNode child;
        while (reader.next(child))
            if (!take(reader.rootName(), child)) return false;
        finishReading(reader);
        return true;
    }

    // Takes the next child of a document read as our own files have it:
    // the settings with Count first, then the hosts by rising number, each
    // becoming a row as it is read. False when the document has another
    // order: the reading is then of no further use.
    bool take(std::string_view root, XmlNode& child) {
        // Another program's children are not worth keeping.
        if (root != RemoteDbDocument::rootElement()) return true;
        auto host = hostElement(child);
        if (!host) {
            keepSetting(child);
            return true;
        }
        if (!rows) {
            const auto& count = settingTexts[countIndex()];
            if (!count) return false;
            rows.emplace(textToInteger(*count));
            // A row for every host, at most: a stored one takes more than
            // 80 bytes. Untouched room costs no memory.
            rows->reserve(std::min(static_cast<size_t>(std::max(textToInteger(*count), 0LL)),
                                   expectedSize / 80 + 1));
        }
        if (host->number < lastNumber) return false;
        lastNumber = host->number;
        rows->add(*host);
        return true;
    }

    // Once the reader has given its last child: whether the document is a
    // whole one of ours (another program's root is no more ours than a
    // damaged file).
    void finishReading(const ConfigDocumentReader& reader) {
        documentIsOurs = reader.complete() && reader.rootName() == RemoteDbDocument::rootElement();
    }

    // Reads the document in any order, then makes the rows from the hosts'
    // elements sorted by number; `settings` gives Count when the document
    // has none.
    void readAndSort(std::string_view text, const SessionSettings& settings) {
        std::vector<HostElement> hostElements;
        ConfigDocumentReader reader(text);
        XmlNode child;
        while (reader.next(child)) {
            if (reader.rootName() != RemoteDbDocument::rootElement()) continue;
            if (auto host = hostElement(child)) {
                hostElements.push_back(std::move(*host));
            } else {
                keepSetting(child);
            }
        }
        finishReading(reader);
        if (!documentIsOurs) return;
        const auto& count = settingTexts[countIndex()];
        rows.emplace(textToInteger(count ? *count : settings.hostCount));
        std::stable_sort(
            hostElements.begin(), hostElements.end(),
            [](const HostElement& a, const HostElement& b) { return a.number < b.number; });
        for (auto& e : hostElements) rows->add(e);
    }

    bool ours() const { return documentIsOurs; }

    void applySettings(SessionSettings& settings) {
        auto fields = storedFields();
        for (size_t i = 0; i < fields.size(); ++i)
            if (settingTexts[i]) settings.*(fields[i].member) = std::move(*settingTexts[i]);
        if (groupColumnText) settings.groupColumnWidth = std::move(*groupColumnText);
        if (windowSizeText) settings.windowSize = std::move(*windowSizeText);
        auto optional = optionalFields();
        for (size_t i = 0; i < optional.size(); ++i)
            if (optionalTexts[i]) settings.*(optional[i].member) = std::move(*optionalTexts[i]);
    }

    std::vector<HostEntry> takeRows() { return rows ? rows->finish() : std::vector<HostEntry>{}; }
    std::vector<Account> takeAccounts() { return accountElements.finish(); }

private:
    static size_t countIndex() {
        static const size_t index = [] {
            auto fields = storedFields();
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i].member == &SessionSettings::hostCount) return i;
            return fields.size();
        }();
        return index;
    }

    void keepSetting(XmlNode& child) {
        if (accountElements.take(child.name, child.text)) return;
        if (!groupColumnText && child.name == groupColumnElement()) {
            groupColumnText = std::move(child.text);
            return;
        }
        if (!windowSizeText && child.name == windowSizeElement()) {
            windowSizeText = std::move(child.text);
            return;
        }
        const auto& optional = optionalElements();
        for (size_t i = 0; i < optional.size(); ++i) {
            if (!optionalTexts[i] && child.name == optional[i]) {
                optionalTexts[i] = std::move(child.text);
                return;
            }
        }
        const auto& elements = fieldElements();
        for (size_t i = 0; i < elements.size(); ++i) {
            if (!settingTexts[i] && child.name == elements[i]) {
                settingTexts[i] = std::move(child.text);
                return;
            }
        }
    }

    size_t expectedSize;
    std::vector<std::optional<std::string>> settingTexts;
    std::optional<std::string> groupColumnText;
    std::optional<std::string> windowSizeText;
    std::vector<std::optional<std::string>> optionalTexts =
        std::vector<std::optional<std::string>>(optionalFields().size());
    std::optional<RowBuilder> rows;
    AccountElementReader accountElements;
    long long lastNumber = 0;
    bool documentIsOurs = false;
};

// Applies what was read: nothing at all unless the whole document is one
// of ours.
DocumentApplied applyReading(DocumentReading& reading, SessionSettings& settings, HostList& hosts) {
    DocumentApplied report;
    report.firstRow = hosts.rowCount();
    if (!reading.ours()) return report;
    report.documentRead = true;
    reading.applySettings(settings);
    std::vector<HostEntry> added = reading.takeRows();
    report.rowsAppended = static_cast<int>(added.size());
    hosts.appendRows(std::move(added));
    // Accounts of a name the list has already (a document appended to a
    // list) keep the list's.
    for (auto& account : reading.takeAccounts())
        if (!hosts.accounts().find(account.name)) hosts.accounts().adopt(std::move(account));
    report.detached = hosts.accounts().detachRowsEditedElsewhere(hosts);
    return report;
}

}  // namespace

bool RemoteDbDocument::keepsHost(const HostEntry& host) {
    return !trimBlanks(host.cells[kColumnAddress]).empty() && host.cells[kColumnUser] != " ";
}

std::size_t RemoteDbDocument::sizeGuess(const HostList& hosts) { return documentSizeGuess(hosts); }

std::string RemoteDbDocument::text(const SessionSettings& settings, const HostList& hosts) {
    ConfigDocumentWriter doc(RemoteDbDocument::rootElement(), documentSizeGuess(hosts));
    const std::string count = std::to_string(hosts.rowCount());
    const AccountElements accountChildren = accountElements(hosts.accounts());
    forEachStoredChild(
        settings, hosts, count, accountChildren,
        [&](std::string_view name, const std::string& text) { doc.child(name, text); });
    return doc.finish();
}

ContentDigest RemoteDbDocument::contentDigest(const SessionSettings& settings,
                                              const HostList& hosts) {
    // Each child as its name, its text's length and its text, so that no
    // two different lists of children hash the same bytes.
    ContentHasher hasher;
    const std::string count = std::to_string(hosts.rowCount());
    const AccountElements accountChildren = accountElements(hosts.accounts());
    forEachStoredChild(settings, hosts, count, accountChildren,
                       [&](std::string_view name, const std::string& text) {
                           const std::string length = std::to_string(text.size());
                           hasher.add(name);
                           hasher.add(std::string_view("\0", 1));
                           hasher.add(length);
                           hasher.add(std::string_view("\0", 1));
                           hasher.add(text);
                       });
    return hasher.digest();
}

DocumentApplied RemoteDbDocument::apply(std::string_view text, SessionSettings& settings,
                                        HostList& hosts) {
    // Our own files are read once, their hosts becoming rows as they come;
    // any other order is read a second time, the hosts' elements sorted
    // first.
    DocumentReading reading(text.size());
    if (!reading.readInOrder(text)) {
        reading = DocumentReading(text.size());
        reading.readAndSort(text, settings);
    }
    return applyReading(reading, settings, hosts);
}

class RemoteDbDocument::PieceReader::State {
public:
    ConfigDocumentReader reader;
    DocumentReading document{0};
    XmlNode child;
    bool inOrder = true;

    void take() {
        while (inOrder && reader.next(child)) inOrder = document.take(reader.rootName(), child);
    }
};

RemoteDbDocument::PieceReader::PieceReader() : state(std::make_unique<State>()) {}

RemoteDbDocument::PieceReader::~PieceReader() = default;

void RemoteDbDocument::PieceReader::expectSize(std::size_t documentBytes) {
    state->document.expect(documentBytes);
}

void RemoteDbDocument::PieceReader::feed(std::string_view piece) {
    if (!state->inOrder) return;  // to be read again, whole
    state->reader.feed(piece);
    state->take();
}

void RemoteDbDocument::PieceReader::end() {
    if (!state->inOrder) return;
    state->reader.end();
    state->take();
    if (state->inOrder) state->document.finishReading(state->reader);
}

bool RemoteDbDocument::PieceReader::inOrder() const { return state->inOrder; }

DocumentApplied RemoteDbDocument::PieceReader::apply(SessionSettings& settings, HostList& hosts) {
    return applyReading(state->document, settings, hosts);
}

}  // namespace korvan
