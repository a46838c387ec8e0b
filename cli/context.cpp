/*
 * Gives every korvanctl command its shared context: where the database is, how its password is
 * read, and how it is loaded, plus helpers for rows, terminal text, secrets, filters and
 * confirmation. load() resolves the path, refuses non-regular files, takes the lock only with
 * forChange after readCurrentPassword(), then lets the store call back for a key. The callback
 * uses the password kept in heldPassword, or asks for one. Readers are kept per descriptor so
 * buffered lines survive between calls, and offered and heldPassword hold secrets that are wiped
 * once used or with the context.
 */
#include "cli/context.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>
#include <utility>

#include "cli/terminal.h"
#include "core/base/ascii.h"
#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/editing/row_filter.h"
#include "core/ports/processes.h"
#include "core/store/sealed_envelope.h"

namespace korvan::cli {

Context::Context() : filesPort(makeSystemFiles()), placesPort(makeSystemPlaces()) {}

CLI::Validator nonEmptyPath() {
    return CLI::Validator(
        [](const std::string& value) {
            // An empty returned message accepts the value; any other text is the rejection shown
            // to the user.
            return value.empty() ? std::string("an empty text names no file") : std::string();
        },
        "FILE");
}

void Context::addDbOption(CLI::App& command) {
    command.add_option("--db", dbOption, "the Remote.db to use (default: the program's own)")
        ->check(nonEmptyPath());
    command
        .add_option("--unlock-fd", unlockFd,
                    "read the password of a protected Remote.db as one line from this open file "
                    "descriptor (without it, a terminal is asked)")
        ->check(CLI::NonNegativeNumber);
}

// Secrets still held when the run ends are wiped here, whether or not a load used them.
Context::~Context() {
    wipe(offered.data(), offered.size());
    if (heldPassword) wipe(*heldPassword);
}

// One reader per descriptor, reused, because a reader may have buffered bytes beyond its last
// line; a fresh reader would lose them. The vector holds pointers, so references handed out stay
// valid as it grows.
DescriptorLines& Context::linesOf(int fd) {
    for (auto& reader : readers)
        if (reader->descriptor() == fd) return *reader;
    readers.push_back(std::make_unique<DescriptorLines>(fd));
    return *readers.back();
}

Result<std::string> Context::readInputLine() { return linesOf(0).next(); }

Result<std::string> Context::readPassword(const char* prompt, bool confirm) {
    // An offered password serves one unconfirmed read only; a confirmed read asks for a new
    // password, so it never takes the offered one.
    if (!confirm && !offered.empty()) {
        std::string given(offered);
        wipe(offered.data(), offered.size());
        offered.clear();
        return given;
    }
    auto none = [](std::string why) { return makeError(ErrorCode::WrongPassword, std::move(why)); };
    std::optional<std::string> typed;
    // A given descriptor wins even on a terminal; without one, a non-terminal input is refused
    // rather than blocking on a prompt nobody sees.
    if (unlockFd >= 0) {
        auto line = linesOf(unlockFd).next();
        if (!line) return none(line.error().detail);
        typed = std::move(line.value());
    } else if (!standardInputIsTerminal()) {
        return none(
            "Remote.db is protected: its password is asked on a terminal, or give --unlock-fd N");
    } else {
        typed = readLineWithoutEcho(prompt);
        if (!typed) return none("nothing was entered");
        if (confirm) {
            auto again = readLineWithoutEcho("the same again: ");
            // A failed second read counts as a mismatch; both copies are wiped before the error.
            const bool same = again && *again == *typed;
            if (again) wipe(*again);
            if (!same) {
                wipe(*typed);
                return none("the two passwords differ; nothing was changed");
            }
        }
    }
    // The typed text is wiped whether or not the conversion succeeds, so only the GBK copy
    // survives.
    auto converted = utf8ToGbk(*typed);
    wipe(*typed);
    if (!converted) return none("the password has characters that GBK cannot hold");
    return std::move(*converted);
}

bool fileLooksProtected(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    // At most 16 bytes are checked; gcount() passes only what was read, so a short or empty file
    // gives a shorter view.
    char head[16] = {};
    in.read(head, sizeof head);
    return isSealed(std::string_view(head, static_cast<std::size_t>(in.gcount())));
}

bool Context::looksProtected() {
    auto path = databasePath();
    return path && fileLooksProtected(path.value());
}

Result<void> Context::readCurrentPassword() {
    // Repeated calls read once: a kept password, or an unprotected file, returns at once.
    if (heldPassword || !looksProtected()) return {};
    // From here on this process holds a password, then a key.
    makeSystemProcesses()->keepOutOfCoreDumps();
    auto password = readPassword("password of Remote.db: ", false);
    if (!password) return password.error();
    heldPassword = std::move(password.value());
    return {};
}

Result<std::filesystem::path> Context::databasePath() {
    if (!dbOption.empty()) return pathFromUtf8(dbOption);
    return placesPort->databasePath();
}

Result<Context::Database> Context::load(bool mustExist, bool forChange) {
    auto path = databasePath();
    if (!path) return path.error();
    Database db;
    db.path = path.value();
    db.settings.applyDefaults();
    // A FIFO or a device is refused before anything opens it, and no lock
    // file is made beside it.
    std::error_code ec;
    // The error_code overload does not throw; a missing path has a not-found status, so it passes
    // here and is judged after the load.
    auto status = std::filesystem::status(db.path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return makeError(ErrorCode::Invalid, pathToUtf8(db.path) + " is not a regular file");
    db.store = std::make_unique<ConfigStore>(*filesPort, db.path);
    if (forChange) {
        // The password is read before the lock, so a slow descriptor or prompt never keeps other
        // writers waiting.
        if (auto read = readCurrentPassword(); !read) return read.error();
        if (auto locked = db.store->lock(); !locked) return locked.error();
    }
    db.report =
        db.store->load(db.settings, db.hosts, [&](std::string_view sealed) -> Result<FileKey> {
            if (auto header = sealedFileId(sealed); !header) return header.error();
            // From here on this process holds a key, then the hosts' passwords.
            makeSystemProcesses()->keepOutOfCoreDumps();
            // Taking the password out with exchange makes it single-use; a later load asks again.
            std::optional<std::string> password = std::exchange(heldPassword, std::nullopt);
            if (!password) {
                // Under the lock nothing may be asked, so a file protected after
                // readCurrentPassword() looked at it is refused here.
                if (forChange)
                    return makeError(ErrorCode::Invalid,
                                     pathToUtf8(db.path) +
                                         " was protected by another program just now; nothing "
                                         "was changed, run the command again");
                auto asked = readPassword("password of Remote.db: ", false);
                if (!asked) return makeError(ErrorCode::Invalid, asked.error().detail);
                password = std::move(asked.value());
            }
            auto key = unlockEnvelope(sealed, *password);
            wipe(*password);
            return key;
        });
    // The callback runs only for a sealed file; a password read for a file that turned out
    // unsealed is wiped here instead.
    if (heldPassword) {
        wipe(*heldPassword);
        heldPassword.reset();
    }
    if (db.report.sealError) {
        const std::string where = pathToUtf8(db.path);
        switch (db.report.sealError->code) {
            case ErrorCode::WrongPassword:
                return makeError(ErrorCode::WrongPassword, "wrong password for " + where);
            case ErrorCode::Invalid:  // no password to try
                return *db.report.sealError;
            // Invalid carries its own one-line detail from the callback, so it is passed on
            // unchanged.
            case ErrorCode::UnknownVersion:
                return makeError(ErrorCode::UnknownVersion,
                                 where + " was protected by a later version; it is left as it is");
            default:
                return makeError(db.report.sealError->code,
                                 where + " is damaged or was changed after it was written (" +
                                     db.report.sealError->detail + "); it is left as it is");
        }
    }
    // The store reads the file once; only when it found nothing, or nothing
    // it could read, is the file looked at again to tell why.
    if (!db.report.fileFound) {
        // A missing file is an empty database, except when --db names it and mustExist is set: for
        // example, a default path that is absent loads empty, while a missing --db path with
        // mustExist is an error.
        auto bytes = filesPort->readAll(db.path);
        if (!bytes) {
            bool missing = bytes.error().code == ErrorCode::NotFound;
            if (!missing || (mustExist && !dbOption.empty())) return bytes.error();
        }
    } else if (!db.report.documentRead) {
        // A file found but not read passes only when it is empty, which loads as an empty
        // database; any bytes, or a failed reread, make a Format error.
        auto bytes = filesPort->readAll(db.path);
        if (!bytes || !bytes.value().empty()) {
            return makeError(ErrorCode::Format,
                             pathToUtf8(db.path) + " is not a Remote.db that can be read");
        }
    }
    // Told on every run until a command saves the list without them.
    if (!db.report.detached.empty())
        std::cerr << "korvanctl: " << gbkToUtf8Lenient(detachedRowsMessage(db.report.detached))
                  << '\n';
    return db;
}

Dialogs::Answer ConsoleDialogs::messageBox(std::string_view text, Icon, Buttons buttons, Owner) {
    // A yes/no question is answered Yes without asking, since running the command was the answer;
    // other messages are only printed.
    if (buttons == Buttons::YesNo) return Answer::Yes;
    std::cerr << "korvanctl: " << gbkToUtf8Lenient(text) << '\n';
    return Answer::Ok;
}

void ConsoleDialogs::waitProcessingEvents(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int fail(const std::string& message) {
    std::cerr << "korvanctl: " << message << '\n';
    return 1;
}

std::optional<int> parseRow(const std::string& argument, const HostList& hosts) {
    // At most nine digits keeps stoi inside int: 999999999 fits. For example, "007" is row 7 and
    // index 6, while "0" passes this check and is refused below.
    bool digits =
        !argument.empty() && argument.size() <= 9 &&
        std::all_of(argument.begin(), argument.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        fail("\"" + printable(argument) + "\" is not a row number (a whole decimal number from 1)");
        return std::nullopt;
    }
    int row = std::stoi(argument);
    if (row < 1 || row > hosts.rowCount()) {
        fail("no row " + argument + ": the database has " + std::to_string(hosts.rowCount()) +
             (hosts.rowCount() == 1 ? " host" : " hosts"));
        return std::nullopt;
    }
    return row - 1;
}

std::string printable(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Bytes are copied one by one; only ASCII controls and two-byte C1 sequences are escaped, so
    // other UTF-8 passes through unchanged.
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (isAsciiControl(c)) {
            out += hexEscape(c);
        } else if (c == 0xC2 && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xE0) == 0x80) {
            // U+0080..U+009F: the C1 controls, which some terminals obey.
            out += "\\u00" + hexEscape(static_cast<unsigned char>(utf8[++i])).substr(2);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<std::string> readSecret(const std::optional<std::string>& given, bool fromStdin,
                                      const char* prompt, const char* option) {
    // Giving both sources is refused rather than letting one win silently.
    if (given && fromStdin) {
        fail(std::string("give either ") + option + " or --password-stdin, not both");
        return std::nullopt;
    }
    if (given) return given;
    // Without --password-stdin, a non-terminal input is refused rather than read, since a prompt
    // could not be seen.
    if (!fromStdin && !standardInputIsTerminal()) {
        fail(
            "give --password-stdin (one line on standard input), or run on a terminal to be "
            "asked");
        return std::nullopt;
    }
    // With --password-stdin the line is read plainly; otherwise the prompt is shown and the typed
    // line is not echoed.
    auto line = fromStdin ? readLine() : readLineWithoutEcho(prompt);
    if (!line) {
        fail(fromStdin ? "standard input holds no line" : "nothing was entered");
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> argumentToGbk(const std::string& utf8, const char* what) {
    auto converted = utf8ToGbk(utf8);
    if (!converted) fail(std::string(what) + " has characters that GBK cannot hold");
    return converted;
}

std::optional<std::vector<int>> filterRows(const std::string& filterUtf8, HostList& hosts) {
    auto text = argumentToGbk(filterUtf8, "the filter");
    if (!text) return std::nullopt;
    // The filter runs over the hosts as loaded; its rows are ascending 0-based indices.
    RowFilter filter(hosts);
    filter.setText(*text);
    return filter.visibleRows();
}

bool confirm(const std::string& question) {
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace korvan::cli
