#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/dialogs.h"
#include "core/ports/file_picker.h"
#include "core/ports/gui_thread.h"
#include "core/ports/timers.h"

namespace korvan {

// Message boxes, waits and the masked prompt as Qt dialogs. A test answers
// them in advance: queued answers and texts are used, in order, instead of
// showing anything, and every message is recorded either way.
class QtDialogs final : public Dialogs {
public:
    struct Shown {
        QString text;
        Icon icon;
        Buttons buttons;
        Owner owner;
    };

    // The window that owns the boxes and that setMainWindowEnabled locks.
    void setMainWindow(QWidget* window) { mainWindow = window; }

    Answer messageBox(std::string_view text, Icon icon, Buttons buttons, Owner owner) override;
    void waitProcessingEvents(int milliseconds) override;
    void setMainWindowEnabled(bool enabled) override;
    std::optional<std::string> askMaskedText(std::string_view title,
                                             std::string_view prompt) override;

    // Next-answer hooks for tests. With none queued, `otherwise` (when set)
    // answers every further box.
    std::deque<Answer> nextAnswers;
    std::optional<Answer> otherwise;
    std::deque<std::optional<std::string>> nextMaskedTexts;  // GBK; nullopt cancels
    std::vector<Shown> shown;

private:
    QPointer<QWidget> mainWindow;
};

// The two window timers; ticks arrive on the GUI thread.
class QtTimers final : public Timers {
public:
    QtTimers(std::function<void()> onlineCheckTick, std::function<void()> windowStateTick);
    void setPeriod(Id timer, int milliseconds) override;
    int period(Id timer) const override;

private:
    QTimer& timer(Id id) { return id == Id::OnlineCheck ? onlineCheck : windowState; }

    QTimer onlineCheck;
    QTimer windowState;
    int periods[2] = {0, 0};
};

// Posts work to the thread of `receiver` (the GUI thread). Work posted after
// the receiver is gone is dropped with the receiver's queued events.
class QtGuiThread final : public GuiThread {
public:
    explicit QtGuiThread(QObject& target) : receiver(target) {}
    void post(std::function<void()> work) override;

private:
    QObject& receiver;
};

// The import's open-file dialog. It starts in `firstFolder` (the desktop)
// and then in the folder the last choice came from. A test queues the
// dialog's outcomes instead.
class QtFilePicker final : public FilePicker {
public:
    explicit QtFilePicker(std::filesystem::path firstFolder) : folder(std::move(firstFolder)) {}
    void setParent(QWidget* parent) { parentWindow = parent; }
    std::optional<std::filesystem::path> chooseFileToOpen(std::string_view title,
                                                          std::string_view pattern) override;

    std::deque<std::optional<std::filesystem::path>> nextChoices;
    // The folder the dialog opens in next time.
    const std::filesystem::path& currentFolder() const { return folder; }

private:
    std::filesystem::path folder;
    QPointer<QWidget> parentWindow;
};

}  // namespace korvan
