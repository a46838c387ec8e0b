#pragma once

#include <QApplication>
#include <functional>

namespace korvan {

// The program's QApplication. Every menu command, button, timer tick and
// posted result reaches the program as an event through notify(); an
// exception that escaped one would unwind through Qt, which does not
// survive it, and end the program without a word. Here it stops at its
// event: the user is told once, with the fixed text of an unexpected
// failure, and the program goes on with the next event. A failure while
// that message is still open is not told again. A failure in an event of
// another thread is told on the GUI thread.
class GuardedApplication final : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // How a failure is told; by default a warning box owned by no window.
    // Tests may record instead.
    std::function<void()> tellFailure;

private:
    void tell();
    void showFailure();

    bool telling = false;
};

}  // namespace korvan
