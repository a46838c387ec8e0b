// The document reader behind Remote.db: any file loads without fault, and
// what it loads as survives a save and a second load unchanged (a save
// never writes what its own loader rejects or reads differently). The
// reader reads the same children from the text in pieces as from the whole,
// and the children of a document, written again, read back as they were.
// The input is tried both as the file on disk (enciphered) and as the
// document inside it, so that the mutations reach the reader either way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/ascii.h"
#include "core/store/config_document.h"
#include "core/store/config_store.h"
#include "core/store/remote_db_document.h"
#include "core/store/text_cipher.h"
#include "fakes/fake_files.h"

namespace {

using namespace korvan;

// A name the writer copies as it is (its escapes are not undone in names).
bool plainName(std::string_view name) { return xmlEscapeGbk(name) == name; }

void readsConsistently(std::string_view document) {
    // The children of a document, written again under its root, read back
    // with the same names and texts: what the save's own check relies on.
    ConfigDocumentReader reader(document);
    XmlNode child;
    std::vector<XmlNode> children;
    while (reader.next(child)) children.push_back(child);
    if (reader.complete() && plainName(reader.rootName())) {
        ConfigDocumentWriter writer(reader.rootName());
        std::vector<const XmlNode*> written;
        for (const auto& c : children) {
            if (!c.children.empty() || !plainName(c.name)) continue;
            writer.child(c.name, c.text);
            written.push_back(&c);
        }
        const std::string again = writer.finish();
        ConfigDocumentReader back(again);
        size_t n = 0;
        while (back.next(child)) {
            if (n >= written.size() || child.name != written[n]->name ||
                child.text != written[n]->text)
                std::abort();
            ++n;
        }
        if (!back.complete() || n != written.size() || back.rootName() != reader.rootName())
            std::abort();
    }

    // Fed in pieces, it reads the same children as from the whole text.
    const size_t piece = 1 + document.size() % 13;
    ConfigDocumentReader whole(document);
    ConfigDocumentReader pieces;
    XmlNode other;
    auto sameNext = [&] {
        if (!whole.next(child)) std::abort();
        if (child.name != other.name || child.text != other.text ||
            child.children.size() != other.children.size() || whole.rootName() != pieces.rootName())
            std::abort();
    };
    for (size_t at = 0; at < document.size(); at += piece) {
        pieces.feed(document.substr(at, piece));
        while (pieces.next(other)) sameNext();
    }
    pieces.end();
    while (pieces.next(other)) sameNext();
    if (whole.next(child) || whole.complete() != pieces.complete()) std::abort();
}

void roundTrip(std::string_view document) {
    readsConsistently(document);
    SessionSettings settings;
    settings.applyDefaults();
    HostList hosts;
    if (!RemoteDbDocument::apply(document, settings, hosts).documentRead) return;

    testing::FakeFiles files;
    const std::filesystem::path db = "/Remote.db";
    if (!ConfigStore(files, db).save(settings, hosts)) std::abort();

    SessionSettings settingsBack;
    settingsBack.applyDefaults();
    HostList back;
    if (!ConfigStore(files, db).load(settingsBack, back).documentRead) std::abort();
    for (const auto& f : storedFields())
        if (settingsBack.*(f.member) != settings.*(f.member)) std::abort();
    if (settingsBack.groupColumnWidth != settings.groupColumnWidth) std::abort();
    if (settingsBack.windowSize != settings.windowSize) std::abort();
    // Rows without an address are not stored; every other row comes back.
    int r = 0;
    for (int row = 0; row < hosts.rowCount(); ++row) {
        if (hosts.cellText(row, kColumnAddress).empty()) continue;
        if (r >= back.rowCount()) std::abort();
        for (int c : {kColumnNote, kColumnAddress, kColumnUser, kColumnPassword, kColumnGroup})
            if (back.cellText(r, c) != hosts.cellText(row, c)) std::abort();
        ++r;
    }
    if (r != back.rowCount()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // As load() reads the file: up to the first zero byte.
    bytes = bytes.substr(0, bytes.find('\0'));
    roundTrip(TextCipher::decipher(bytes, ConfigStore::kKey));
    roundTrip(bytes);
    return 0;
}
