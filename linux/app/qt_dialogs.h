#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/dialogs.h"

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

}  // namespace korvan
