// Keys on a real X display: the Enter-key watch and typing into the
// dialogs. The offscreen tests hand a key straight to a widget; here the
// keys come from the X server (typed with xdotool), reach Qt's platform
// window first and are passed on to the focus widget from there, as a
// keyboard's keys are.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "core/forms/host_dialog_layout.h"
#include "linux/app/form_widgets.h"
#include "linux/app/guarded_application.h"
#include "linux/app/main_window.h"
#include "linux/app/window_platform.h"

using namespace korvan;

namespace {

// Sends keys through the X server, to whichever window has the focus.
void xdotool(const QStringList& arguments) {
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

}  // namespace

class EnterKeyX11Test : public QObject {
    Q_OBJECT

    testing::WindowPlatform platform;
    std::unique_ptr<MainWindow> window;

    QLineEdit& searchBox() { return *window->findChild<QLineEdit*>(controlName(kMainSearchBox)); }
    int selected() { return window->session().hosts().selectedIndex(); }

private slots:
    void init() {
        platform.store({{"n", "127.0.0.5", "u", "p", "bj/roomA"},
                        {"n", "127.0.0.6", "u", "p", "bj/roomA"},
                        {"n", "127.0.0.7", "u", "p", "bj/roomA"}});
        window = std::make_unique<MainWindow>(
            platform.ports(),
            SessionOptions{testing::kWindowDatabase, "korvan3389", "/home/user/Desktop"});
        window->dialogs().otherwise = Dialogs::Answer::Ok;
        QCOMPARE(window->start(), StartupOutcome::Ready);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() { window.reset(); }

    // Typed into "主机备注信息或IP：", Enter and keypad Enter select the row.
    void enterInTheSearchBoxSelectsTheTypedAddress() {
        struct Case {
            const char* typed;
            const char* key;
            int row;
        } cases[] = {{"127.0.0.7", "Return", 2}, {"127.0.0.6", "KP_Enter", 1}};
        for (const auto& c : cases) {
            searchBox().clear();
            searchBox().setFocus();
            QTRY_VERIFY(searchBox().hasFocus());
            xdotool({"type", "--delay", "20", c.typed});
            QTRY_COMPARE(searchBox().text(), QString::fromLatin1(c.typed));
            xdotool({"key", c.key});
            QTRY_COMPARE(selected(), c.row);
        }
    }

    // Enter in a dialog presses the dialog's button and runs no search in
    // the main window behind it.
    void enterInADialogIsTheDialogs() {
        searchBox().setText("127.0.0.5");
        window->hostList().selectRow(2);
        QCOMPARE(selected(), 2);
        bool accepted = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->isActiveWindow());
            dialog->findChild<QLineEdit*>(controlName(kHostPassword))->setText("pw");
            auto* address = dialog->findChild<QLineEdit*>(controlName(kHostAddress));
            address->setFocus();
            QTRY_VERIFY(address->hasFocus());
            xdotool({"type", "--delay", "20", "127.0.0.9"});
            QTRY_COMPARE(address->text(), QStringLiteral("127.0.0.9"));
            xdotool({"key", "Return"});
            QTRY_VERIFY(!dialog->isVisible());
            accepted = dialog->result() == QDialog::Accepted;
        });
        window->action(Command::AddHost)->trigger();
        QVERIFY(accepted);
        QCOMPARE(window->session().hosts().rowCount(), 4);
        QVERIFY(!window->session().hosts().isSelected(0));
    }

    // Typed into the group box, the start of a group in use stays what was
    // typed: completion may offer "bj/roomA", never put it in the box.
    void aTypedGroupIsStoredAsTyped() {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->isActiveWindow());
            dialog->findChild<QLineEdit*>(controlName(kHostAddress))->setText("127.0.0.9");
            dialog->findChild<QLineEdit*>(controlName(kHostPassword))->setText("pw");
            auto* groups = dialog->findChild<QComboBox*>(controlName(kHostGroupBox));
            groups->setFocus();
            QTRY_VERIFY(groups->hasFocus());
            xdotool({"type", "--delay", "20", "bj"});
            QTRY_COMPARE(groups->lineEdit()->text().left(2), QStringLiteral("bj"));
            QTest::qWait(100);
            QCOMPARE(groups->currentText(), QStringLiteral("bj"));
            dialog->findChild<QPushButton*>(controlName(kHostButton))->click();
        });
        window->action(Command::AddHost)->trigger();
        QCOMPARE(window->session().hosts().rowCount(), 4);
        QCOMPARE(window->session().hosts().cellText(3, kColumnGroup), "bj");
    }
};

int main(int argc, char* argv[]) {
    GuardedApplication app(argc, argv);
    EnterKeyX11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "enter_key_x11_test.moc"
