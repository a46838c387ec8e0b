#include "core/app/app_shell.h"

#include "core/store/account_list.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/gbk.h"
#include "core/base/paths.h"
#include "core/base/texts.h"
#include "core/connect/process_finder.h"
#include "core/settings/settings_commands.h"
#include "core/store/remote_db_document.h"

namespace korvan {

AppShell::AppShell(Ports shellPorts, ConfigStore& configStore, SessionSettings& sessionSettings,
                   HostList& hostList, std::string executableName,
                   std::filesystem::path importFolder)
    : ports(shellPorts),
      store(configStore),
      settings(sessionSettings),
      hosts(hostList),
      exeName(std::move(executableName)),
      importDir(std::move(importFolder)) {}

bool AppShell::anotherCopyRuns() {
    // This copy is in the list too, so a second match means another one.
    // Names compare byte for byte: a copy renamed, even only in letter case,
    // is a different program and may run beside this one. Only this user's
    // copies on this desktop count: another person's copy, or a process of
    // theirs that merely has the same name, must not keep this one from
    // starting.
    std::vector<std::string> names;
    std::vector<uint32_t> ids;
    ProcessFinder(ports.processes).listOwnProcesses(names, ids);
    int matches = 0;
    for (const auto& name : names) {
        if (name == exeName && ++matches > 1) return true;
    }
    return false;
}

StartupOutcome AppShell::setUp() {
    if (effects) effects->applySkin();
    hosts.setSortMode(false);

    if (anotherCopyRuns()) {
        ports.dialogs.messageBox(text(TextId::AlreadyRunning), Dialogs::Icon::Information,
                                 Dialogs::Buttons::Ok, Dialogs::Owner::None);
        return StartupOutcome::AlreadyRunning;
    }

    ports.window.createColumns();
    settings.applyDefaults();

    LoadReport report = store.load(settings, hosts, keyRequest);
    if (report.sealError) {
        const ErrorCode why = report.sealError->code;
        if (why == ErrorCode::WrongPassword) {
            ports.dialogs.messageBox(text(TextId::WrongPassword), Dialogs::Icon::None,
                                     Dialogs::Buttons::Ok, Dialogs::Owner::None);
        } else {
            const TextId message = why == ErrorCode::UnknownVersion ? TextId::DatabaseNewerFormat
                                                                    : TextId::DatabaseTampered;
            ports.dialogs.messageBox(text(message) + pathText(store.path()), Dialogs::Icon::Warning,
                                     Dialogs::Buttons::Ok, Dialogs::Owner::None);
        }
        return StartupOutcome::WrongPassword;
    }
    if (report.foreign) {
        ports.dialogs.messageBox(text(TextId::DatabaseNotOurs) + pathText(store.path()),
                                 Dialogs::Icon::Warning, Dialogs::Buttons::Ok,
                                 Dialogs::Owner::None);
        return StartupOutcome::Refused;
    }
    for (int i = 0; i < report.rowsAppended; ++i)
        ports.monitor.colourLoadedNote(report.firstRow + i);
    markSaved();
    // Rows an older version changed lost their account on loading: told
    // once, and the list counts as changed so that the next save keeps it.
    if (!report.detached.empty()) {
        savedContent = {};
        ports.dialogs.messageBox(detachedRowsMessage(report.detached), Dialogs::Icon::Information,
                                 Dialogs::Buttons::Ok, Dialogs::Owner::None);
    }
    // An empty list from a file that is there would look like hosts lost;
    // the file is kept, and the user is told where.
    if (report.damaged || report.unreadable) {
        const std::string message =
            report.damaged ? text(TextId::DatabaseDamaged) + pathText(store.damagedCopyPath())
                           : text(TextId::DatabaseUnreadable) + pathText(store.path());
        ports.dialogs.messageBox(message, Dialogs::Icon::Warning, Dialogs::Buttons::Ok,
                                 Dialogs::Owner::None);
    }

    started = false;
    // A protected file asked its own password already.
    if (settings.startupAuth == "1" && !store.isProtected()) {
        const std::string& prompt = text(TextId::StartupPasswordPrompt);
        std::string typed = ports.dialogs.askMaskedText(prompt, prompt).value_or(std::string());
        if (typed != settings.startupPassword) {
            ports.dialogs.messageBox(text(TextId::WrongPassword), Dialogs::Icon::None,
                                     Dialogs::Buttons::Ok, Dialogs::Owner::None);
            return StartupOutcome::WrongPassword;
        }
        started = true;
        ports.window.showWindowAndList();
    }

    // Hosts that went beside the file in an earlier run are in no list
    // now: said at every start until the user took them back and removed
    // the copy.
    if (auto copies = store.conflictCopies(); !copies.empty()) {
        std::string message = text(TextId::ConflictCopiesFound);
        for (const auto& copy : copies) message += pathText(copy) + "\r\n";
        message += text(TextId::ConflictCopiesHowTo);
        ports.dialogs.messageBox(message, Dialogs::Icon::Information, Dialogs::Buttons::Ok,
                                 Dialogs::Owner::None);
    }

    const std::string& checking = text(TextId::StatusChecking);
    for (int row = 0; row < hosts.rowCount(); ++row)
        hosts.setCellText(row, kColumnStatus, checking);

    started = true;
    ports.window.showWindowAndList();

    // The setting is known only now that Remote.db has been read; the skin
    // was put on before, for the dialogs of the steps above.
    if (effects && !SkinIsOn(settings)) effects->removeSkin();
    if (effects) effects->attachBanner();

    ports.monitor.markCheckerIdle();
    ports.timers.setPeriod(Timers::Id::OnlineCheck, kFirstTickMs);
    ports.timers.setPeriod(Timers::Id::WindowState, kFirstTickMs);
    return StartupOutcome::Ready;
}

std::string AppShell::pathText(const std::filesystem::path& path) {
    if (auto converted = utf16ToGbk(path.u16string())) return *converted;
    return utf8ToGbkLenient(pathToUtf8(path));
}

bool AppShell::save(bool closing) { return reportSave(store.save(settings, hosts), closing); }

void AppShell::markSaved() { savedContent = RemoteDbDocument::contentDigest(settings, hosts); }

bool AppShell::hasUnsavedChanges() const {
    return !savedContent || *savedContent != RemoteDbDocument::contentDigest(settings, hosts);
}

bool AppShell::reportSave(const Result<SaveOutcome>& saved, bool closing) {
    if (saved) {
        // A copy beside a changed file holds them too, and every later save
        // goes there.
        markSaved();
        if (saved.value() == SaveOutcome::SavedBeside) {
            ports.dialogs.messageBox(text(TextId::SavedBeside) + pathText(store.conflictPath()),
                                     Dialogs::Icon::Information, Dialogs::Buttons::Ok);
            return false;
        }
        return true;
    }
    std::string message;
    switch (saved.error().code) {
        case ErrorCode::WrongPassword:  // the copy beside a file protected meanwhile
            message = text(TextId::ConflictCopyNeedsPassword) + pathText(store.path());
            break;
        case ErrorCode::TooLarge:
            message = text(TextId::SaveTooLarge) + pathText(store.path());
            break;
        case ErrorCode::Busy:
            message = text(TextId::SaveBusy) + pathText(store.path());
            break;
        default:
            message = text(closing ? TextId::SaveFailedOnClose : TextId::SaveFailed) +
                      pathText(store.path());
            closing = false;  // that text says it already
            break;
    }
    if (closing) message += "\r\n" + text(TextId::SaveLostOnExit);
    ports.dialogs.messageBox(message, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
    return false;
}

bool AppShell::mayClose() {
    save(true);
    ports.dialogs.waitProcessingEvents(kCloseWaitMs);
    Dialogs::Answer answer = ports.dialogs.messageBox(
        text(TextId::AskExit), Dialogs::Icon::Information, Dialogs::Buttons::YesNo);
    if (answer != Dialogs::Answer::Yes) return false;
    ports.monitor.stopChecker();
    ports.dialogs.waitProcessingEvents(kCloseWaitMs);
    return true;
}

bool AppShell::confirmExit() {
    // Adding, editing, deleting and importing save nothing by themselves:
    // leaving by the tray must not drop them where the close box keeps them.
    if (hasUnsavedChanges()) {
        save(true);
        ports.dialogs.waitProcessingEvents(kCloseWaitMs);
    }
    return ports.dialogs.messageBox(text(TextId::AskExit), Dialogs::Icon::Information,
                                    Dialogs::Buttons::YesNo,
                                    Dialogs::Owner::None) == Dialogs::Answer::Yes;
}

void AppShell::saveNow() {
    if (!save(false)) return;
    // The save leaves out rows without an address or with a user name of
    // one blank (from "批量导入" or an old file); the message says how many,
    // so that no one takes them for saved.
    int leftOut = 0;
    for (int row = 0; row < hosts.rowCount(); ++row)
        if (!RemoteDbDocument::keepsHost(hosts.entry(row))) ++leftOut;
    std::string message = text(TextId::SaveSucceeded);
    if (leftOut > 0)
        message += text(TextId::SaveLeftOutPrefix) + std::to_string(leftOut) +
                   text(TextId::SaveLeftOutSuffix);
    ports.dialogs.messageBox(message, Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

void AppShell::sessionEnding() {
    if (!started || (endingSaved && !hasUnsavedChanges())) return;
    if (store.save(settings, hosts)) {
        markSaved();
        endingSaved = true;
    }
}

void AppShell::windowStateTick() {
    if (hosts.sortMode() || !started) return;
    ports.window.showWindowAndList();
    ports.timers.setPeriod(Timers::Id::WindowState, 0);
}

void AppShell::positionChanged() {
    if (ports.window.windowState() == ShellWindow::State::Minimised)
        ports.window.setWindowVisible(false);
}

void AppShell::restoreFromTray() {
    if (ports.window.windowState() == ShellWindow::State::Minimised) {
        ports.window.setWindowVisible(true);
        ports.window.setWindowState(ShellWindow::State::Normal);
    }
    ports.window.bringToFront();
}

void AppShell::showProgram() {
    ports.window.setWindowVisible(true);
    ports.window.setWindowState(ShellWindow::State::Normal);
    ports.window.activate();
}

}  // namespace korvan
