#include "cli/context.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "core/base/gbk.h"
#include "core/base/paths.h"

namespace korvan::cli {

Context::Context() : filesPort(makeSystemFiles()), placesPort(makeSystemPlaces()) {}

void Context::addDbOption(CLI::App& command) {
    command.add_option("--db", dbOption, "the Remote.db to use (default: the program's own)");
}

Result<std::filesystem::path> Context::databasePath() {
    if (!dbOption.empty()) return pathFromUtf8(dbOption);
    return placesPort->databasePath();
}

Result<Context::Database> Context::load(bool mustExist) {
    auto path = databasePath();
    if (!path) return path.error();
    Database db;
    db.path = path.value();
    db.settings.applyDefaults();
    db.store = std::make_unique<ConfigStore>(*filesPort, db.path);
    db.report = db.store->load(db.settings, db.hosts);
    // The store reads the file once; only when it found nothing, or nothing
    // it could read, is the file looked at again to tell why.
    if (!db.report.fileFound) {
        auto bytes = filesPort->readAll(db.path);
        if (!bytes) {
            bool missing = bytes.error().code == ErrorCode::NotFound;
            if (!missing || (mustExist && !dbOption.empty())) return bytes.error();
        }
    } else if (!db.report.documentRead) {
        auto bytes = filesPort->readAll(db.path);
        if (!bytes || !bytes.value().empty()) {
            return makeError(ErrorCode::Format,
                             pathToUtf8(db.path) + " is not a Remote.db that can be read");
        }
    }
    return db;
}

Dialogs::Answer ConsoleDialogs::messageBox(std::string_view text, Icon, Buttons buttons, Owner) {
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

std::optional<std::string> argumentToGbk(const std::string& utf8, const char* what) {
    auto converted = utf8ToGbk(utf8);
    if (!converted) fail(std::string(what) + " has characters that GBK cannot hold");
    return converted;
}

}  // namespace korvan::cli
