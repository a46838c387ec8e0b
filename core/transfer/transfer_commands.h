#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/ports/check_schedule.h"
#include "core/ports/dialogs.h"
#include "core/ports/file_picker.h"
#include "core/ports/files.h"
#include "core/ports/gcm_cipher.h"
#include "core/ports/protection.h"
#include "core/store/cell_colour_table.h"
#include "core/store/host_list.h"
#include "core/store/session_settings.h"
#include "core/transfer/import_plan.h"
#include "core/transfer/transfer_format.h"

namespace korvan {

// One file to read, and what a folder it was found in adds to its rows.
struct TransferSource {
    std::filesystem::path path;
    std::string name;   // UTF-8: as given, or the folder's name and the path inside it
    std::string group;  // UTF-8: the folders inside a given folder, "/" between them
};

// The files an import reads: each file given, and the ".rdp" and
// ".remmina" files in each folder given and its subfolders, in name order;
// the group of a file found in a folder is its subfolders' path. Error (the
// folder named) when a folder cannot be read through.
Result<std::vector<TransferSource>> collectTransferSources(
    Files& files, std::span<const std::filesystem::path> given);

// What the import preview shows: the plan, the counts on top and one
// line per row of the files (GBK cells in the order of
// importPreviewColumns(): action, note, address, user name, group, reason).
struct ImportPreview {
    ImportPlan plan;
    std::string countsText;
    std::vector<std::array<std::string, 6>> lines;
};

// The preview's cells for a plan (GBK).
ImportPreview previewOf(ImportPlan plan);

// Why a row of a plan is what it is, for the preview (GBK); empty when
// there is nothing to say.
std::string planReason(const PlanRow& row);

enum class ExportKind { Csv, Rdg, RdpFolder, Json };

// What the export dialog asks.
struct ExportChoice {
    ExportKind kind = ExportKind::Csv;
    bool passwords = false;
};

// "导入其他工具..." and "导出...": other tools' files into the list through
// a preview, and the list out to the files they read. GUI thread only.
class TransferCommands {
public:
    struct Ports {
        FilePicker& picker;
        Files& files;
        Dialogs& dialogs;
        Protection& protection;  // seals the passwords of exported .rdp profiles
    };
    TransferCommands(Ports ports, HostList& hosts, CellColourTable& colours, CheckSchedule& checks,
                     const SessionSettings& settings);

    // What opens other tools' passwords: mRemoteNG's cipher, and Windows
    // data protection for what the same user sealed. Either may be null;
    // then those passwords are left out and the rows say so. Not owned.
    void setKeys(GcmCipher* cipher, Protection* unsealer);

    // The key of the list's own Remote.db while it is protected (nullptr
    // otherwise), asked at each import: a copy sealed under it opens
    // without a password.
    void setDatabaseKey(std::function<const FileKey*()> keyOfList) {
        databaseKey = std::move(keyOfList);
    }

    // Lets the user pick files or a folder, reads every file (its format
    // told by its name and contents) and plans the import against the list,
    // changing nothing. A Remote.db of this program (a conflict copy) is
    // opened with the list's key or its password, asked until it opens or
    // the user cancels, and its hosts that the list has too are updated
    // where they differ. nullopt when the user cancelled, or when a file
    // cannot be read or is not its format at all, which one message says.
    std::optional<ImportPreview> ImportOtherTools();

    // The preview's "导入": carries the plan out. The number of hosts
    // added or updated; the caller saves.
    int ApplyImport(ImportPreview preview);

    // Lets the user pick where to write, then writes the rows given (list
    // rows) in the chosen form and says how many went where, or why
    // nothing was written. False when cancelled or failed. protectedFile:
    // whether Remote.db is protected, as the JSON form says.
    bool ExportHosts(const ExportChoice& choice, std::span<const int> rows,
                     bool protectedFile = false);

private:
    Ports ports;
    HostList& hosts;
    CellColourTable& colours;
    CheckSchedule& checks;
    const SessionSettings& settings;
    GcmCipher* cipher = nullptr;
    Protection* unsealer = nullptr;
    std::function<const FileKey*()> databaseKey;
};

}  // namespace korvan
