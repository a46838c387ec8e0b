#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/ports/dialogs.h"
#include "core/ports/effects.h"
#include "core/ports/processes.h"
#include "core/ports/timers.h"
#include "core/store/config_store.h"
#include "core/store/content_digest.h"
#include "core/store/host_list.h"
#include "core/store/session_settings.h"

namespace korvan {

// What the shell asks of the main window. The window implements it; tests
// record the calls. GUI thread only.
class ShellWindow {
public:
    enum class State { Normal, Minimised, Maximised };

    virtual ~ShellWindow() = default;

    // Creates the list columns (hostListColumns()) with their titles and
    // widths, the group column at AppSession::groupColumnWidth().
    virtual void createColumns() = 0;
    // Makes the main window and the host list visible (no activation).
    virtual void showWindowAndList() = 0;

    virtual State windowState() = 0;
    virtual void setWindowState(State state) = 0;
    virtual void setWindowVisible(bool visible) = 0;
    // Activates the window.
    virtual void activate() = 0;
    // Puts the window in front of every other one even when another program
    // is active: always-on-top on, activate, always-on-top off.
    virtual void bringToFront() = 0;
};

// What the shell asks of the reachability monitor. GUI thread only.
class ShellMonitor {
public:
    virtual ~ShellMonitor() = default;
    // Colours the note cell of a row loaded from the file blue on white.
    virtual void colourLoadedNote(int row) = 0;
    // Marks the checker idle; the next online-check tick may start a sweep.
    virtual void markCheckerIdle() = 0;
    // Ends a running check worker at once; no row is updated afterwards.
    virtual void stopChecker() = 0;
};

// How the set-up of the main window ended.
enum class StartupOutcome {
    Ready,           // the window is shown and both timers are armed
    AlreadyRunning,  // another copy runs: the process ends with exit code 0
    WrongPassword,   // the start-up password was wrong: destroy the window, save nothing
    Refused,         // Remote.db is a link to a file that is not ours: the same as WrongPassword
};

// The main window's life from set-up to closing: the order of the start-up
// steps, the two ways out, saving on demand and showing the window again
// from the tray. Everything here runs on the GUI thread.
class AppShell {
public:
    struct Ports {
        Dialogs& dialogs;
        Timers& timers;
        Processes& processes;
        ShellWindow& window;
        ShellMonitor& monitor;
    };

    // `executableName` is this program's file name without directory, as
    // GBK, the way the process list reports it. `importFolder` is the first
    // folder of the import dialog.
    AppShell(Ports ports, ConfigStore& store, SessionSettings& settings, HostList& hosts,
             std::string executableName, std::filesystem::path importFolder);

    // The effects that set-up turns on; without them (korvanctl, most tests)
    // the window keeps the standard look and a still banner.
    void setEffects(Effects* windowEffects) { effects = windowEffects; }
    // How set-up gets the key of a protected Remote.db; without one such a
    // file is not opened.
    void setKeyRequest(ConfigStore::KeyRequest request) { keyRequest = std::move(request); }

    // The creation handler of the main window. The skin goes on first, so
    // that every message box and the password prompt of set-up wear it. A
    // Remote.db that is there but cannot be read is told of once, with
    // where its copy will be kept, right after the load. On
    // AlreadyRunning nothing else has been touched (no column, setting or
    // file); on WrongPassword the hosts are loaded but nothing is ever saved,
    // no timer is armed, and the skin stays whatever the setting says.
    //
    // A protected Remote.db asks its own password through the key request
    // instead of the start-up password (which it ignores); one that does not
    // open ends the same way as a wrong start-up password, with "密码错误！"
    // or, for a changed or later-format file, a text that names it. The
    // file stays as it is.
    //
    // A Remote.db that is a link to a file of another kind is refused with
    // a message that names it (Refused): the program ends, the link's
    // target untouched. While copies of an earlier conflict lie beside the
    // file, one message names them and says how to take their hosts back.
    StartupOutcome setUp();

    // The close box. Saves first (a failed save is reported before the
    // question, so that the user can still say No and keep the window; so
    // is a save that went beside a file another program changed), then
    // asks; true lets the window close, after the checker was stopped.
    bool mayClose();

    // "退出程序": when the hosts or settings changed since the load or the
    // last save, saves first as the close box does (a failure told before
    // the question); then asks without an owner window. True means destroy
    // the window at once, without stopping the checker. With nothing
    // changed nothing is written: a file another program changed meanwhile
    // stays its own.
    bool confirmExit();

    // Whether the hosts or settings differ from what the file held when it
    // was loaded or last saved by this program (any save that reported
    // through reportSave() or sessionEnding() counts). Reads every host.
    bool hasUnsavedChanges() const;

    // "立即保存": saves and says whether it worked, naming the file when not
    // (and why, when the file would be too large or is in use), or naming
    // the copy the hosts went to when another program changed the file.
    void saveNow();
    // Saves after a command that changed the list, telling the user only of
    // a failure (or of the copy beside a changed file). True when saved.
    bool saveChanges() { return save(false); }

    // The user logs off, shuts the computer down or the program is told
    // to end: the close box will not be asked, so the hosts are saved now,
    // without a question. There is no one left to tell of a failure; the
    // old file stays as it was. A platform may tell more than once (asked,
    // then told; the session manager, then a signal): a later call writes
    // again only what changed since.
    void sessionEnding();

    // Tick of the window-state timer: shows the window and the list once and
    // stops the timer, unless sort mode is on.
    void windowStateTick();

    // The window's position or state changed: a minimised window is hidden,
    // so that only the tray icon brings it back.
    void positionChanged();
    // Left button released on the tray icon.
    void restoreFromTray();
    // "显示程序" in the tray menu.
    void showProgram();

    // Tells the user how a save ended unless it was plain success, which
    // it returns true for (see save()); the protection commands save too.
    bool reportSave(const Result<SaveOutcome>& saved, bool closing);

    bool startupComplete() const { return started; }
    const std::filesystem::path& importFolder() const { return importDir; }

    // The period both timers get as the last set-up step.
    static constexpr int kFirstTickMs = 100;
    // The pause around the exit question, while messages keep flowing.
    static constexpr int kCloseWaitMs = 20;

private:
    bool anotherCopyRuns();
    // A path as GBK, for a message.
    static std::string pathText(const std::filesystem::path& path);
    // Saves and tells the user of anything but plain success, which it
    // returns true for. `closing`: a failure also says that the changes
    // are lost when the window closes.
    bool save(bool closing);
    // The hosts and settings are what the file holds now.
    void markSaved();

    Ports ports;
    ConfigStore& store;
    SessionSettings& settings;
    HostList& hosts;
    std::string exeName;
    std::filesystem::path importDir;
    Effects* effects = nullptr;
    ConfigStore::KeyRequest keyRequest;
    bool started = false;
    // What the file held at the load or last save, for hasUnsavedChanges();
    // none before the load, or after a load that opened nothing.
    std::optional<ContentDigest> savedContent;
    // sessionEnding() saved once already.
    bool endingSaved = false;
};

}  // namespace korvan
