#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/ports/files.h"
#include "core/store/config_document.h"
#include "core/store/host_list.h"
#include "core/store/session_settings.h"

namespace korvan {

// What a load found, so that the caller can colour the new rows and a
// script can tell a missing file from a damaged one.
struct LoadReport {
    bool fileFound = false;     // the file existed and could be read
    bool documentRead = false;  // its contents were a readable document of ours
    int firstRow = 0;           // index of the first appended row
    int rowsAppended = 0;
};

// Remote.db: the settings and hosts as an XML document, enciphered with
// TextCipher under a fixed key and written as comma-separated hex.
// GUI thread (or a single-threaded tool).
class ConfigStore {
public:
    static constexpr std::string_view kKey = "QuorTil84362";

    ConfigStore(Files& files, std::filesystem::path path);

    // Overrides the settings the file holds and appends one row per stored
    // host (status left empty). A missing or damaged file changes nothing;
    // a damaged one is kept aside before the next save replaces it. The
    // file is deciphered and read as it comes, a piece at a time.
    LoadReport load(SessionSettings& settings, HostList& hosts);

    // Writes the settings and hosts; sets settings.hostCount. Rows with an
    // empty address or a user name of one blank are left out (their number
    // stays a gap). Crash-safe: on failure the old file is untouched. The
    // document is read back (in memory) as it is written: when it would not
    // load as what was meant to be written (less the blanks at the ends of
    // a text, which the format drops), or holds a zero byte (where the
    // cipher text would end for the reader), Format and the file stays as
    // it was. Written a piece at a time, enciphered on the way: neither the
    // document nor the cipher text is held whole. Takes the file's lock for
    // the save unless lock() holds it already.
    Result<void> save(SessionSettings& settings, const HostList& hosts);

    // Takes the lock that every writer of this file holds while it saves
    // (waiting for it), and keeps it until unlock() or the end of the store:
    // a caller that loads, changes and saves takes it before the load, so
    // that no other writer's save falls in between and is lost.
    Result<void> lock();
    void unlock();

    const std::filesystem::path& path() const { return file; }

    // The document text a save would encipher; "Count" is the row count.
    static std::string documentText(const SessionSettings& settings, const HostList& hosts);
    // Applies a document text as load does; returns the report.
    static LoadReport applyDocument(std::string_view documentText, SessionSettings& settings,
                                    HostList& hosts);

private:
    Result<void> saveLocked(SessionSettings& settings, const HostList& hosts);
    Result<void> keepDamagedCopy();

    Files& files;
    std::filesystem::path file;
    // The file on disk could not be read as a document: copy it aside
    // before it is replaced.
    bool damagedOnDisk = false;
    std::unique_ptr<FileLock> held;
};

}  // namespace korvan
