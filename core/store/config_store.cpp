#include "core/store/config_store.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/ascii.h"
#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/store/text_cipher.h"
#include "core/store/text_rules.h"

namespace korvan {
namespace {

// How often a save looks again whether another writer has let the lock go.
constexpr std::chrono::milliseconds kLockPoll{50};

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
enum class HostField { Address, User, Password, Note, Group };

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
        {kGroupPrefix, HostField::Group},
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

// The first byte of a sealed envelope; no legacy file starts with it.
constexpr char kSealedFirstByte = static_cast<char>(0x89);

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
    return ConfigStore::keepsHost(hosts.entry(row));
}

// A 64-bit digest of the bytes as they pass, and their number. Four lanes
// take eight bytes each per step, so that their multiplications overlap: a
// byte at a time, the digest cost more than reading and deciphering the
// file. Pieces may be cut anywhere; a step's bytes cut by the end of a piece
// wait for the next one, so the digest depends on the bytes alone. Not proof
// against a forger: it tells two versions of the file apart.
class Hasher {
public:
    void add(std::string_view piece) {
        size += piece.size();
        const char* p = piece.data();
        std::size_t n = piece.size();
        if (held > 0) {
            std::size_t take = std::min(n, kStep - held);
            std::memcpy(pending.data() + held, p, take);
            held += take;
            p += take;
            n -= take;
            if (held < kStep) return;
            mix(pending.data());
            held = 0;
        }
        for (; n >= kStep; p += kStep, n -= kStep) mix(p);
        std::memcpy(pending.data(), p, n);
        held = n;
    }
    ConfigStore::Digest digest() const {
        std::uint64_t hash = size * kPrime;
        for (std::uint64_t lane : lanes) hash = spread((hash ^ lane) * kPrime);
        for (std::size_t i = 0; i < held; ++i)
            hash = (hash ^ static_cast<unsigned char>(pending[i])) * kPrime;
        return {true, size, spread(hash)};
    }

private:
    static constexpr std::size_t kStep = 32;
    static constexpr std::uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    static std::uint64_t spread(std::uint64_t v) { return v ^ (v >> 31); }
    void mix(const char* step) {
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            std::uint64_t word;
            std::memcpy(&word, step + 8 * i, 8);
            lanes[i] = spread((lanes[i] ^ word) * kPrime);
        }
    }

    std::array<std::uint64_t, 4> lanes = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull,
                                          0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    std::array<char, kStep> pending{};
    std::size_t held = 0;
    unsigned long long size = 0;
};

// Hands the pieces on while they stay within `most` bytes in all. The
// piece that would pass it is not handed on, and full() tells the writer to
// stop: what it has written is dropped, and the old file stays.
class LimitedSink final : public ByteSink {
public:
    LimitedSink(ByteSink& sink, long long mostBytes)
        : to(sink), most(static_cast<unsigned long long>(mostBytes)) {}
    void write(std::string_view piece) override {
        if (over) return;
        if (piece.size() > most - total) {
            over = true;
            return;
        }
        total += piece.size();
        hasher.add(piece);
        to.write(piece);
    }
    bool full() const { return over; }
    ConfigStore::Digest digest() const { return hasher.digest(); }

private:
    ByteSink& to;
    unsigned long long most;
    unsigned long long total = 0;
    bool over = false;
    Hasher hasher;
};

std::string sizeText(long long bytes) {
    if (bytes % (1ll << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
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
        if (!cells[kColumnGroup].empty()) host(kGroupPrefix, n, cells[kColumnGroup]);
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
}

// Writes the document of these settings and hosts to `sink`, enciphered,
// in pieces of whole children, and reads each piece back before it is
// handed on. Framed by the root's tags, which it borrows from the pieces
// before and after it, a piece is a document of its own, and its children
// must read back as the ones just written: every element in its place with
// its text, less the blanks at the ends that the format never keeps.
// Between two children the reader holds nothing but its place inside the
// root, so the whole reads as its pieces do. A zero byte is refused too:
// the cipher text would end there for the reader. On a fault the pieces
// before it have been written, and Format tells the caller to drop them.
// The piece that would take the file past the sink's limit is not written
// either: the writing ends there, with TooLarge. Neither the document nor
// its cipher text (three times as large) is ever
// held whole.
//
// `out` takes each checked piece of the document (put) and says when it is
// full: enciphered for an unprotected file, gathered to be sealed whole for
// a protected one.
template <typename Out>
Result<void> writeChecked(const SessionSettings& settings, const HostList& hosts, Out& out,
                          long long mostBytes) {
    static constexpr size_t kPiece = 32 * 1024;
    ConfigDocumentWriter doc(rootName(), 2 * kPiece);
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
        ConfigDocument::ChildReader reader(framed);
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
    forEachStoredChild(settings, hosts, settings.hostCount,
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
    if (out.full())
        return makeError(ErrorCode::TooLarge,
                         "the file would be larger than " + sizeText(mostBytes) +
                             ", more than is ever read back; nothing was saved");
    if (!same)
        return makeError(
            ErrorCode::Format,
            "the hosts and settings would not read back as they are; nothing was saved");
    return {};
}

// The pieces of an unprotected file: enciphered on their way to the file.
class Enciphering {
public:
    explicit Enciphering(LimitedSink& sink) : to(sink) {}
    void put(std::string_view piece) { to.write(encipherer.next(piece)); }
    bool full() const { return to.full(); }

private:
    LimitedSink& to;
    TextCipher::Encipherer encipherer{ConfigStore::kKey};
};

// The pieces of a protected file's document, gathered to be sealed whole,
// as long as they stay within `most` bytes.
class Gathering {
public:
    Gathering(SecretString& into, unsigned long long mostBytes) : plain(into), most(mostBytes) {}
    void put(std::string_view piece) {
        if (over || piece.size() > most - plain.size()) {
            over = true;
            return;
        }
        plain.append(piece);
    }
    bool full() const { return over; }

private:
    SecretString& plain;
    unsigned long long most;
    bool over = false;
};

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
            // Unlike the four fields, a group is not carried over from the
            // host before: a host without one has no element at all.
            holder.cells[kColumnGroup].clear();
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

    // Reads a whole document as our own files have it (see take()). False,
    // part-way, when the document has another order.
    bool readInOrder(std::string_view text) {
        ConfigDocument::ChildReader reader(text);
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
        if (root != rootName()) return true;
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
    void finishReading(const ConfigDocument::ChildReader& reader) {
        documentIsOurs = reader.complete() && reader.rootName() == rootName();
    }

    // Reads the document in any order, then makes the rows from the hosts'
    // elements sorted by number; `settings` gives Count when the document
    // has none.
    void readAndSort(std::string_view text, const SessionSettings& settings) {
        std::vector<HostElement> hostElements;
        ConfigDocument::ChildReader reader(text);
        XmlNode child;
        while (reader.next(child)) {
            if (reader.rootName() != rootName()) continue;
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
    long long lastNumber = 0;
    bool documentIsOurs = false;
};

// Applies what was read: nothing at all unless the whole document is one
// of ours.
LoadReport applyReading(DocumentReading& reading, SessionSettings& settings, HostList& hosts) {
    LoadReport report;
    report.firstRow = hosts.rowCount();
    if (!reading.ours()) return report;
    report.documentRead = true;
    reading.applySettings(settings);
    std::vector<HostEntry> added = reading.takeRows();
    report.rowsAppended = static_cast<int>(added.size());
    hosts.appendRows(std::move(added));
    return report;
}

}  // namespace

ConfigStore::ConfigStore(Files& filesPort, std::filesystem::path path, StoreLimits storeLimits)
    : files(filesPort), file(std::move(path)), limits(storeLimits) {}

bool ConfigStore::keepsHost(const HostEntry& host) {
    return !trimBlanks(host.cells[kColumnAddress]).empty() && host.cells[kColumnUser] != " ";
}

std::filesystem::path ConfigStore::numberedCopy(std::string_view suffix, int number) const {
    auto copy = file;
    copy += std::string(suffix) + (number == 1 ? std::string() : std::to_string(number));
    return copy;
}

std::filesystem::path ConfigStore::conflictPath() const {
    if (!copyPath.empty()) return copyPath;
    for (int i = 1; i <= kMostCopies; ++i) {
        auto copy = numberedCopy(".conflict", i);
        if (!files.exists(copy)) return copy;
    }
    return {};
}

std::vector<std::filesystem::path> ConfigStore::conflictCopies() const {
    // Each name is looked at: a copy taken back and removed leaves a gap
    // that the next conflict fills, while later ones stay.
    std::vector<std::filesystem::path> found;
    for (int i = 1; i <= kMostCopies; ++i) {
        auto copy = numberedCopy(".conflict", i);
        if (files.exists(copy)) found.push_back(std::move(copy));
    }
    return found;
}

std::string ConfigStore::documentText(const SessionSettings& settings, const HostList& hosts) {
    ConfigDocumentWriter doc(rootName(), documentSizeGuess(hosts));
    const std::string count = std::to_string(hosts.rowCount());
    forEachStoredChild(settings, hosts, count, [&](std::string_view name, const std::string& text) {
        doc.child(name, text);
    });
    return doc.finish();
}

ConfigStore::Digest ConfigStore::contentDigest(const SessionSettings& settings,
                                               const HostList& hosts) {
    // Each child as its name, its text's length and its text, so that no
    // two different lists of children hash the same bytes.
    Hasher hasher;
    const std::string count = std::to_string(hosts.rowCount());
    forEachStoredChild(settings, hosts, count, [&](std::string_view name, const std::string& text) {
        const std::string length = std::to_string(text.size());
        hasher.add(name);
        hasher.add(std::string_view("\0", 1));
        hasher.add(length);
        hasher.add(std::string_view("\0", 1));
        hasher.add(text);
    });
    return hasher.digest();
}

LoadReport ConfigStore::applyDocument(std::string_view text, SessionSettings& settings,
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

LoadReport ConfigStore::load(SessionSettings& settings, HostList& hosts, const KeyRequest& keyFor) {
    // Deciphered and read as it comes from the file, so that neither the
    // cipher text nor the document is ever held whole: only the rows are.
    struct Reading final : ByteSink {
        void expect(unsigned long long bytes) override {
            // Three characters a byte in a stored file.
            if (!started) document = DocumentReading(static_cast<size_t>(bytes / 3));
        }
        void write(std::string_view piece) override {
            hasher.add(piece);
            // No legacy file starts with the envelope's first byte: such a
            // file is gathered whole, to be opened with its key.
            if (!started && !piece.empty() && piece.front() == kSealedFirstByte) gathering = true;
            started = started || !piece.empty();
            emptyFile = emptyFile && piece.empty();
            if (gathering) {
                raw.append(piece);
                return;
            }
            plain.clear();
            decipherer.next(piece, plain);
            take();
        }
        void finish() {
            if (gathering) return;
            plain.clear();
            decipherer.finish(plain);
            take();
            reader.end();
            take();
            if (inOrder) document.finishReading(reader);
        }
        void take() {
            if (!inOrder) return;  // to be read again, whole
            reader.feed(plain);
            while (inOrder && reader.next(child)) inOrder = document.take(reader.rootName(), child);
        }
        Hasher hasher;
        TextCipher::Decipherer decipherer{kKey};
        ConfigDocument::ChildReader reader;
        DocumentReading document{0};
        std::string plain;
        XmlNode child;
        bool started = false;
        bool emptyFile = true;
        bool inOrder = true;
        bool gathering = false;
        std::string raw;  // the whole file, when it may be sealed
    } reading;
    lockedSinceLoad = held != nullptr;
    auto read = files.readInPieces(file, reading);
    if (!read) {
        LoadReport report;
        report.firstRow = hosts.rowCount();
        // A file that exists but cannot be read must not be replaced blindly.
        const bool missing = read.error().code == ErrorCode::NotFound;
        damagedOnDisk = !missing;
        report.unreadable = !missing;
        if (missing) {
            known = Digest{};
        } else {
            known.reset();
        }
        return report;
    }
    known = reading.hasher.digest();
    reading.finish();
    LoadReport report;
    if (reading.gathering && isSealed(reading.raw)) {
        report = openSealed(reading.raw, keyFor, settings, hosts);
        report.fileFound = true;
        return report;
    }
    if (reading.gathering) {
        report = applyDocument(TextCipher::decipher(reading.raw, kKey), settings, hosts);
    } else if (reading.inOrder) {
        report = applyReading(reading.document, settings, hosts);
    } else {
        // Not in our own order: read again, whole, and sorted.
        auto bytes = files.readAll(file);
        report = applyDocument(bytes ? TextCipher::decipher(bytes.value(), kKey) : std::string(),
                               settings, hosts);
    }
    report.fileFound = true;
    damagedOnDisk = !report.documentRead && !reading.emptyFile;
    report.damaged = damagedOnDisk;
    // A link may have been pointed at anything (a copy of /etc/passwd): its
    // target is no damaged Remote.db of ours to keep aside and replace.
    foreignShut = damagedOnDisk && files.isLink(file);
    report.foreign = foreignShut;
    return report;
}

LoadReport ConfigStore::openSealed(std::string_view raw, const KeyRequest& keyFor,
                                   SessionSettings& settings, HostList& hosts) {
    LoadReport report;
    report.firstRow = hosts.rowCount();
    report.sealed = true;
    // Until it is open, nothing may replace the file: not a wrong
    // password's empty list, nor an unprotected copy of anything.
    sealedShut = true;
    auto header = sealedHeader(raw);
    if (!header) {
        report.sealError = header.error();
        return report;
    }
    if (!keyFor) {
        report.sealError = makeError(ErrorCode::WrongPassword, "the file is protected");
        return report;
    }
    auto key = keyFor(raw);
    if (!key) {
        report.sealError = key.error();
        return report;
    }
    auto opened = open(raw, key.value());
    if (!opened) {
        report.sealError = opened.error();
        return report;
    }
    std::string& plain = opened.value();
    LoadReport applied = applyDocument(plain, settings, hosts);
    wipe(plain);
    if (!applied.documentRead) {
        report.sealError = makeError(ErrorCode::Damaged, "the protected file holds no document");
        return report;
    }
    report.documentRead = true;
    report.firstRow = applied.firstRow;
    report.rowsAppended = applied.rowsAppended;
    sealing = Sealing{std::move(key.value()), std::move(header.value())};
    sealedShut = false;
    return report;
}

std::string ConfigStore::fileId() const {
    if (!sealing) return {};
    auto id = sealedFileId(sealing->header);
    return id ? id.value() : std::string();
}

bool ConfigStore::passwordOpens(std::string_view password) const {
    return sealing && unlockHeader(sealing->header, password).ok();
}

Result<SaveOutcome> ConfigStore::saveProtected(SessionSettings& settings, const HostList& hosts,
                                               std::string_view password, KdfParams params) {
    if (sealing) return makeError(ErrorCode::Invalid, "the file is protected already");
    if (password.empty())
        return makeError(ErrorCode::Invalid, "an empty password protects nothing");
    Sealing next;
    auto header = newSealedHeader(password, params, next.key);
    if (!header) return header.error();
    next.header = std::move(header.value());
    return saveSwitching(settings, hosts, std::move(next));
}

Result<SaveOutcome> ConfigStore::changePassword(SessionSettings& settings, const HostList& hosts,
                                                std::string_view password) {
    if (!sealing) return makeError(ErrorCode::Invalid, "the file is not protected");
    if (password.empty())
        return makeError(ErrorCode::Invalid, "an empty password protects nothing");
    // A new key and salt, not only a new slot: whoever kept an old copy of
    // the file and learnt the old password must not derive the key that
    // later saves are sealed under. The file's own work factor stays.
    auto params = sealedKdfParams(sealing->header);
    if (!params) return params.error();
    Sealing next;
    auto header = newSealedHeader(password, params.value(), next.key);
    if (!header) return header.error();
    next.header = std::move(header.value());
    return saveSwitching(settings, hosts, std::move(next));
}

Result<SaveOutcome> ConfigStore::saveUnprotected(SessionSettings& settings, const HostList& hosts) {
    if (!sealing) return makeError(ErrorCode::Invalid, "the file is not protected");
    return saveSwitching(settings, hosts, std::nullopt);
}

std::filesystem::path ConfigStore::damagedCopyPath() {
    // Never an earlier copy: Remote.db.bad, then Remote.db.bad2 ...
    for (int i = 1; i <= 1000; ++i) {
        auto copy = file;
        copy += i == 1 ? ".bad" : ".bad" + std::to_string(i);
        if (!files.exists(copy)) return copy;
    }
    return {};
}

Result<void> ConfigStore::keepDamagedCopy() {
    auto bytes = files.readAll(file);
    if (!bytes) {
        if (bytes.error().code == ErrorCode::NotFound) return {};
        return bytes.error();
    }
    auto copy = damagedCopyPath();
    if (copy.empty())
        return makeError(ErrorCode::Io, "no free name for a copy of the damaged file");
    return files.replaceAtomically(copy, bytes.value());
}

Result<void> ConfigStore::lock() {
    if (held) return {};
    auto taken = files.lockExclusive(file);
    if (!taken) return taken.error();
    held = std::move(taken.value());
    return {};
}

void ConfigStore::unlock() {
    held.reset();
    lockedSinceLoad = false;
}

Result<void> ConfigStore::lockWithin(int milliseconds) {
    // Polled rather than waited for, so that a holder that never lets go
    // (a hung writer, a script running `flock`) costs the window a few
    // seconds, not its life. The window is not kept painting meanwhile:
    // its events could start another save, or close it, under this one.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto taken = files.tryLockExclusive(file);
        if (!taken) return taken.error();
        if (taken.value()) {
            held = std::move(taken.value());
            return {};
        }
        const auto now = Clock::now();
        if (now >= deadline)
            return makeError(ErrorCode::Busy, "another program holds the lock of the file (for " +
                                                  std::to_string(milliseconds) +
                                                  " ms and more); nothing was saved");
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, kLockPoll));
    }
}

Result<SaveOutcome> ConfigStore::save(SessionSettings& settings, const HostList& hosts) {
    return saveUnderLock(settings, hosts, sealing ? &*sealing : nullptr);
}

Result<SaveOutcome> ConfigStore::saveUnderLock(SessionSettings& settings, const HostList& hosts,
                                               const Sealing* sealWith) {
    // Refused before the lock, which would make a file beside the target.
    if (foreignShut)
        return makeError(ErrorCode::Invalid, pathToUtf8(file) +
                                                 " is not a Remote.db that can be read (a link to "
                                                 "another kind of file); it is left as it is");
    // Another process may be saving the same file; its save and this one
    // must not interleave. A caller that locked before loading keeps its
    // lock; otherwise it is held for this save only.
    auto attempt = [&]() -> Result<SaveOutcome> {
        const bool lockedHere = !held;
        if (lockedHere) {
            if (auto locked = lockWithin(limits.lockWaitMs); !locked) return locked.error();
        }
        Result<SaveOutcome> result = saveLocked(settings, hosts, sealWith);
        if (lockedHere) unlock();
        return result;
    };
    Result<SaveOutcome> result = attempt();
    if (result || copyNeedsKeyFor.empty()) return result;
    // Asked without the lock: a user may take long over a password, and
    // every other writer of the file would wait meanwhile.
    std::string protectedFile = std::move(copyNeedsKeyFor);
    copyNeedsKeyFor.clear();
    if (!copyKeyFor) return result;
    auto key = copyKeyFor(protectedFile);
    if (!key) {
        return makeError(ErrorCode::WrongPassword,
                         "the file was protected by another program, and its password was not "
                         "given: the copy of the hosts would not be protected; nothing was saved");
    }
    offeredCopyKey = std::move(key.value());
    result = attempt();
    offeredCopyKey.reset();
    copyNeedsKeyFor.clear();
    return result;
}

Result<SaveOutcome> ConfigStore::saveSwitching(SessionSettings& settings, const HostList& hosts,
                                               std::optional<Sealing> next) {
    Result<SaveOutcome> result = saveUnderLock(settings, hosts, next ? &*next : nullptr);
    if (result) sealing = std::move(next);
    return result;
}

Result<void> ConfigStore::decideCopySealing(const Sealing* sealWith) {
    auto onDisk = files.readAll(file);
    if (!onDisk || !isSealed(onDisk.value())) {
        // Not protected (or gone): the copy is sealed as this store is.
        copySealing.emplace();
        return {};
    }
    const std::string& raw = onDisk.value();
    auto header = sealedHeader(raw);
    if (!header) return header.error();
    const FileKey* candidates[] = {sealWith ? &sealWith->key : nullptr,
                                   offeredCopyKey ? &*offeredCopyKey : nullptr};
    for (const FileKey* key : candidates) {
        if (!key || !keyOpens(raw, *key)) continue;
        auto kept = SecretBytes::allocate(kFileKeySize);
        if (!kept) return kept.error();
        std::memcpy(kept.value().data(), key->data(), kFileKeySize);
        copySealing.emplace(Sealing{std::move(kept.value()), std::move(header.value())});
        return {};
    }
    copyNeedsKeyFor = raw;
    return makeError(ErrorCode::WrongPassword,
                     "the file was protected by another program under a key this program does "
                     "not hold: the copy of the hosts would not be protected; nothing was saved");
}

Result<ConfigStore::Digest> ConfigStore::digestOnDisk() {
    struct Digesting final : ByteSink {
        void write(std::string_view piece) override { hasher.add(piece); }
        Hasher hasher;
    } digesting;
    auto read = files.readInPieces(file, digesting);
    if (!read) {
        if (read.error().code == ErrorCode::NotFound) return Digest{};
        return read.error();
    }
    return digesting.hasher.digest();
}

Result<void> ConfigStore::write(const std::filesystem::path& target,
                                const SessionSettings& settings, const HostList& hosts,
                                const Sealing* sealWith, Digest* written) {
    // A file the loader would reject, or read differently, must never
    // replace one it can read: the writing checks itself as it goes, and
    // stops as soon as it grows past what a load reads.
    if (!sealWith) {
        return files.replaceAtomicallyFrom(target, [&](ByteSink& sink) -> Result<void> {
            LimitedSink limited(sink, limits.mostBytes);
            Enciphering out(limited);
            auto made = writeChecked(settings, hosts, out, limits.mostBytes);
            if (made && written) *written = limited.digest();
            return made;
        });
    }
    // Sealed whole: the cipher's tag covers all of it. The same pieces are
    // checked on the way, and what was sealed is opened again and compared.
    const unsigned long long most = static_cast<unsigned long long>(limits.mostBytes);
    const unsigned long long overhead = sealWith->header.size() + kNonceSize + 16;
    SecretString plain;
    plain.reserve(documentSizeGuess(hosts));
    Gathering out(plain, most > overhead ? most - overhead : 0);
    if (auto made = writeChecked(settings, hosts, out, limits.mostBytes); !made)
        return made.error();
    auto sealed = sealWithHeader(sealWith->header, sealWith->key, plain);
    if (!sealed) return sealed.error();
    auto back = open(sealed.value(), sealWith->key);
    const bool same = back && std::string_view(back.value()) == std::string_view(plain);
    if (back) wipe(back.value());
    if (!same)
        return makeError(ErrorCode::Format,
                         "the protected file would not open as what was sealed; nothing was saved");
    return files.replaceAtomicallyFrom(target, [&](ByteSink& sink) -> Result<void> {
        static constexpr std::size_t kPiece = 64 * 1024;
        LimitedSink limited(sink, limits.mostBytes);
        std::string_view bytes = sealed.value();
        for (std::size_t at = 0; at < bytes.size() && !limited.full(); at += kPiece)
            limited.write(bytes.substr(at, kPiece));
        if (limited.full())
            return makeError(ErrorCode::TooLarge, "the file would be larger than " +
                                                      sizeText(limits.mostBytes) +
                                                      ", more than is ever read back; "
                                                      "nothing was saved");
        if (written) *written = limited.digest();
        return {};
    });
}

Result<SaveOutcome> ConfigStore::saveLocked(SessionSettings& settings, const HostList& hosts,
                                            const Sealing* sealWith) {
    if (sealedShut)
        return makeError(ErrorCode::Invalid,
                         "the protected file was not opened, so it is left as it is");
    settings.hostCount = std::to_string(hosts.rowCount());
    // Whoever changed the file since it was read here meant that change;
    // the window's list must not replace it unseen, nor be lost itself.
    if (!divertedToCopy && known && !lockedSinceLoad) {
        auto onDisk = digestOnDisk();
        if (!onDisk) {
            return makeError(onDisk.error().code,
                             "cannot tell whether the file was changed by another program: " +
                                 onDisk.error().detail);
        }
        if (!(onDisk.value() == *known)) divertedToCopy = true;
    }
    if (divertedToCopy) {
        // Looked at again while the file beside is not protected: it may
        // be protected by now.
        if (!copySealing || !*copySealing) {
            if (auto decided = decideCopySealing(sealWith); !decided) return decided.error();
        }
        if (copyPath.empty()) {
            copyPath = conflictPath();
            if (copyPath.empty())
                return makeError(ErrorCode::Io,
                                 "no free name for a copy of the hosts beside the file (" +
                                     std::to_string(kMostCopies) +
                                     " are there); nothing was saved");
        }
        const Sealing* copyWith = *copySealing ? &**copySealing : sealWith;
        if (auto written = write(copyPath, settings, hosts, copyWith, nullptr); !written)
            return written.error();
        return SaveOutcome::SavedBeside;
    }
    if (damagedOnDisk) {
        if (auto kept = keepDamagedCopy(); !kept) {
            return makeError(kept.error().code,
                             "the damaged file could not be kept aside: " + kept.error().detail);
        }
        damagedOnDisk = false;
    }
    Digest digest;
    if (auto written = write(file, settings, hosts, sealWith, &digest); !written)
        return written.error();
    known = digest;
    return SaveOutcome::Saved;
}

}  // namespace korvan
