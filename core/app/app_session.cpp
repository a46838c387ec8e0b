#include "core/app/app_session.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "core/base/texts.h"
#include "core/settings/setting_rules.h"

namespace korvan {

AppSession::AppSession(SessionPorts sessionPorts, SessionOptions options)
    : ports(sessionPorts),
      rowFilter(hostList),
      store(ports.platform.files, std::move(options.databasePath)),
      builder(sessionSettings, ports.platform.files, ports.platform.places, ports.platform.registry,
              ports.platform.protection, ports.platform.counter),
      profileCleanup(ports.platform.files, ports.platform.places),
      connect(hostList, sessionSettings, builder, ports.dialogs, ports.platform.processes),
      closer(ports.dialogs, ports.platform.processes),
      onlineChecker(hostList, cellColours, ports.timers, ports.gui, ports.platform.connector),
      schedule(onlineChecker),
      appShell(AppShell::Ports{ports.dialogs, ports.timers, ports.platform.processes, ports.window,
                               *this},
               store, sessionSettings, hostList, std::move(options.executableName),
               std::move(options.importFolder)),
      hostCommands(hostList, cellColours, ports.dialogs, schedule),
      importCommand(hostList, cellColours, ports.picker, ports.platform.files, schedule,
                    options.importLineEnds),
      locator(hostList, ports.controls, &rowFilter),
      sortCommands(hostList, ports.dialogs, ports.controls, &rowFilter),
      batchCommands(hostList, cellColours, ports.dialogs),
      accountCommands(hostList, ports.dialogs),
      accountRotation(hostList, ports.dialogs),
      transferCommands(
          {ports.picker, ports.platform.files, ports.dialogs, ports.platform.protection}, hostList,
          cellColours, schedule, sessionSettings),
      parametersForm(sessionSettings, ports.dialogs),
      settingsCommands(sessionSettings, ports.dialogs),
      dbProtection(DatabaseProtection::Ports{ports.dialogs, ports.platform.keyVault,
                                             ports.platform.processes,
                                             [this](Command command, bool checked) {
                                                 this->ports.window.setMenuItemChecked(command,
                                                                                       checked);
                                             }},
                   store, appShell, sessionSettings, hostList, options.kdf) {
    appShell.setKeyRequest(
        [this](std::string_view sealed) { return dbProtection.keyAtStart(sealed); });
    transferCommands.setDatabaseKey([this] { return store.fileKey(); });
    store.setCopyKeyRequest(
        [this](std::string_view sealed) { return dbProtection.keyForCopy(sealed); });
    rowFilter.setObserver(this);
    onlineChecker.setListener({{}, {}, [this] { this->ports.window.checkBatchApplied(); }});
    // Registered before any view, so that the colours have followed their
    // rows by the time a view repaints them.
    hostList.addObserver(&cellColours);
    connect.followClients(ports.gui, profileCleanup);
}

AppSession::~AppSession() {
    hostList.removeObserver(&cellColours);
    rowFilter.setObserver(nullptr);
    onlineChecker.stop();
    // The clients started a minute ago or earlier have read their profiles;
    // the others' go at a later start.
    profileCleanup.removeReadProfiles();
}

StartupOutcome AppSession::setUp() {
    StartupOutcome outcome = appShell.setUp();
    if (outcome == StartupOutcome::Ready) {
        // Profiles of earlier runs: their clients have long read them.
        profileCleanup.removeStaleProfiles();
        dbProtection.showMarks();
        applyCheckSettings();
    }
    return outcome;
}

void AppSession::applyCheckSettings() {
    useCheckSettings();
    ports.window.setMenuItemChecked(Command::CheckRdp, checkAsksRdp(sessionSettings));
}

void AppSession::useCheckSettings() {
    CheckerOptions options = onlineChecker.currentOptions();
    options.startsPerSecond = checkRate(sessionSettings);
    options.askRdp = checkAsksRdp(sessionSettings);
    onlineChecker.setOptions(options);
}

// Kept in the settings and saved with them; the next sweep asks (or stops
// asking), a running one finishes as it began.
void AppSession::toggleRdpQuestion() {
    sessionSettings.checkRdp = checkRdpSetting(!checkAsksRdp(sessionSettings));
    applyCheckSettings();
}

void AppSession::showHelp(TextId help) {
    ports.dialogs.messageBox(text(help), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

namespace {

using CommandHandler = void (*)(AppSession&);

struct CommandEntry {
    Command command;
    CommandHandler handler;
};

constexpr size_t kCommandCount = static_cast<size_t>(Command::Count_);

// The table is indexed by command: entry k must be command k's.
constexpr bool inCommandOrder(const std::array<CommandEntry, kCommandCount>& table) {
    for (size_t k = 0; k < table.size(); ++k)
        if (static_cast<size_t>(table[k].command) != k || !table[k].handler) return false;
    return true;
}

}  // namespace

// Each menu item's handler, looked up by the command's number.
void AppSession::run(Command command) {
    static constexpr std::array<CommandEntry, kCommandCount> table{{
        {Command::Connect, [](AppSession& s) { s.connect.connectHostChosen(); }},
        {Command::AddHost, [](AppSession& s) { s.ports.window.openHostDialog(AddHostForm()); }},
        {Command::EditHost,
         [](AppSession& s) {
             if (auto form = s.hostCommands.EditHost()) s.ports.window.openHostDialog(*form);
         }},
        {Command::DeleteHost, [](AppSession& s) { s.hostCommands.DeleteHost(); }},
        {Command::ConnectAll, [](AppSession& s) { s.connectAll(); }},
        {Command::CloseAll, [](AppSession& s) { s.closer.CloseAllSessions(); }},
        {Command::Import, [](AppSession& s) { s.importCommand.ImportHosts(); }},
        {Command::DeleteAll, [](AppSession& s) { s.deleteAll(); }},
        {Command::Refresh, [](AppSession& s) { s.hostCommands.RefreshList(); }},
        {Command::SaveNow, [](AppSession& s) { s.appShell.saveNow(); }},
        {Command::Parameters, [](AppSession& s) { s.ports.window.openParametersDialog(); }},
        {Command::SortStart, [](AppSession& s) { s.sortCommands.EnterSortMode(); }},
        {Command::SortEnd, [](AppSession& s) { s.sortCommands.LeaveSortMode(); }},
        {Command::SetPassword, [](AppSession& s) { s.ports.window.openStartupPasswordDialog(); }},
        {Command::CancelPassword,
         [](AppSession& s) {
             s.passwordItem(&DatabaseProtection::CancelStartupPassword,
                            &SettingsCommands::CancelStartupPassword);
         }},
        {Command::RecoverPassword,
         [](AppSession& s) {
             s.passwordItem(&DatabaseProtection::ShowPasswordRecovery,
                            &SettingsCommands::ShowPasswordRecovery);
         }},
        {Command::ProtectDatabase, [](AppSession& s) { s.dbProtection.ProtectDatabase(); }},
        {Command::RememberOnThisComputer,
         [](AppSession& s) { s.dbProtection.RememberOnThisComputer(); }},
        {Command::HelpUsage, [](AppSession& s) { s.showHelp(TextId::HelpUsage); }},
        {Command::HelpImport, [](AppSession& s) { s.showHelp(TextId::HelpImport); }},
        {Command::HelpAbout, [](AppSession& s) { s.showHelp(TextId::HelpAbout); }},
        {Command::SkinClassic, [](AppSession& s) { s.settingsCommands.ChooseClassicSkin(); }},
        {Command::SkinWin8, [](AppSession& s) { s.settingsCommands.ChooseWin8Skin(); }},
        {Command::TrayShow, [](AppSession& s) { s.appShell.showProgram(); }},
        {Command::TrayExit, [](AppSession& s) { s.exitProgram(); }},
        {Command::QuickLocate,
         [](AppSession& s) { s.locator.QuickLocate(s.ports.window.searchText()); }},
        {Command::BatchEdit,
         [](AppSession& s) {
             if (auto form = s.batchCommands.BatchEdit()) s.ports.window.openBatchEditDialog(*form);
         }},
        {Command::CheckRdp, [](AppSession& s) { s.toggleRdpQuestion(); }},
        {Command::ImportOtherTools,
         [](AppSession& s) {
             if (auto preview = s.transferCommands.ImportOtherTools())
                 s.ports.window.openImportPreviewDialog(*preview);
         }},
        {Command::Export, [](AppSession& s) { s.ports.window.openExportDialog(); }},
        {Command::HelpFeatures, [](AppSession& s) { s.showHelp(TextId::HelpFeatures); }},
        {Command::AccountManager, [](AppSession& s) { s.ports.window.openAccountManagerDialog(); }},
    }};
    static_assert(inCommandOrder(table), "one handler per command, in the order of Command");
    const auto k = static_cast<size_t>(command);
    if (leaving || k >= kCommandCount) return;
    table[k].handler(*this);
}

// Changes are saved first, as the close box saves them; the checker is not
// waited for. A batch connect that is waiting between two hosts starts no
// further client once the window is gone.
void AppSession::exitProgram() {
    if (!appShell.confirmExit()) return;
    leaving = true;
    connect.abandonBatches();
    ports.window.destroyWindow();
}

template <typename... Args>
void AppSession::passwordItem(void (DatabaseProtection::*whileProtected)(Args...),
                              void (SettingsCommands::*otherwise)(Args...), Args... args) {
    if (dbProtection.handlesPasswordItems()) {
        (dbProtection.*whileProtected)(args...);
    } else {
        (settingsCommands.*otherwise)(args...);
    }
}

// With the filter empty these act on every row; with a filter they act on
// the rows shown, and their questions say so.
void AppSession::connectAll() {
    if (!rowFilter.active()) {
        connect.connectAllChosen();
        return;
    }
    ports.dialogs.waitProcessingEvents(10);
    if (ports.dialogs.messageBox(
            text(TextId::AskConnectFilteredPrefix) + std::to_string(rowFilter.visibleCount()) +
                text(TextId::AskConnectFilteredSuffix),
            Dialogs::Icon::Information, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    connect.ConnectRows(rowFilter.visibleRows());
}

void AppSession::deleteAll() {
    if (rowFilter.active()) {
        hostCommands.DeleteVisibleHosts(rowFilter);
    } else {
        hostCommands.DeleteAllHosts();
    }
}

bool AppSession::applyImportPreview(ImportPreview preview) {
    if (transferCommands.ApplyImport(std::move(preview)) > 0) appShell.saveChanges();
    return true;
}

bool AppSession::exportHosts(const ExportChoice& choice) {
    std::vector<int> rows = rowFilter.visibleRows();
    return transferCommands.ExportHosts(choice, rows, store.isProtected());
}

void AppSession::filterChanged(std::string_view text) {
    // Sort mode locks the box; a text that still arrives must not hide
    // rows while they are being moved.
    if (hostList.sortMode()) return;
    rowFilter.setText(text);
}

void AppSession::filterEscape() {
    ports.window.clearFilterBox();
    rowFilter.setText({});
}

void AppSession::visibleRowsChanged() {
    ports.window.visibleRowsChanged();
    ports.window.showFilterCount(filterCountText());
}

std::string AppSession::filterCountText() const {
    if (!rowFilter.active()) return {};
    return text(TextId::FilterCountPrefix) + std::to_string(rowFilter.visibleCount()) +
           text(TextId::FilterCountMiddle) + std::to_string(hostList.rowCount()) +
           text(TextId::FilterCountSuffix);
}

std::string AppSession::exportCountText() const {
    std::string line = text(TextId::ExportCountPrefix) + std::to_string(rowFilter.visibleCount()) +
                       text(TextId::ExportCountSuffix);
    if (rowFilter.active()) line += text(TextId::ExportCountFiltered);
    return line;
}

std::vector<std::string> AppSession::groupsInUse() const {
    std::vector<std::string> groups;
    for (int row = 0; row < hostList.rowCount(); ++row) {
        const auto& group = hostList.cellText(row, kColumnGroup);
        if (!group.empty()) groups.push_back(group);
    }
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

int AppSession::groupColumnWidth() const {
    const auto& kept = sessionSettings.groupColumnWidth;
    int pixels = 0;
    auto [end, ec] = std::from_chars(kept.data(), kept.data() + kept.size(), pixels);
    if (kept.empty() || ec != std::errc() || end != kept.data() + kept.size() || pixels < 0 ||
        pixels > kMostColumnWidth)
        return hostListColumns()[kColumnGroup].width;
    return pixels;
}

void AppSession::setGroupColumnWidth(int pixels) {
    pixels = std::clamp(pixels, 0, kMostColumnWidth);
    // The default is kept as no setting at all, so that a file whose
    // column was never touched keeps its bytes when saved.
    sessionSettings.groupColumnWidth =
        pixels == hostListColumns()[kColumnGroup].width ? std::string() : std::to_string(pixels);
}

AppSession::WindowSize AppSession::mainWindowSize() const {
    const FormLayout& layout = MainWindowLayout();
    const std::string& kept = sessionSettings.windowSize;
    const char* end = kept.data() + kept.size();
    WindowSize size{0, 0};
    auto [comma, widthError] = std::from_chars(kept.data(), end, size.width);
    if (kept.empty() || widthError != std::errc() || comma == end || *comma != ',')
        return {layout.width, layout.height};
    auto [last, heightError] = std::from_chars(comma + 1, end, size.height);
    if (heightError != std::errc() || last != end || size.width < kMainMinWidth ||
        size.height < kMainMinHeight || size.width > kMostWindowSize ||
        size.height > kMostWindowSize)
        return {layout.width, layout.height};
    return size;
}

void AppSession::setMainWindowSize(int width, int height) {
    width = std::clamp(width, kMainMinWidth, kMostWindowSize);
    height = std::clamp(height, kMainMinHeight, kMostWindowSize);
    const FormLayout& layout = MainWindowLayout();
    // The default is no setting at all, as for the group column.
    sessionSettings.windowSize = width == layout.width && height == layout.height
                                     ? std::string()
                                     : std::to_string(width) + "," + std::to_string(height);
}

bool AppSession::submitBatchEdit(const BatchEditForm& form, const BatchFields& typed) {
    return batchCommands.SubmitBatchEdit(form, typed);
}

std::optional<std::string> AppSession::verifyBatchCredentials(const BatchEditForm& form,
                                                              const BatchFields& typed,
                                                              std::function<void()> ended) {
    if (!credentials) return std::nullopt;
    return batchCommands.VerifyCredentials(form, typed, *credentials, std::move(ended));
}

bool AppSession::credentialCheckAvailable() const {
    return credentials && credentials->available();
}

std::optional<std::string> AppSession::accountUser(std::string_view account) const {
    if (account.empty()) return std::nullopt;
    const Account* found = hostList.accounts().find(account);
    if (!found) return std::nullopt;
    return found->user;
}

void AppSession::accountManagerAdd() { ports.window.openAccountDialog(AddAccountForm()); }

void AppSession::accountManagerEdit(int line) {
    if (auto form = accountCommands.EditAccount(line)) ports.window.openAccountDialog(*form);
}

bool AppSession::accountManagerDelete(int line) { return accountCommands.DeleteAccount(line); }

void AppSession::accountManagerPassword(int line) {
    auto name = accountCommands.ChosenAccount(line);
    if (!name) return;
    if (auto form = accountPasswordForm(*name)) ports.window.openAccountPasswordDialog(*form);
}

bool AppSession::submitAccount(const AccountForm& form, const AccountFields& typed) {
    return accountCommands.SubmitAccount(form, typed);
}

std::optional<AccountPasswordForm> AppSession::accountPasswordForm(std::string_view account) {
    return accountRotation.OpenAccountPassword(account, [this](int row) {
        auto seen = onlineChecker.lastResult(row);
        return seen && seen->reachable() && seen->rdp == RdpSecurity::Nla;
    });
}

std::optional<std::string> AppSession::verifyAccountPassword(const AccountPasswordForm& form,
                                                             std::string_view newPassword,
                                                             std::function<void()> ended) {
    if (!credentials) return std::nullopt;
    return accountRotation.VerifyAccountPassword(form, newPassword, *credentials, std::move(ended));
}

bool AppSession::submitAccountPassword(const AccountPasswordForm& form,
                                       std::string_view newPassword,
                                       std::string_view confirmation) {
    return accountRotation.SubmitAccountPassword(form, newPassword, confirmation,
                                                 [this] { return appShell.saveChanges(); });
}

bool AppSession::mayClose() { return appShell.mayClose(); }

void AppSession::sessionEnding() { appShell.sessionEnding(); }

void AppSession::onlineCheckTick() {
    if (!hostList.sortMode()) ports.platform.processes.trimWorkingSet();
    // Every sweep starts here, so each one runs with the settings as they
    // are now, whatever changed them since the last.
    useCheckSettings();
    onlineChecker.tick();
}

void AppSession::windowStateTick() { appShell.windowStateTick(); }

void AppSession::positionChanged() { appShell.positionChanged(); }

void AppSession::listDoubleClicked() { connect.listDoubleClicked(); }

void AppSession::listRightClicked() {
    if (!hostList.sortMode()) ports.window.popUpMenu(MenuId::Hosts);
}

bool AppSession::listKeyDown(int virtualKey) {
    bool used = hostList.sortMode() && (virtualKey == kKeyUp || virtualKey == kKeyDown);
    sortCommands.keyDown(virtualKey);
    return used;
}

void AppSession::trayLeftReleased() { appShell.restoreFromTray(); }

void AppSession::trayRightReleased() { ports.window.popUpMenu(MenuId::Tray); }

void AppSession::keyReported(int keyCode) {
    if (leaving) return;
    locator.keyReported(keyCode, ports.window.searchText());
}

std::optional<WindowPosition> AppSession::searchBoxFocused(const WindowRect& mainWindow) {
    return locator.searchBoxFocused(mainWindow);
}

bool AppSession::submitHost(const HostForm& form, const HostFields& typed) {
    return hostCommands.SubmitHost(form, typed);
}

void AppSession::setStartupPassword(std::string_view typed) {
    passwordItem<std::string_view>(&DatabaseProtection::ChangePassword,
                                   &SettingsCommands::SetStartupPassword, typed);
}

void AppSession::colourLoadedNote(int row) {
    cellColours.setCellColour(row, kColumnNote, kColourBlue, kColourWhite);
}

void AppSession::markCheckerIdle() { onlineChecker.arm(); }

void AppSession::stopChecker() { onlineChecker.stop(); }

}  // namespace korvan
