#include "core/store/config_store.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/paths.h"
#include "core/store/remote_db_document.h"
#include "core/store/text_cipher.h"

namespace korvan {
namespace {

// How often a save looks again whether another writer has let the lock go.
constexpr std::chrono::milliseconds kLockPoll{50};

// The first byte of a sealed envelope; no legacy file starts with it.
constexpr char kSealedFirstByte = static_cast<char>(0x89);

// The pieces of an unprotected file: enciphered on their way to the file.
class Enciphering final : public RemoteDbDocument::PieceSink {
public:
    explicit Enciphering(LimitedSink& sink) : to(sink) {}
    void put(std::string_view piece) override { to.write(encipherer.next(piece)); }
    bool full() const override { return to.full(); }

private:
    LimitedSink& to;
    TextCipher::Encipherer encipherer{ConfigStore::kKey};
};

// The pieces of a protected file's document, gathered to be sealed whole,
// as long as they stay within `most` bytes.
class Gathering final : public RemoteDbDocument::PieceSink {
public:
    Gathering(SecretString& into, unsigned long long mostBytes) : plain(into), most(mostBytes) {}
    void put(std::string_view piece) override {
        if (over || piece.size() > most - plain.size()) {
            over = true;
            return;
        }
        plain.append(piece);
    }
    bool full() const override { return over; }

private:
    SecretString& plain;
    unsigned long long most;
    bool over = false;
};

// A load's report of what a document applied.
LoadReport reportOf(const DocumentApplied& applied) {
    LoadReport report;
    report.documentRead = applied.documentRead;
    report.firstRow = applied.firstRow;
    report.rowsAppended = applied.rowsAppended;
    report.detached = applied.detached;
    return report;
}

}  // namespace

ConfigStore::ConfigStore(Files& filesPort, std::filesystem::path path, StoreLimits storeLimits)
    : files(filesPort), file(std::move(path)), limits(storeLimits) {}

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

LoadReport ConfigStore::load(SessionSettings& settings, HostList& hosts, const KeyRequest& keyFor) {
    // Deciphered and read as it comes from the file, so that neither the
    // cipher text nor the document is ever held whole: only the rows are.
    struct Reading final : ByteSink {
        void expect(unsigned long long bytes) override {
            // Three characters a byte in a stored file.
            if (!started) document.expectSize(static_cast<size_t>(bytes / 3));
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
            document.feed(plain);
        }
        void finish() {
            if (gathering) return;
            plain.clear();
            decipherer.finish(plain);
            document.feed(plain);
            document.end();
        }
        ContentHasher hasher;
        TextCipher::Decipherer decipherer{kKey};
        RemoteDbDocument::PieceReader document;
        std::string plain;
        bool started = false;
        bool emptyFile = true;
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
            known = ContentDigest{};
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
        report = reportOf(
            RemoteDbDocument::apply(TextCipher::decipher(reading.raw, kKey), settings, hosts));
    } else if (reading.document.inOrder()) {
        report = reportOf(reading.document.apply(settings, hosts));
    } else {
        // Not in our own order: read again, whole, and sorted.
        auto bytes = files.readAll(file);
        report = reportOf(RemoteDbDocument::apply(
            bytes ? TextCipher::decipher(bytes.value(), kKey) : std::string(), settings, hosts));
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
    auto opened = openEnvelope(raw, key.value());
    if (!opened) {
        report.sealError = opened.error();
        return report;
    }
    std::string& plain = opened.value();
    DocumentApplied applied = RemoteDbDocument::apply(plain, settings, hosts);
    wipe(plain);
    if (!applied.documentRead) {
        report.sealError = makeError(ErrorCode::Damaged, "the protected file holds no document");
        return report;
    }
    report.documentRead = true;
    report.firstRow = applied.firstRow;
    report.rowsAppended = applied.rowsAppended;
    report.detached = std::move(applied.detached);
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

Result<ContentDigest> ConfigStore::digestOnDisk() {
    struct Digesting final : ByteSink {
        void write(std::string_view piece) override { hasher.add(piece); }
        ContentHasher hasher;
    } digesting;
    auto read = files.readInPieces(file, digesting);
    if (!read) {
        if (read.error().code == ErrorCode::NotFound) return ContentDigest{};
        return read.error();
    }
    return digesting.hasher.digest();
}

Result<void> ConfigStore::write(const std::filesystem::path& target,
                                const SessionSettings& settings, const HostList& hosts,
                                const Sealing* sealWith, ContentDigest* written) {
    // A file the loader would reject, or read differently, must never
    // replace one it can read: the writing checks itself as it goes, and
    // stops as soon as it grows past what a load reads.
    if (!sealWith) {
        return files.replaceAtomicallyFrom(target, [&](ByteSink& sink) -> Result<void> {
            LimitedSink limited(sink, limits.mostBytes);
            Enciphering out(limited);
            auto made = RemoteDbDocument::writeChecked(settings, hosts, out, limits.mostBytes);
            if (made && written) *written = limited.digest();
            return made;
        });
    }
    // Sealed whole: the cipher's tag covers all of it. The same pieces are
    // checked on the way, and what was sealed is opened again and compared.
    const unsigned long long most = static_cast<unsigned long long>(limits.mostBytes);
    const unsigned long long overhead = sealWith->header.size() + kNonceSize + 16;
    SecretString plain;
    plain.reserve(RemoteDbDocument::sizeGuess(hosts));
    Gathering out(plain, most > overhead ? most - overhead : 0);
    if (auto made = RemoteDbDocument::writeChecked(settings, hosts, out, limits.mostBytes); !made)
        return made.error();
    auto sealed = sealWithHeader(sealWith->header, sealWith->key, plain);
    if (!sealed) return sealed.error();
    auto back = openEnvelope(sealed.value(), sealWith->key);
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
        if (limited.full()) return LimitedSink::overLimit(limits.mostBytes);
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
    ContentDigest digest;
    if (auto written = write(file, settings, hosts, sealWith, &digest); !written)
        return written.error();
    known = digest;
    return SaveOutcome::Saved;
}

}  // namespace korvan
