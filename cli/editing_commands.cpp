// import, locate, delete, move: the editing commands of the window, from a
// script, through the same core commands.
#include <algorithm>
#include <iostream>
#include <set>

#include "cli/context.h"
#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/editing/host_commands.h"
#include "core/editing/import_command.h"
#include "core/editing/quick_locator.h"
#include "core/editing/sort_commands.h"

namespace korvan::cli {
namespace {

// No window, no checker: what they would be told goes nowhere.
class NoControls final : public WindowControls {
public:
    void setEnabled(ControlId, bool) override {}
    void focus(ControlId) override {}
};

class NoChecks final : public CheckSchedule {
public:
    void restartSoon() override {}
    void checkSoon() override {}
};

int save(Context::Database& d) {
    auto saved = d.store->save(d.settings, d.hosts);
    if (!saved) return fail("cannot save " + pathToUtf8(d.path) + ": " + saved.error().detail);
    return 0;
}

bool hasBareLineFeed(std::string_view text) {
    for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
        if (i == 0 || text[i - 1] != '\r') return true;
    return false;
}

int importFile(Context& context, const std::string& file) {
    // The file first: an unreadable one must leave the database alone.
    auto bytes = context.files().readAll(pathFromUtf8(file));
    if (!bytes) return fail("cannot read " + file + ": " + bytes.error().detail);
    auto db = context.load(false, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    auto parsed = ReadImportFile(bytes.value());
    int appended = 0;
    bool ended = false;
    if (parsed) {
        ended = parsed->endedByEmptyPassword;
        CellColourTable colours;
        NoChecks checks;
        appended = AppendImportedHosts(std::move(*parsed), d.hosts, colours, checks);
    }
    if (appended > 0) {
        if (int failed = save(d)) return failed;
    }
    std::cout << "appended " << appended << (appended == 1 ? " host" : " hosts") << '\n';
    if (ended)
        std::cerr
            << "korvanctl: a line with an empty password ended the import; the hosts before it "
               "were appended\n";
    if (appended == 0 && hasBareLineFeed(ImportFileText(bytes.value())))
        std::cerr
            << "korvanctl: " << file
            << " has line ends without CR, so it reads as one line: lines must end with CR LF\n";
    return 0;
}

int locate(Context& context, const std::string& search) {
    // Exit code 1 is "no row matches"; errors get 2 so that scripts can
    // tell them apart.
    auto text = argumentToGbk(search, "the search text");
    if (!text) return 2;
    auto db = context.load(true);
    if (!db) return fail(db.error().detail) + 1;
    int row = LocateRow(db.value().hosts, *text);
    if (row < 0) return 1;
    std::cout << row + 1 << '\n';
    return 0;
}

int deleteRow(Context& context, const std::string& rowArgument) {
    auto db = context.load(true, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    auto row = parseRow(rowArgument, d.hosts);
    if (!row) return 1;
    // The row becomes the only selection, and "删除主机" takes it from there.
    d.hosts.clearSelection();
    d.hosts.selectRow(*row);
    CellColourTable colours;
    ConsoleDialogs dialogs;
    NoChecks checks;
    if (!HostCommands(d.hosts, colours, dialogs, checks).DeleteHost())
        return fail("row " + rowArgument + " was not deleted");
    return save(d);
}

int move(Context& context, std::vector<std::string> arguments) {
    std::string direction = arguments.empty() ? "" : arguments.back();
    if ((direction != "up" && direction != "down") || arguments.size() < 2)
        return fail("give the rows to move, then up or down");
    arguments.pop_back();
    auto db = context.load(true, true);
    if (!db) return fail(db.error().detail);
    auto& d = db.value();
    d.hosts.clearSelection();
    for (const auto& a : arguments) {
        auto row = parseRow(a, d.hosts);
        if (!row) return 1;
        d.hosts.selectRow(*row);
    }
    auto before = d.hosts.selectedRows();
    ConsoleDialogs dialogs;
    NoControls controls;
    SortCommands sort(d.hosts, dialogs, controls);
    direction == "up" ? sort.MoveSelectedRowsUp() : sort.MoveSelectedRowsDown();
    auto after = d.hosts.selectedRows();
    if (after == before) {
        // The window moves nothing either when the selection touches the edge.
        std::cerr << "korvanctl: nothing moved: row "
                  << (direction == "up" ? "1 is at the top"
                                        : std::to_string(d.hosts.rowCount()) + " is at the bottom")
                  << '\n';
        return 0;
    }
    if (int failed = save(d)) return failed;
    for (size_t i = 0; i < after.size(); ++i) std::cout << (i ? " " : "") << after[i] + 1;
    std::cout << '\n';
    return 0;
}

}  // namespace

void addEditingCommands(CLI::App& app, Context& context) {
    {
        auto* cmd = app.add_subcommand(
            "import", "append the hosts of a text file, as \"批量导入\" does, and save");
        context.addDbOption(*cmd);
        static std::string file;
        cmd->add_option("FILE", file,
                        "one host a line: note/address/user/password, CR LF line ends")
            ->required();
        cmd->callback([&context] { context.exitCode = importFile(context, file); });
    }
    {
        auto* cmd = app.add_subcommand(
            "locate", "print the row quick locate selects for a text; exit code 1 when none");
        context.addDbOption(*cmd);
        static std::string search;
        cmd->add_option("TEXT", search, "text to find in the notes, then the addresses")
            ->required();
        cmd->callback([&context] { context.exitCode = locate(context, search); });
    }
    {
        auto* cmd = app.add_subcommand("delete", "delete one row, as \"删除主机\" does, and save");
        context.addDbOption(*cmd);
        static std::string row;
        cmd->add_option("ROW", row, "row number, counted from 1")->required();
        cmd->callback([&context] { context.exitCode = deleteRow(context, row); });
    }
    {
        auto* cmd = app.add_subcommand(
            "move", "move rows one place up or down, as the arrow keys in sort mode do, and save");
        context.addDbOption(*cmd);
        static std::vector<std::string> arguments;
        cmd->add_option("ROWS", arguments, "row numbers, counted from 1, then up or down")
            ->required();
        cmd->callback([&context] { context.exitCode = move(context, arguments); });
    }
}

}  // namespace korvan::cli
