#include "core/transfer/transfer_commands.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/base/ascii.h"
#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/base/secret.h"
#include "core/base/texts.h"
#include "core/transfer/export_formats.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

// Whether a read of an mRemoteNG file shows that the master password tried
// was not the file's: the whole file did not open, or passwords are there
// and not one of them opened. When some opened, the key was right and the
// others are damaged: asking again could not help.
bool needsMasterPassword(const Result<TransferRead>& read) {
    if (!read) return read.error().code == ErrorCode::WrongPassword;
    const auto& rows = read.value().rows;
    const bool someShut = std::any_of(rows.begin(), rows.end(), [](const TransferRow& row) {
        return row.issue == RowIssue::PasswordWrongKey;
    });
    const bool someOpened = std::any_of(
        rows.begin(), rows.end(), [](const TransferRow& row) { return !row.password.empty(); });
    return someShut && !someOpened;
}

// A relative path with "/" between its parts whatever the platform's
// separator: how group paths and names inside a folder are written.
std::string slashed(const fs::path& relative) {
    std::string out;
    for (const auto& part : relative) {
        if (!out.empty()) out += '/';
        out += pathToUtf8(part);
    }
    return out;
}

bool readFromFolders(const fs::path& file) {
    const std::string extension = asciiLower(pathToUtf8(file.extension()));
    return extension == ".rdp" || extension == ".remmina";
}

TextId actionText(PlanOutcome outcome) {
    switch (outcome) {
        case PlanOutcome::Added:
            return TextId::ImportActionAdded;
        case PlanOutcome::Updated:
            return TextId::ImportActionUpdated;
        case PlanOutcome::Duplicate:
        case PlanOutcome::Skipped:
            return TextId::ImportActionSkipped;
        case PlanOutcome::Refused:
            break;
    }
    return TextId::ImportActionRefused;
}

std::string pathText(const fs::path& path) { return utf8ToGbkLenient(pathToUtf8(path)); }

// Why a file could not be read, in the window's words; the error's detail
// is English, for korvanctl and scripts. A table without its address
// column is the one format fault a user can mend without knowing the
// format, so it is named.
const std::string& readFailure(const Error& error, std::optional<TransferFormat> format = {}) {
    switch (error.code) {
        case ErrorCode::NotFound:
            return text(TextId::FileNotFound);
        case ErrorCode::TooLarge:
            return text(TextId::FileTooLarge);
        case ErrorCode::Format:
            return text(format == TransferFormat::Csv ? TextId::CsvNoAddressColumn
                                                      : TextId::FileFormatUnknown);
        default:
            return text(TextId::FileUnreadable);
    }
}

// The field a row's reason names (import_plan's English names), as the
// window shows it.
std::string fieldText(const std::string& field) {
    static constexpr std::pair<std::string_view, TextId> kFields[] = {
        {"note", TextId::ColumnNote},    {"address", TextId::ColumnAddress},
        {"port", TextId::FieldPort},     {"user", TextId::ColumnUser},
        {"domain", TextId::FieldDomain}, {"password", TextId::ColumnPassword},
        {"group", TextId::ColumnGroup},
    };
    for (const auto& [name, id] : kFields)
        if (field == name) return text(id);
    return utf8ToGbkLenient(field);
}

}  // namespace

Result<std::vector<TransferSource>> collectTransferSources(Files& files,
                                                           std::span<const fs::path> given) {
    std::vector<TransferSource> sources;
    for (const auto& path : given) {
        if (!files.isDirectory(path)) {
            sources.push_back({path, pathToUtf8(path.filename()), ""});
            continue;
        }
        auto listed = files.filesInFolder(path);
        if (!listed)
            return makeError(ErrorCode::Io, pathToUtf8(path) + ": " + listed.error().detail);
        std::vector<TransferSource> found;
        const std::string folderName = pathToUtf8(path.filename());
        for (const auto& file : listed.value()) {
            if (!readFromFolders(file)) continue;
            const fs::path relative = file.lexically_relative(path);
            found.push_back(
                {file, folderName + "/" + slashed(relative), slashed(relative.parent_path())});
        }
        std::sort(found.begin(), found.end(),
                  [](const TransferSource& a, const TransferSource& b) { return a.name < b.name; });
        for (auto& s : found) sources.push_back(std::move(s));
    }
    return sources;
}

std::string planReason(const PlanRow& row) {
    // A detail read from a file (a protocol's name, a port) with its control
    // characters written out as korvanctl prints them: the preview shows
    // what the file holds, and a line break cannot split its row.
    const std::string detail = escapeAsciiControls(utf8ToGbkLenient(row.issueDetail));
    // What becomes of the row's account says more than its own password.
    if (row.outcome == PlanOutcome::Added || row.outcome == PlanOutcome::Updated) {
        const std::string account = escapeAsciiControls(row.account);
        if (row.accountIssue == PlanAccountIssue::PasswordNotImported)
            return text(TextId::ImportAccountNoPassword) + account;
        if (row.accountIssue == PlanAccountIssue::UserDiffers)
            return text(TextId::ImportAccountUserDiffers) + account;
    }
    switch (row.issue) {
        case RowIssue::None:
            break;
        case RowIssue::PasswordSealed:
            return text(TextId::ImportReasonSealed);
        case RowIssue::PasswordNotCarried:
            return text(TextId::ImportReasonNotCarried) + detail;
        case RowIssue::PasswordWrongKey:
            return text(TextId::ImportReasonWrongKey);
        case RowIssue::PasswordTooCostly:
            return text(TextId::ImportReasonTooCostly) + detail;
        case RowIssue::NotRdp:
            return text(TextId::ImportReasonNotRdp) + detail;
        case RowIssue::NoHost:
            return text(TextId::ImportReasonNoHost);
        case RowIssue::BadPort:
            return text(TextId::ImportReasonBadPort) + detail;
        case RowIssue::ControlCharacter:
            return text(TextId::ImportReasonControlCharacter) + fieldText(row.issueDetail);
        case RowIssue::NotGbk:
            return text(TextId::ImportReasonNotGbk) + fieldText(row.issueDetail);
        case RowIssue::BlankUser:
            return text(TextId::ImportReasonBlankUser);
        case RowIssue::Malformed:
            return text(TextId::ImportReasonMalformed);
    }
    if (row.outcome == PlanOutcome::Duplicate)
        return row.listRow >= 0
                   ? text(TextId::ImportReasonInListPrefix) + std::to_string(row.listRow + 1) +
                         text(TextId::ImportReasonInListSuffix)
                   : text(TextId::ImportReasonInFiles);
    return {};
}

ImportPreview previewOf(ImportPlan plan) {
    ImportPreview preview;
    // Full-width blanks between the counts, as the dialogs' other Chinese
    // texts space their parts.
    const std::string gap = gbk("　");
    preview.countsText = text(TextId::ImportActionAdded) + " " + std::to_string(plan.added) + gap +
                         text(TextId::ImportActionUpdated) + " " + std::to_string(plan.updated) +
                         gap + text(TextId::ImportActionSkipped) + " " +
                         std::to_string(plan.skipped) + gap + text(TextId::ImportActionRefused) +
                         " " + std::to_string(plan.refused);
    preview.lines.reserve(plan.rows.size());
    for (const auto& row : plan.rows) {
        // A refused or skipped row may have no note: its origin (the file
        // and line, or the node) tells the user which one it is.
        std::string note = row.host.cells[kColumnNote];
        if (note.empty()) note = utf8ToGbkLenient(row.origin);
        preview.lines.push_back({text(actionText(row.outcome)), std::move(note),
                                 row.host.cells[kColumnAddress], row.host.cells[kColumnUser],
                                 row.host.cells[kColumnGroup], planReason(row)});
    }
    preview.plan = std::move(plan);
    return preview;
}

TransferCommands::TransferCommands(Ports transferPorts, HostList& hostList,
                                   CellColourTable& cellColours, CheckSchedule& schedule,
                                   const SessionSettings& sessionSettings)
    : ports(transferPorts),
      hosts(hostList),
      colours(cellColours),
      checks(schedule),
      settings(sessionSettings) {}

void TransferCommands::setKeys(GcmCipher* gcm, Protection* windowsProtection) {
    cipher = gcm;
    unsealer = windowsProtection;
}

std::optional<ImportPreview> TransferCommands::ImportOtherTools() {
    const auto chosen = ports.picker.chooseFilesToImport(text(TextId::ImportPickTitle),
                                                         text(TextId::ImportPickPattern));
    if (chosen.empty()) return std::nullopt;
    auto fail = [this](const std::string& what) {
        ports.dialogs.messageBox(text(TextId::ImportUnreadable) + "\r\n" + what,
                                 Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return std::nullopt;
    };
    auto sources = collectTransferSources(ports.files, chosen);
    if (!sources) return fail(readFailure(sources.error()));

    TransferKeys keys;
    keys.cipher = cipher;
    keys.unsealer = unsealer;
    keys.databaseKey = databaseKey ? databaseKey() : nullptr;
    // Another list of this program's own (a conflict copy above all) holds
    // the user's edits of hosts the list has too: they are taken over, and
    // the preview shows each as updated.
    bool ownList = false;
    // Every file first: one that cannot be read, or is not its format at
    // all, ends the import before the list is looked at.
    std::vector<TransferRow> rows;
    for (const auto& source : sources.value()) {
        auto bytes = ports.files.readAll(source.path);
        if (!bytes) return fail(pathText(source.path) + "\r\n" + readFailure(bytes.error()));
        const TransferFormat format = detectTransferFormat(source.name, bytes.value());
        auto read = readTransferFile(format, bytes.value(), source.name, source.group, keys);
        // An mRemoteNG file under a master password of its user's own: ask
        // for it until it opens the file or the user gives up (then the
        // rows come without their passwords, or the whole file, enciphered,
        // is one message as any unreadable file).
        while (format == TransferFormat::Mremote && cipher && needsMasterPassword(read)) {
            auto typed = ports.dialogs.askMaskedText(
                text(TextId::ImportMasterPasswordTitle),
                text(TextId::ImportMasterPasswordPrompt) + utf8ToGbkLenient(source.name));
            if (!typed) break;
            TransferKeys withPassword = keys;
            withPassword.masterPassword = gbkToUtf8Lenient(*typed);
            wipe(*typed);
            read = readTransferFile(format, bytes.value(), source.name, source.group, withPassword);
            wipe(withPassword.masterPassword);
        }
        // A protected Remote.db that the list's own key does not open: its
        // password, until it opens or the user gives up.
        while (format == TransferFormat::RemoteDb && !read &&
               read.error().code == ErrorCode::WrongPassword) {
            auto typed = ports.dialogs.askMaskedText(
                text(TextId::ImportDatabasePasswordTitle),
                text(TextId::ImportDatabasePasswordPrompt) + utf8ToGbkLenient(source.name));
            if (!typed) break;
            TransferKeys withPassword = keys;
            withPassword.databasePassword = std::move(*typed);
            read = readTransferFile(format, bytes.value(), source.name, source.group, withPassword);
            wipe(withPassword.databasePassword);
        }
        if (!read) return fail(pathText(source.path) + "\r\n" + readFailure(read.error(), format));
        ownList = ownList || format == TransferFormat::RemoteDb;
        for (auto& row : read.value().rows) rows.push_back(std::move(row));
    }
    return previewOf(planImport(std::move(rows), hosts, ownList));
}

int TransferCommands::ApplyImport(ImportPreview preview) {
    return applyImportPlan(std::move(preview.plan), hosts, colours, checks);
}

bool TransferCommands::ExportHosts(const ExportChoice& choice, std::span<const int> rows,
                                   bool protectedFile) {
    const bool folder = choice.kind == ExportKind::RdpFolder;
    const char* pattern = "*.csv";
    if (choice.kind == ExportKind::Rdg) pattern = "*.rdg";
    if (choice.kind == ExportKind::Json) pattern = "*.json";
    if (folder) pattern = "*.rdp";
    auto target = ports.picker.chooseExportTarget(text(TextId::ExportSaveTitle), pattern, folder);
    if (!target) return false;
    auto failed = [&](const fs::path& path, const Error& why) {
        ports.dialogs.messageBox(
            text(TextId::ExportFailed) + pathText(path) + "\r\n" +
                text(why.code == ErrorCode::NotFound ? TextId::FileNotFound
                                                     : TextId::FileNotWritable),
            Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return false;
    };

    if (folder) {
        if (auto made = ports.files.makeFolders(*target); !made)
            return failed(*target, made.error());
        const auto names = exportRdpFileNames(hosts, rows);
        for (size_t i = 0; i < rows.size(); ++i) {
            const fs::path file = *target / pathFromUtf8(names[i]);
            auto written = ports.files.writePrivate(
                file, exportRdpProfile(settings, hosts, rows[i],
                                       choice.passwords ? &ports.protection : nullptr));
            if (!written) return failed(file, written.error());
        }
    } else {
        std::string content;
        switch (choice.kind) {
            case ExportKind::Csv:
                content = exportCsv(hosts, rows, choice.passwords);
                break;
            case ExportKind::Rdg:
                content = exportRdg(hosts, rows, "Korvan3389");
                break;
            case ExportKind::Json:
                content = exportJson(settings, hosts, rows, choice.passwords, protectedFile) + "\n";
                break;
            case ExportKind::RdpFolder:
                break;
        }
        auto written = ports.files.replaceAtomically(*target, content);
        if (!written) return failed(*target, written.error());
    }
    ports.dialogs.messageBox(text(TextId::ExportDonePrefix) + std::to_string(rows.size()) +
                                 text(TextId::ExportDoneSuffix) + pathText(*target),
                             Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    return true;
}

}  // namespace korvan
