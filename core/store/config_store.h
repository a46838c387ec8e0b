#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/ports/files.h"
#include "core/store/content_digest.h"
#include "core/store/host_list.h"
#include "core/store/sealed_envelope.h"
#include "core/store/session_settings.h"

namespace korvan {

// What a load found, so that the caller can colour the new rows and a
// script can tell a missing file from a damaged one.
struct LoadReport {
    bool fileFound = false;     // the file existed and could be read
    bool documentRead = false;  // its contents were a readable document of ours
    // The file is there but is no document of ours: the next save copies
    // it aside first (damagedCopyPath()).
    bool damaged = false;
    // The file is there but could not be read at all (no permission, not
    // a regular file, too large): saves refuse to replace it.
    bool unreadable = false;
    int firstRow = 0;  // index of the first appended row
    int rowsAppended = 0;
    // Rows an older version changed since they took their account's
    // credentials: they keep their own values and lost the reference. The
    // window says so once.
    std::vector<DetachedRows> detached;
    // The file is a symbolic link to something that is no document of
    // ours (damaged is set too): it is another file the link was pointed
    // at, not a Remote.db to keep aside and replace. No save of this store
    // ever writes it, nor takes a lock beside it.
    bool foreign = false;
    // The file is protected (a sealed envelope).
    bool sealed = false;
    // Why a protected file was not opened: WrongPassword (also when no key
    // was given or the asking was cancelled), Damaged or OverLimit (a
    // changed or hostile file), UnknownVersion (a later format). Nothing
    // was applied, and no save of this store will ever write the file.
    std::optional<Error> sealError;
};

// How a save ended when it wrote something.
enum class SaveOutcome {
    Saved,        // the file holds the hosts and settings
    SavedBeside,  // another writer changed the file since it was loaded or
                  // last saved: it was left as it is, and the hosts and
                  // settings went to conflictPath() instead
};

// What a save may cost at most.
struct StoreLimits {
    // The largest file a save writes: the most a load reads, so that no
    // save makes a file that nothing reads again.
    long long mostBytes = Files::kMostBytes;
    // How long a save waits for another writer's lock before it gives up
    // with Busy: a save on the GUI thread must not hang the window.
    int lockWaitMs = 3000;
};

// Remote.db: the settings and hosts as an XML document (RemoteDbDocument),
// enciphered with TextCipher under a fixed key and written as
// comma-separated hex; or, once the user protected it, the same document in
// a sealed envelope under a file key that the user's password unlocks. The
// store decides how a save goes: the lock, the copy beside a file another
// writer changed, the copy of a damaged file, sealing.
// GUI thread (or a single-threaded tool).
class ConfigStore {
public:
    static constexpr std::string_view kKey = "QuorTil84362";

    // How a load gets the file key of a protected file. Given the whole
    // file, it returns a key that opens it (the caller's own way: a prompt,
    // a key kept on the computer, a file descriptor), or the error that
    // stops the load: WrongPassword when the password was wrong or not
    // given, or the envelope's own error about the header. A key that does
    // not open the payload is taken as a damaged file.
    using KeyRequest = std::function<Result<FileKey>(std::string_view sealed)>;

    ConfigStore(Files& files, std::filesystem::path path, StoreLimits limits = {});

    // Overrides the settings the file holds and appends one row per stored
    // host (status left empty). A missing or damaged file changes nothing;
    // a damaged one is kept aside before the next save replaces it. The
    // file is deciphered and read as it comes, a piece at a time.
    //
    // A protected file is opened with the key `keyFor` gives; without
    // `keyFor`, or when it fails, or when the file does not open, nothing
    // is applied, the report says why (sealError), and every later save of
    // this store is refused (Invalid), so that the file stays as it is.
    // Once opened, the store keeps the key and the header, and every save
    // writes the file protected again under them.
    LoadReport load(SessionSettings& settings, HostList& hosts, const KeyRequest& keyFor = {});

    // Writes the settings and hosts; sets settings.hostCount. Rows that
    // RemoteDbDocument::keepsHost() refuses are left out (their number
    // stays a gap). Crash-safe: on failure the old file is untouched, and
    // so it is when the file would grow past limits.mostBytes (TooLarge,
    // found out while writing: the writing stops there). The
    // document is read back (in memory) as it is written: when it would not
    // load as what was meant to be written (less the blanks at the ends of
    // a text, which the format drops), or holds a zero byte (where the
    // cipher text would end for the reader), Format and the file stays as
    // it was. Written a piece at a time, enciphered on the way: neither the
    // document nor the cipher text is held whole. Takes the file's lock for
    // the save unless lock() holds it already; another holder is waited
    // for limits.lockWaitMs at most (Busy after that, nothing written).
    //
    // Another writer's change is never overwritten: when the file's bytes
    // are no longer those this store loaded or last saved (or a file that
    // was not there at the load is there now), it is left as it is and the
    // hosts and settings go to conflictPath() instead, crash-safe like the
    // file; SavedBeside says so. Every later save of this store goes there
    // too, without looking again. A store that holds the lock since before
    // its load needs no such look, and one that has neither loaded nor
    // saved has nothing to compare with.
    //
    // A protected store writes the same document sealed under its file key
    // and header with a fresh nonce (no key derivation), crash-safe the
    // same way; what was sealed is opened again and compared before the
    // file is replaced. The plaintext is held whole for this and wiped
    // before it is freed.
    //
    // The copy beside a changed file never replaces an earlier one (see
    // conflictPath()), and it is never less protected than the file it
    // stands beside: when that file is protected now, the copy is sealed
    // under its header and key, which this store's own key gives when it
    // opens the file, or else setCopyKeyRequest()'s request, asked once
    // the lock is let go. Without such a key (no request, cancelled, a
    // wrong password) nothing is written and the error is WrongPassword.
    Result<SaveOutcome> save(SessionSettings& settings, const HostList& hosts);

    // How a save gets the key of a file that another writer protected
    // since the load, to seal the copy of this store's hosts beside it.
    // Given that file whole, as KeyRequest.
    void setCopyKeyRequest(KeyRequest request) { copyKeyFor = std::move(request); }

    // Whether the load found a link to a file that is not ours, which no
    // save writes (LoadReport::foreign).
    bool refusesForeignFile() const { return foreignShut; }
    // Whether saves write the file protected.
    bool isProtected() const { return sealing.has_value(); }
    // The protected file's id for a key kept on this computer
    // (sealedFileId()); empty when not protected.
    std::string fileId() const;
    // The key saves seal under; nullptr when not protected.
    const FileKey* fileKey() const { return sealing ? &sealing->key : nullptr; }
    // Whether `password` opens the protected file (one key derivation).
    // False when not protected.
    bool passwordOpens(std::string_view password) const;

    // Saves the file protected by `password` under a new file key and salt
    // (one key derivation with `params`). The store stays as it was unless
    // the save succeeds (Saved or SavedBeside). Invalid when already
    // protected or the password is empty.
    Result<SaveOutcome> saveProtected(SessionSettings& settings, const HostList& hosts,
                                      std::string_view password,
                                      KdfParams params = kDefaultKdfParams);
    // Saves the file protected by `password` instead of the password it had,
    // under a new file key and salt (so a new fileId) with the file's own
    // key-derivation parameters (one key derivation): an old copy of the
    // file and its old password open nothing saved afterwards. The store
    // stays as it was unless the save succeeds. Invalid when not protected
    // or the password is empty.
    Result<SaveOutcome> changePassword(SessionSettings& settings, const HostList& hosts,
                                       std::string_view password);
    // Saves the file in the unprotected format and forgets the key: the only
    // way a protected file is replaced by an unprotected one. The store
    // stays protected unless the save succeeds. Invalid when not protected.
    Result<SaveOutcome> saveUnprotected(SessionSettings& settings, const HostList& hosts);

    // Takes the lock that every writer of this file holds while it saves
    // (waiting for it as long as it takes), and keeps it until unlock() or
    // the end of the store: a caller that loads, changes and saves takes it
    // before the load, so that no other writer's save falls in between and
    // is lost.
    Result<void> lock();
    void unlock();

    const std::filesystem::path& path() const { return file; }
    // Where the hosts go when the file was changed by another writer: the
    // copy this store writes since it found the change, else the name the
    // next such copy takes. Never an earlier copy, which holds the hosts
    // of another run: Remote.db.conflict, or .conflict2, .conflict3, ...
    // when those are taken. Empty when every name is taken.
    std::filesystem::path conflictPath() const;
    // The conflict copies beside the file now, in the order of their names'
    // numbers: each holds hosts that went nowhere else.
    std::vector<std::filesystem::path> conflictCopies() const;
    // The most conflict copies kept beside the file.
    static constexpr int kMostCopies = 100;
    // The name the copy of a damaged file takes at the next save:
    // Remote.db.bad, or .bad2, .bad3, ... when those are taken.
    std::filesystem::path damagedCopyPath();

private:
    // What a protected store seals each save under.
    struct Sealing {
        FileKey key;
        std::string header;
    };

    Result<SaveOutcome> saveLocked(SessionSettings& settings, const HostList& hosts,
                                   const Sealing* sealWith);
    // Takes the lock unless held, saves, lets it go; when the copy beside a
    // file protected by another writer needs a key, asks for it with the
    // lock let go and tries once more.
    Result<SaveOutcome> saveUnderLock(SessionSettings& settings, const HostList& hosts,
                                      const Sealing* sealWith);
    // Decides copySealing from the file on disk; WrongPassword (and
    // copyNeedsKeyFor set) when it is protected under a key not at hand.
    Result<void> decideCopySealing(const Sealing* sealWith);
    std::filesystem::path numberedCopy(std::string_view suffix, int number) const;
    LoadReport openSealed(std::string_view raw, const KeyRequest& keyFor, SessionSettings& settings,
                          HostList& hosts);
    // A save sealed under `next` (nullptr: unprotected) that becomes the
    // store's own sealing only when it succeeds.
    Result<SaveOutcome> saveSwitching(SessionSettings& settings, const HostList& hosts,
                                      std::optional<Sealing> next);
    Result<void> write(const std::filesystem::path& target, const SessionSettings& settings,
                       const HostList& hosts, const Sealing* sealWith, ContentDigest* written);
    Result<ContentDigest> digestOnDisk();
    Result<void> lockWithin(int milliseconds);
    Result<void> keepDamagedCopy();

    Files& files;
    std::filesystem::path file;
    StoreLimits limits;
    // The file on disk could not be read as a document: copy it aside
    // before it is replaced.
    bool damagedOnDisk = false;
    std::unique_ptr<FileLock> held;
    // The file's bytes as this store last read or wrote them; none before
    // a load or save, or when the load could not read the file.
    std::optional<ContentDigest> known;
    // The lock was held when the file was loaded and has not been let go
    // since: nobody else can have written it.
    bool lockedSinceLoad = false;
    // Another writer changed the file: saves go to conflictPath() until the
    // program starts again.
    bool divertedToCopy = false;
    // The copy those saves write, named when the change was found.
    std::filesystem::path copyPath;
    // What the copy is sealed under, from the file beside it: unset before
    // the first write; holding no sealing while that file is not protected
    // (then the copy is sealed as this store is, and the file is looked at
    // again at each save).
    std::optional<std::optional<Sealing>> copySealing;
    // The protected file a save found and had no key for; the key asked for
    // it, to be tried at the next attempt.
    std::string copyNeedsKeyFor;
    std::optional<FileKey> offeredCopyKey;
    KeyRequest copyKeyFor;
    // Present while the file is protected.
    std::optional<Sealing> sealing;
    // A protected file that this store could not open: never written.
    bool sealedShut = false;
    // A link to a file that is not ours (LoadReport::foreign): never written.
    bool foreignShut = false;
};

}  // namespace korvan
