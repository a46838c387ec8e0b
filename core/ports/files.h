#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace korvan {

// An exclusive lock held for as long as the object lives.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// The file system, as far as the core needs it. Paths are std::filesystem
// paths made by the platform layer (wide on Windows), never GBK bytes.
// Any thread may call; calls on different files do not interfere.
class Files {
public:
    virtual ~Files() = default;

    // No file we read is larger than this: a bigger one (or an endless
    // device) is refused before it is read whole.
    static constexpr long long kMostBytes = 256ll << 20;

    // The whole contents. NotFound when the file does not exist, Io when it
    // exists but cannot be read, Invalid when it is not a regular file (a
    // FIFO, a device, a folder) or is larger than kMostBytes. Never blocks on
    // a FIFO.
    virtual Result<std::string> readAll(const std::filesystem::path& path) = 0;

    // Crash-safe replace. On success `path` holds exactly `data` and has
    // reached the disk. On failure, or when the process dies half-way, the
    // old contents are still there, untouched: the data goes to a new file
    // beside it, is flushed, and is then renamed over the target in one step.
    // A `path` that is a symbolic link is followed: its target is replaced.
    // Invalid, with nothing written, when the target exists and is not a
    // regular file or is one the user may not write. A new file is
    // readable by the current user only, and no file is left readable by
    // others. Leftover temporary files of a save that died, beside the
    // target, are removed after a successful one.
    virtual Result<void> replaceAtomically(const std::filesystem::path& path,
                                           std::string_view data) = 0;

    // Creates `path`, which must not exist yet (Exists when it does, or
    // when it is a link), and writes `data`, readable by the current user
    // only where the platform allows it; Io when that mode cannot be set.
    // Not crash-safe: for files made anew under a fresh name every time
    // (connection profiles).
    virtual Result<void> writePrivate(const std::filesystem::path& path, std::string_view data) = 0;

    // Waits for, and takes, the exclusive lock that guards `path` against
    // other processes (and other locks in this one): a lock file beside it,
    // `path` + ".lock", made if needed. Held until the result is destroyed;
    // not re-entrant. Io when the lock file cannot be made or locked.
    virtual Result<std::unique_ptr<FileLock>> lockExclusive(const std::filesystem::path& path) = 0;

    virtual bool exists(const std::filesystem::path& path) = 0;
};

// The platform's implementation; defined in windows/ports and linux/ports.
std::unique_ptr<Files> makeSystemFiles();

}  // namespace korvan
