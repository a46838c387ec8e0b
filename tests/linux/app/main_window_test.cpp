// The real main window on the offscreen platform, over fakes of the
// platform ports: each test catches a wiring fault between a widget and the
// core's session (a command that does not arrive, a text not converted, a
// colour not shown), not the rules the core's own tests cover.

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <array>
#include <csignal>
#include <functional>
#include <memory>
#include <new>

#include "core/base/gbk.h"
#include "core/effects/carried_skin.h"
#include "core/effects/skin_block.h"
#include "core/forms/account_dialog_layout.h"
#include "core/forms/account_password_dialog_layout.h"
#include "core/forms/batch_edit_dialog_layout.h"
#include "core/forms/export_dialog_layout.h"
#include "core/forms/host_dialog_layout.h"
#include "core/forms/import_preview_dialog_layout.h"
#include "core/forms/password_progress_layout.h"
#include "core/ports/credential_check.h"
#include "core/store/config_store.h"
#include "core/store/sealed_envelope.h"
#include "linux/app/form_widgets.h"
#include "linux/app/guarded_application.h"
#include "linux/app/main_window.h"
#include "linux/app/qt_effects.h"
#include "linux/app/qt_file_picker.h"
#include "linux/app/qt_text.h"
#include "linux/app/ripple_banner.h"
#include "linux/app/window_platform.h"

using namespace korvan;
using Answer = Dialogs::Answer;

namespace {

// Drives MainWindow over the fake platform's ports, one private slot per wiring path, and reads
// results back through the window's model, widgets and session and through the fakes' records.
// Before each slot, init creates a fresh fake platform and effects object; open builds the window
// on them, and started also runs its start-up. cleanup destroys the window first, because it was
// built on pointers into the other two. Dialogs are driven from inside their own modal loops:
// withDialog queues a zero timer before the opening call, and onNextModal polls for modals opened
// deeper. Questions and password prompts go through the fake dialogs port, which records each
// message it shows and hands out queued answers.
const std::filesystem::path& kDatabase = testing::kWindowDatabase;
using Platform = testing::WindowPlatform;

// Builds the model index for the cell and converts the role's variant to a brush. A cell with no
// brush for that role gives a default QBrush, whose colour is black, so it reads the same as one
// coloured black.
QColor colourOf(MainWindow& window, int row, int column, int role) {
    return window.model().data(window.model().index(row, column), role).value<QBrush>().color();
}

// Runs `inside` on the next modal dialog once it is shown, then waits until
// `open` has returned.
void withDialog(const std::function<void(QDialog&)>& inside, const std::function<void()>& open) {
    // Set from inside the timer, so a false value after open() means that no modal loop processed
    // the timer before open() returned.
    bool ran = false;
    // Queued before open() runs, so it fires on the first turn of the dialog's own exec loop,
    // where activeModalWidget is already that dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failing QVERIFY here returns only from the lambda; ran then stays false, and the check
        // after open() reports the failure in the test itself.
        QVERIFY(dialog);
        // Runs with the dialog still open, so `inside` can click, type and read the fake dialogs
        // port while the dialog's exec loop is live.
        inside(*dialog);
        ran = true;
        // Rejecting a dialog that `inside` left open ends its exec loop, so open() returns instead
        // of waiting forever for a user.
        if (dialog->isVisible()) dialog->reject();
    });
    // Blocks inside the dialog's exec until the dialog closes, either through `inside` pressing a
    // button or through the reject above.
    open();
    // Confirms that the dialog was really shown and driven, not just that open() returned.
    QVERIFY(ran);
}

// Runs `inside` on the next modal window once it is shown, from the event
// loop of whatever opened it (a dialog, a message box, a failure); true once
// it ran.
std::shared_ptr<bool> onNextModal(std::function<void(QWidget&)> inside) {
    // Shared, so the caller can read the flag after this function has returned and while the timer
    // lambda still holds its own copy.
    auto ran = std::make_shared<bool>(false);
    // Has no parent and owns itself: it is deleted by deleteLater once it has fired, or by the
    // ten-second timer.
    auto* poll = new QTimer;
    // Captures the timer pointer and the shared flag by value, because the lambda runs long after
    // this function has returned.
    QObject::connect(poll, &QTimer::timeout, [=] {
        // Checked on every tick of whatever loop is running, including a dialog's exec nested
        // inside another dialog's button click.
        QWidget* modal = QApplication::activeModalWidget();
        // A modal that exists but is not yet shown is skipped, so `inside` never drives a window
        // that is still being set up.
        if (!modal || !modal->isVisible()) return;
        // Stopped before `inside` runs, so a modal opened from inside `inside` cannot make this
        // poll fire a second time.
        poll->stop();
        // Deferred deletion, because the timer is still delivering its own timeout signal at this
        // point.
        poll->deleteLater();
        *ran = true;
        // The flag is already set when this runs, so the caller's check on the flag proves the
        // modal came, and any QVERIFY inside reports its own failure.
        inside(*modal);
    });
    // Checks every five milliseconds instead of one zero timer, because the modal may appear only
    // after several turns of a nested loop.
    poll->start(5);
    // A window that never comes must not be answered in a later test.
    QTimer::singleShot(10000, poll, &QObject::deleteLater);
    // Read by the caller once the call that opened the modal has returned, as in QVERIFY(*added).
    return ran;
}

// Keeps a picture of the widget for people to look at, when the build
// asks for them (KORVAN_PICTURES names the folder).
void keepPicture(QWidget& widget, const char* name) {
    // Reads the folder at each call. An unset or empty variable means no picture is kept.
    QString folder = qEnvironmentVariable("KORVAN_PICTURES");
    // grab renders the widget off screen with its current contents. The save result is not
    // checked, so a folder that cannot be written fails silently.
    if (!folder.isEmpty()) widget.grab().save(folder + "/" + name + ".png");
}

// Looks up a form control of the given widget type by the object name that controlName gives for
// the id.
template <typename W>
W* control(QWidget& form, int id) {
    // Gives null when no child of that type carries the name; the host-dialog test relies on this
    // to show that the account box is absent.
    return form.findChild<W*>(controlName(id));
}

// Types the text key by key, as a keyboard with an input method would:
// QTest::keyClicks takes Latin-1 only.
void typeText(QWidget* widget, const QString& text) {
    // Walks the text in UTF-16 code units and sends one press and one release for each, with key
    // code zero and the unit as the event's text.
    for (QChar c : text) {
        // A line edit inserts the event's text even though the key code is zero, which is how
        // non-Latin-1 characters get in.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        // sendEvent delivers synchronously, so each character's edit signals fire before the next
        // one is sent; this is why the filter narrows while the text is still being typed.
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Lists every item of a combo box in its order, including an empty first item, so the tests can
// compare the whole set of choices.
QStringList choices(QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    return items;
}

// The batch dialog's "先验证" without FreeRDP: it keeps what it was asked
// to try and answers when the test says.
struct FakeCredentialCheck final : CredentialCheck {
    // The targets of the latest check, replaced at each call, so the tests can see which rows and
    // credentials were tried.
    std::vector<CredentialTarget> tried;
    // The completion handed to check, kept and not called. The test calls it to play a result that
    // arrives later.
    std::function<void(std::vector<CredentialOutcome>)> answer;
    // Always available, so the batch dialog offers its verify button.
    bool available() const override { return true; }
    // The unnamed int argument is ignored. Nothing is answered until the test calls `answer`.
    void check(std::vector<CredentialTarget> targets, int,
               std::function<void(std::vector<CredentialOutcome>)> done) override {
        // Moved in, so the latest call replaces whatever an earlier call stored.
        tried = std::move(targets);
        answer = std::move(done);
    }
};

// Tells a model that the filter's rows changed, as the session tells the
// window.
struct FilterToModel final : RowFilterObserver {
    // Must point at the model before the filter reports a change, because visibleRowsChanged
    // dereferences it unchecked.
    HostTableModel* model = nullptr;
    // Passes the filter's notice straight to the model, the same path the session uses for the
    // window's model.
    void visibleRowsChanged() override { model->visibleRowsChanged(); }
};

}  // namespace

// QtTest runs each private slot in turn, calling init before it and cleanup after it, so no test
// sees an earlier test's window or fakes.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Platform> platform;
    // Handed to the window as a raw pointer by open, so it must outlive the window.
    std::unique_ptr<QtEffects> effects;
    // Kept in the fixture so that helpers such as cell and lastMessage read the window that is
    // open now; tests reset it to simulate a restart.
    std::unique_ptr<MainWindow> window;

    // Builds the window without starting it. The start-up tests call start themselves to see each
    // StartupOutcome, and the options set the smallest key derivation, run once per protect and
    // once per unlock.
    MainWindow& open(bool withEffects = true) {
        // Fixes the database path, the program's name and the desktop folder the file picker
        // starts in, and sets CRLF as the import line ends, which the LF import test reads past.
        SessionOptions options{kDatabase, "korvan3389", "/home/user/Desktop", ImportLineEnds::CrLf};
        // The smallest key derivation: one runs per protect and per unlock.
        options.kdf = KdfParams{1, 8};
        // With withEffects false the window gets no effects object, which is how the effects test
        // shows that the session is what turns the look and the banner on.
        window = std::make_unique<MainWindow>(platform->ports(), options,
                                              withEffects ? effects.get() : nullptr);
        // Any question or message that has no queued answer is answered Ok, so a question a test
        // did not plan for does not block the run.
        window->dialogs().otherwise = Answer::Ok;
        // Returned so tests can chain on it, as in open().dialogs().nextMaskedTexts = ….
        return *window;
    }
    // Builds the window and runs the start-up; all tests that need a ready window go through here.
    MainWindow& started() {
        open();
        // qFatal ends the whole run rather than one slot, because a helper that returns a
        // reference cannot use QVERIFY, which returns void.
        if (window->start() != StartupOutcome::Ready) qFatal("the window did not start");
        return *window;
    }
    QString lastMessage() {
        // An empty QString when nothing has been shown, so startsWith and contains checks fail
        // instead of reading past the end.
        return window->dialogs().shown.empty() ? QString() : window->dialogs().shown.back().text;
    }
    // Dereferences the lookup, so a missing search box crashes the run instead of failing a check.
    QLineEdit& searchBox() { return *window->findChild<QLineEdit*>(controlName(kMainSearchBox)); }
    QLineEdit& filterBox() { return *window->findChild<QLineEdit*>(controlName(kMainFilterBox)); }
    // The note of every row the table shows, in its order.
    QStringList shownNotes() {
        // Goes by the model's row count, so under a filter only the rows shown are listed, in
        // table order.
        QStringList notes;
        for (int row = 0; row < window->model().rowCount(); ++row) notes << cell(row, kColumnNote);
        return notes;
    }
    // Selects through the view's selection model, the path a user's click takes, so the window
    // must carry the choice to the core's selection. The rows are table rows, which are filtered
    // positions while a filter is on.
    void selectRows(std::initializer_list<int> rows) {
        auto& view = window->hostList();
        // Starts from an empty selection, so the listed rows are exactly what is selected
        // afterwards.
        view.clearSelection();
        // The Rows flag widens each column-0 index to the whole row, as SelectRows behaviour does
        // for a click.
        for (int row : rows)
            view.selectionModel()->select(window->model().index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The view's selected rows in ascending order; sorting is needed because selectedRows keeps
    // the order in which rows were selected.
    std::vector<int> viewRows() {
        std::vector<int> rows;
        for (const auto& index : window->hostList().selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The display text of one cell, converted from the model's variant; an index past the rows
    // gives an empty string.
    QString cell(int row, int column) {
        return window->model().data(window->model().index(row, column), Qt::DisplayRole).toString();
    }
    // Adds a host through "添加主机", as the user would.
    void addHost(const char* address) {
        // Opens the add dialog through its menu action and confirms it, so the new host takes the
        // session's full add path and becomes an unsaved change.
        withDialog(
            [&](QDialog& d) {
                // Only the address and password are typed; note and user keep the dialog's
                // defaults.
                control<QLineEdit>(d, kHostAddress)->setText(address);
                control<QLineEdit>(d, kHostPassword)->setText("pw");
                // Clicking the button closes the dialog when the host is accepted, so withDialog
                // has nothing left to reject.
                control<QPushButton>(d, kHostButton)->click();
            },
            [&] { window->action(Command::AddHost)->trigger(); });
    }
    // The address of every host Remote.db holds now.
    QStringList storedAddresses() {
        // Loads into a separate settings and host list, so the window's session in memory plays no
        // part.
        SessionSettings settings;
        HostList hosts;
        // Reads through the fake files, so the result is what was last written to Remote.db.
        ConfigStore(platform->files, kDatabase).load(settings, hosts);
        QStringList addresses;
        for (int row = 0; row < hosts.rowCount(); ++row)
            addresses << fromGbk(hosts.cellText(row, kColumnAddress));
        return addresses;
    }

private slots:
    void init() {
        // A fresh fake platform for each test, so the file contents, written paths, started
        // processes and vault are empty at the start.
        platform = std::make_unique<Platform>();
        // A fresh effects object, so one test's look cannot carry into another window.
        effects = std::make_unique<QtEffects>();
        // Each window starts from the standard look; only its own set-up
        // may put the skin on.
        qApp->setStyleSheet(QString());
    }
    void cleanup() {
        // The window goes first: it was built on this platform's ports and this effects object,
        // and must not outlive them.
        window.reset();
        // The effects object goes before the platform, mirroring the order in which open passed
        // them to the window.
        effects.reset();
        platform.reset();
    }

    // The model hears of each change after the core made it; Qt's model
    // tester checks that the view still sees a consistent table throughout.
    void theModelStaysConsistentThroughEveryKindOfChange() {
        // Builds the core's list, filter and colours with a bare model, without the window, so
        // that only the model's notices to its views are under test.
        HostList hosts;
        RowFilter filter(hosts);
        CellColourTable colours;
        HostTableModel model(hosts, filter, colours);
        FilterToModel toModel;
        toModel.model = &model;
        // Hooks the filter to the model by hand, as the session does for the window, so filtered
        // row changes reach the view.
        filter.setObserver(&toModel);
        // The tester checks every signal and row count the model gives and fails the test through
        // QtTest at the first inconsistency.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Five rows whose notes are 0 to 4, each added and then edited, so that both the insert
        // and the cell change notices are exercised.
        for (int i = 0; i < 5; ++i)
            hosts.setCellText(hosts.appendRow(), kColumnNote, std::to_string(i));
        // Three empty rows added in one call, so the tester also sees a multi-row insert.
        hosts.appendRows(std::vector<HostEntry>(3));
        QCOMPARE(model.rowCount(), 8);
        hosts.selectRow(2);
        hosts.selectRow(3);
        HostList::RowBlock block{2, 3};
        // Moves the selected block up by one row; afterwards note 2 sits in row 1, which the next
        // check shows through the model.
        hosts.shiftBlocks({&block, 1}, -1);
        QCOMPARE(model.data(model.index(1, kColumnNote), Qt::DisplayRole).toString(), "2");
        // Colour changes come from the colour table, not the host list, and must still reach the
        // view as a data change.
        colours.setCellColour(7, kColumnStatus, kColourBlue, kColourWhite);
        QCOMPARE(
            model.data(model.index(7, kColumnStatus), Qt::ForegroundRole).value<QBrush>().color(),
            QColor(0, 0, 255));
        // With row 0 removed the notes run 2, 3, 1, 4 and then three empty rows.
        hosts.deleteRow(0);
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(model.data(model.index(0, kColumnNote), Qt::DisplayRole).toString(), "2");
        // Filtered: the table's rows are the matching ones, also while rows
        // come and go behind the filter.
        filter.setText("3");
        // Only the note 3 matches, and it lives in host row 1, which table row 0 now stands for.
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.hostRow(0), 1);
        hosts.setCellText(hosts.appendRow(), kColumnNote, "13");
        // Deleting host row 0 while the filter is on: note 3 is now host 0, the new note 13 is
        // host 6, and both stay visible.
        hosts.deleteRow(0);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1, kColumnNote), Qt::DisplayRole).toString(), "13");
        // tableRow maps a host row to its table row; host 1 now holds note 1, which does not match
        // the filter, so it has none and gives -1.
        QCOMPARE(model.tableRow(0), 0);
        QCOMPARE(model.tableRow(1), -1);
        // Colouring host 6 must repaint table row 1, the row that shows that host under the
        // filter.
        colours.setCellColour(6, kColumnNote, kColourBlue, kColourWhite);
        QCOMPARE(
            model.data(model.index(1, kColumnNote), Qt::ForegroundRole).value<QBrush>().color(),
            QColor(0, 0, 255));
        // Clearing the filter brings all seven rows back.
        filter.setText("");
        QCOMPARE(model.rowCount(), 7);
        // Deleting every row leaves an empty model and one that stays consistent.
        hosts.deleteAll();
        QCOMPARE(model.rowCount(), 0);
        // A colour set for a row that does not exist must send no notice, which the tester would
        // otherwise flag as an invalid index.
        colours.setCellColour(3, kColumnNote, kColourBlue,
                              kColourWhite);  // beyond the rows: no signal
    }

    // A batch of check results (per host the status, its colour and the
    // note's colour) reaches the view as one notice per changed row, or one
    // for the whole table past half its rows, and nothing for what stayed
    // as it was. Changes outside a batch are told at the next turn of the
    // event loop, to the rows their hosts have then.
    void aBatchOfChangesIsToldOncePerRowOrOnceForAll() {
        // A bare model over ten empty rows, with the tester still watching for inconsistent
        // notices.
        HostList hosts;
        RowFilter filter(hosts);
        CellColourTable colours;
        HostTableModel model(hosts, filter, colours);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        hosts.appendRows(std::vector<HostEntry>(10));
        // Counts dataChanged notices from here on; each batch below clears the count first.
        QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
        // Changes one status and two colours per row and then flushes, so the batch is told at the
        // flush and not at each change.
        auto applyBatch = [&](int first, int last, const char* status) {
            spy.clear();
            for (int row = first; row <= last; ++row) {
                hosts.setCellText(row, kColumnStatus, status);
                colours.setCellColour(row, kColumnStatus, kColourBlue, kColourWhite);
                colours.setCellColour(row, kColumnNote, kColourBlue, kColourWhite);
            }
            model.flushChanges();
        };
        // Gives the top-left and bottom-right cells of one recorded notice as row, column, row,
        // column.
        auto told = [&](int i) {
            auto from = spy.at(i).at(0).value<QModelIndex>();
            auto to = spy.at(i).at(1).value<QModelIndex>();
            return std::array<int, 4>{from.row(), from.column(), to.row(), to.column()};
        };
        constexpr int kLast = kColumnCount - 1;

        // Four rows of ten is not more than half, so there is one notice per row, each spanning
        // every column.
        applyBatch(2, 5, "online");
        QCOMPARE(spy.count(), 4);
        for (int i = 0; i < 4; ++i) QCOMPARE(told(i), (std::array<int, 4>{2 + i, 0, 2 + i, kLast}));
        // The same values again change nothing, so nothing is told.
        applyBatch(2, 5, "online");
        QCOMPARE(spy.count(), 0);
        // Ten rows of ten is past half, so the whole table is told in a single notice.
        applyBatch(0, 9, "offline");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(told(0), (std::array<int, 4>{0, 0, 9, kLast}));

        spy.clear();
        // Two edits to the same row outside a batch, followed by a delete that moves the row up to
        // row 7.
        hosts.setCellText(8, kColumnNote, "moved up");
        hosts.setCellText(8, kColumnUser, "moved up");
        hosts.deleteRow(0);
        // Nothing is told at once, as the changes are held until the event loop turns.
        QCOMPARE(spy.count(), 0);
        // QTRY_COMPARE turns the event loop; the two edits arrive as one notice.
        QTRY_COMPARE(spy.count(), 1);
        // The notice names row 7, where host 8 sits after the delete, not the row it had when it
        // was edited.
        QCOMPARE(told(0), (std::array<int, 4>{7, 0, 7, kLast}));
    }

    void opensWithTheCaptionMenusAndColumnsOfTheTables() {
        // Each stored host is note, address, user and password; one row is enough for the colour
        // checks.
        platform->store({{"主机1", "127.0.0.1", "administrator", "pw1"}});
        MainWindow& w = started();
        // Pinned once in UTF-8: a text that missed the conversion shows here.
        QCOMPARE(w.windowTitle(), QStringLiteral("Korvan3389远程桌面管理工具V2.2"));
        QVERIFY(w.isVisible());

        // The menu bar's top-level actions, compared one by one with the core's menu tree.
        QList<QAction*> bar = w.menuBar()->actions();
        std::vector<const Menu*> inBar;
        // Only menus marked for the bar are expected there; the tray menu is built separately.
        for (const Menu& m : menuTree())
            if (m.inMenuBar) inBar.push_back(&m);
        QCOMPARE(bar.size(), static_cast<qsizetype>(inBar.size()));  // "托盘菜单" is not in it
        for (size_t i = 0; i < inBar.size(); ++i) {
            QCOMPARE(bar[static_cast<qsizetype>(i)]->text(), qtText(inBar[i]->title));
            QList<QAction*> items = bar[static_cast<qsizetype>(i)]->menu()->actions();
            QCOMPARE(items.size(), static_cast<qsizetype>(inBar[i]->items.size()));
            for (size_t k = 0; k < inBar[i]->items.size(); ++k)
                QCOMPARE(items[static_cast<qsizetype>(k)]->text(), qtText(inBar[i]->items[k].text));
        }
        // The tray menu exists apart from the bar and has two items.
        QCOMPARE(w.menuOf(MenuId::Tray)->actions().size(), 2);

        // The RDP question's mark: set at start, and after each click the
        // session's, not the one Qt flips by itself.
        QAction* rdp = w.action(Command::CheckRdp);
        QVERIFY(rdp->isCheckable());
        QVERIFY(rdp->isChecked());
        rdp->trigger();
        QVERIFY(!rdp->isChecked());
        // Unticked, the setting becomes "0"; ticked again, it becomes empty.
        QCOMPARE(w.session().settings().checkRdp, std::string("0"));
        rdp->trigger();
        QVERIFY(rdp->isChecked());
        QVERIFY(w.session().settings().checkRdp.empty());

        QTableView& list = w.hostList();
        QVERIFY(list.isVisible());
        QCOMPARE(w.model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("服务器IP地址"));
        // The first four columns take the widths listed in hostListColumns.
        for (int c = 0; c < 4; ++c)
            QCOMPARE(list.columnWidth(c), hostListColumns()[static_cast<size_t>(c)].width);
        // The password column stays in the model but is hidden from the view, and its width cannot
        // be changed.
        QVERIFY(list.isColumnHidden(kColumnPassword));
        QCOMPARE(list.horizontalHeader()->sectionResizeMode(kColumnPassword), QHeaderView::Fixed);
        // Header clicks are off, so clicking a header cannot sort the list.
        QVERIFY(!list.horizontalHeader()->sectionsClickable());
        QCOMPARE(list.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list.selectionMode(), QAbstractItemView::ExtendedSelection);

        // The loaded row, its status and its note in blue.
        QCOMPARE(cell(0, kColumnNote), QStringLiteral("主机1"));
        // A newly loaded row shows the checking status until the first sweep answers.
        QCOMPARE(cell(0, kColumnStatus), QStringLiteral("检测中"));
        QCOMPARE(colourOf(w, 0, kColumnNote, Qt::ForegroundRole), QColor(0, 0, 255));
        QCOMPARE(colourOf(w, 0, kColumnNote, Qt::BackgroundRole), QColor(255, 255, 255));
        QVERIFY(!qApp->styleSheet().isEmpty());  // "Win8" unless the classic look was chosen
        keepPicture(w, "main_window");
    }

    void menuItemsReachTheirCommands() {
        // Two stored hosts; the refresh message ends with that count.
        platform->store({{"a", "127.0.0.1", "u", "p"}, {"b", "127.0.0.2", "u", "p"}});
        MainWindow& w = started();
        struct Case {
            Command command;
            // Only the start of the message is compared, so text after the prefix may vary.
            QString shows;  // the start of the message the command shows
        } cases[] = {
            {Command::HelpUsage, qtText(TextId::HelpUsage)},
            {Command::HelpImport, qtText(TextId::HelpImport)},
            {Command::HelpAbout, qtText(TextId::HelpAbout)},
            {Command::Refresh, qtText(TextId::RefreshedPrefix) + "2"},
            {Command::CancelPassword, qtText(TextId::PasswordNotSet)},
            {Command::RecoverPassword, qtText(TextId::PasswordRecovery)},
            {Command::SkinClassic, qtText(TextId::SkinClassicChosen)},
            {Command::SkinWin8, qtText(TextId::SkinWin8Chosen)},
            {Command::EditHost, qtText(TextId::EditNoSelection)},
            {Command::DeleteHost, qtText(TextId::DeleteNoSelection)},
            {Command::Connect, qtText(TextId::NoHostSelected)},
            {Command::SaveNow, qtText(TextId::SaveSucceeded)},
        };
        for (const auto& c : cases) {
            // Cleared for each case, so lastMessage is the message this command showed.
            w.dialogs().shown.clear();
            // Triggers the action directly, which runs the same slot a menu click reaches.
            w.action(c.command)->trigger();
            // The failure message names the expected start, so a failing case can be told apart
            // from the others.
            QVERIFY2(lastMessage().startsWith(c.shows), qPrintable(c.shows));
        }
        // SkinWin8 comes after SkinClassic in the list, so the last skin chosen is Win8.
        QCOMPARE(w.session().settings().skin, std::string("Win8"));
        // SaveNow is the last case, so the last file written must be the database.
        QCOMPARE(platform->files.written.back(), kDatabase);
    }

    void addAndEditDialogsWriteTheRowsTheyWereOpenedFor() {
        platform->store({{"a", "127.0.0.1", "u", "p"}, {"b", "127.0.0.2", "u", "p"}});
        MainWindow& w = started();
        withDialog(
            [&](QDialog& d) {
                // The add dialog opens with the preset note and user from the session.
                QCOMPARE(d.windowTitle(), qtText(TextId::MenuAddHost));
                QCOMPARE(control<QLineEdit>(d, kHostNote)->text(), QStringLiteral("主机"));
                QCOMPARE(control<QLineEdit>(d, kHostUser)->text(), QStringLiteral("administrator"));
                keepPicture(d, "add_host");
                // Refused: the dialog stays open with what was typed.
                control<QPushButton>(d, kHostButton)->click();
                QCOMPARE(lastMessage(), qtText(TextId::HostIncomplete));
                QVERIFY(d.isVisible());
                control<QLineEdit>(d, kHostNote)->setText(QStringLiteral("机房 甲"));
                // An address with a port, and a note and password with spaces and Chinese text, to
                // show the conversion to GBK.
                control<QLineEdit>(d, kHostAddress)->setText("192.168.0.9:3390");
                control<QLineEdit>(d, kHostPassword)->setText(QStringLiteral("密码 1"));
                control<QPushButton>(d, kHostButton)->click();
                // An accepted host closes the dialog from the button itself.
                QVERIFY(!d.isVisible());
            },
            [&] { w.action(Command::AddHost)->trigger(); });
        // The new host is added at the end, after the two stored rows.
        QCOMPARE(w.session().hosts().rowCount(), 3);
        // The core keeps GBK bytes, so the typed text must arrive converted.
        QCOMPARE(w.session().hosts().cellText(2, kColumnNote), gbk("机房 甲"));
        QCOMPARE(w.session().hosts().cellText(2, kColumnPassword), gbk("密码 1"));
        QCOMPARE(cell(2, kColumnStatus), QStringLiteral("检测中"));
        QCOMPARE(colourOf(w, 2, kColumnNote, Qt::ForegroundRole), QColor(0, 0, 255));

        // A selection made in the view is the one the core edits.
        selectRows({1, 2});
        withDialog(
            [&](QDialog& d) {
                QCOMPARE(d.windowTitle(), qtText(TextId::MenuEditHost));
                QCOMPARE(control<QLineEdit>(d, kHostNote)->text(), QStringLiteral("b"));
                keepPicture(d, "edit_host");
                // The edit dialog shows the password as plain text, unlike the account dialog.
                QCOMPARE(control<QLineEdit>(d, kHostPassword)->echoMode(), QLineEdit::Normal);
                // Centred on the main window, for the frame the layout
                // counts in (this platform draws none).
                QPoint centre = d.frameGeometry().center(), main = w.frameGeometry().center();
                // The centres may differ by up to 20 pixels, the frame the layout counts in that
                // this platform does not draw.
                QVERIFY((centre - main).manhattanLength() <= 20);
                control<QLineEdit>(d, kHostNote)->setText("b2");
                control<QPushButton>(d, kHostButton)->click();
            },
            [&] { w.action(Command::EditHost)->trigger(); });
        // Only row 1 was edited, and the row count stays at three.
        QCOMPARE(cell(1, kColumnNote), QStringLiteral("b2"));
        QCOMPARE(w.session().hosts().rowCount(), 3);
    }

    // "账户管理" and the account dialog over it: a refused account keeps
    // the dialog open with what was typed, the radios switch the controls
    // of the password's source, the table follows each button, and
    // deleting an account in use asks first.
    void theAccountManagerAddsRenamesAndDeletesAccounts() {
        // The fifth field is the group, empty here.
        platform->store({{"a", "127.0.0.1", "u", "p", ""}, {"b", "127.0.0.2", "u", "p", ""}});
        MainWindow& w = started();
        // The session's account list, read directly to check what the dialog stored.
        auto& accounts = w.session().hosts().accounts();
        withDialog(
            [&](QDialog& d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("账户管理"));
                auto* table = control<QTableWidget>(d, kAccountsTable);
                // No accounts yet, so the table is empty.
                QCOMPARE(table->rowCount(), 0);
                QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("主机数"));

                // The add-account dialog opens from a button inside the manager's own modal loop,
                // so it is answered by polling.
                auto added = onNextModal([&](QWidget& a) {
                    QCOMPARE(a.windowTitle(), QStringLiteral("添加账户"));
                    keepPicture(a, "add_account");
                    QCOMPARE(control<QLineEdit>(a, kAccountPassword)->echoMode(),
                             QLineEdit::Password);
                    QVERIFY(control<QRadioButton>(a, kAccountStored)->isChecked());
                    QVERIFY(!control<QLineEdit>(a, kAccountProgram)->isEnabled());
                    // The name is typed key by key, because it is not Latin-1.
                    typeText(control<QLineEdit>(a, kAccountName), QStringLiteral("域管理员"));
                    control<QLineEdit>(a, kAccountUser)->setText("CORP\\admin");
                    control<QLineEdit>(a, kAccountPassword)->setText("pw1");
                    control<QLineEdit>(a, kAccountConfirm)->setText("pw2");
                    // Mismatched passwords: the account is refused and the dialog keeps the name
                    // typed so far.
                    control<QPushButton>(a, kAccountButton)->click();
                    QVERIFY(a.isVisible());
                    QCOMPARE(lastMessage(), QStringLiteral("两次输入的密码不一致"));
                    QCOMPARE(control<QLineEdit>(a, kAccountName)->text(),
                             QStringLiteral("域管理员"));
                    control<QLineEdit>(a, kAccountConfirm)->setText("pw1");
                    control<QPushButton>(a, kAccountButton)->click();
                    QVERIFY(!a.isVisible());
                });
                // The click returns only after the nested account dialog has closed.
                control<QPushButton>(d, kAccountsAdd)->click();
                QVERIFY(*added);
                // One stored-password account used by no host.
                QCOMPARE(table->rowCount(), 1);
                QCOMPARE(table->item(0, 0)->text(), QStringLiteral("域管理员"));
                QCOMPARE(table->item(0, 2)->text(), QStringLiteral("已保存密码"));
                QCOMPARE(table->item(0, 3)->text(), QStringLiteral("0"));

                auto command = onNextModal([&](QWidget& a) {
                    // Choosing the command source enables the program box and disables the
                    // password box.
                    control<QRadioButton>(a, kAccountCommand)->click();
                    QVERIFY(control<QLineEdit>(a, kAccountProgram)->isEnabled());
                    QVERIFY(!control<QLineEdit>(a, kAccountPassword)->isEnabled());
                    typeText(control<QLineEdit>(a, kAccountName), QStringLiteral("保险库"));
                    control<QLineEdit>(a, kAccountUser)->setText("ops");
                    control<QLineEdit>(a, kAccountProgram)->setText("pass");
                    // The quoted part stays one argument, so the stored argv is pass, show and
                    // "rdp corp".
                    control<QLineEdit>(a, kAccountArguments)->setText("show \"rdp corp\"");
                    control<QRadioButton>(a, kAccountFormatGit)->click();
                    control<QLineEdit>(a, kAccountTimeout)->setText("45");
                    control<QPushButton>(a, kAccountButton)->click();
                    QVERIFY(!a.isVisible());
                });
                control<QPushButton>(d, kAccountsAdd)->click();
                QVERIFY(*command);
                const Account* vault = accounts.find(gbk("保险库"));
                // A command account keeps its command; a stored one does not.
                QVERIFY(vault && vault->command);
                QCOMPARE(vault->command->argv,
                         (std::vector<std::string>{"pass", "show", "rdp corp"}));
                QCOMPARE(vault->command->format, PasswordOutputFormat::Git);
                QCOMPARE(vault->command->timeoutSeconds, 45);
                // The command account's source column reads 密码命令.
                QCOMPARE(table->item(1, 2)->text(), QStringLiteral("密码命令"));
                keepPicture(d, "account_manager");

                // Renaming carries the row that uses the account.
                const int rows[] = {0};
                // add and assign give a false value on success here, so the test asserts their
                // negation; row 0 now uses the account.
                QVERIFY(!accounts.assign(gbk("域管理员"), rows, w.session().hosts()));
                table->selectRow(0);
                auto renamed = onNextModal([&](QWidget& a) {
                    QCOMPARE(a.windowTitle(), QStringLiteral("修改账户"));
                    // The edit dialog does not show the stored password.
                    QCOMPARE(control<QLineEdit>(a, kAccountPassword)->text(), QString());
                    auto* name = control<QLineEdit>(a, kAccountName);
                    QCOMPARE(name->text(), QStringLiteral("域管理员"));
                    // The name is cleared and retyped, so the account is renamed rather than a new
                    // one added.
                    name->clear();
                    typeText(name, QStringLiteral("总部"));
                    control<QPushButton>(a, kAccountButton)->click();
                    QVERIFY(!a.isVisible());
                });
                control<QPushButton>(d, kAccountsEdit)->click();
                QVERIFY(*renamed);
                QCOMPARE(table->item(0, 0)->text(), QStringLiteral("总部"));
                // The host count column shows the one row that uses the account.
                QCOMPARE(table->item(0, 3)->text(), QStringLiteral("1"));
                // The row's account reference follows the rename.
                QCOMPARE(w.session().hosts().accountOf(0), gbk("总部"));
                // The row shows the account's user, not the u it was stored with.
                QCOMPARE(cell(0, kColumnUser), QStringLiteral("CORP\\admin"));

                // "修改账户密码" of a stored account: the rows follow; a
                // command account's password is not changed here.
                table->selectRow(0);
                auto rotated = onNextModal([&](QWidget& a) {
                    QCOMPARE(a.windowTitle(), QStringLiteral("修改账户密码"));
                    // The dialog counts the hosts whose password will change.
                    QCOMPARE(control<QLabel>(a, kAccountPasswordCount)->text(),
                             QStringLiteral("将更新 1 台主机"));
                    keepPicture(a, "account_password");
                    control<QLineEdit>(a, kAccountPasswordNew)->setText("pw9");
                    control<QLineEdit>(a, kAccountPasswordConfirm)->setText("pw9");
                    // Queued here, before the click, so the confirmation question asked by the
                    // apply is answered Yes.
                    w.dialogs().nextAnswers = {Answer::Yes};
                    control<QPushButton>(a, kAccountPasswordApply)->click();
                    QVERIFY(!a.isVisible());
                });
                control<QPushButton>(d, kAccountsPassword)->click();
                QVERIFY(*rotated);
                // The new password is copied into the row that uses the account.
                QCOMPARE(w.session().hosts().cellText(0, kColumnPassword), std::string("pw9"));
                table->selectRow(1);
                // Row 1 is the command account; its password is not changed here, and a message
                // says so.
                control<QPushButton>(d, kAccountsPassword)->click();
                QCOMPARE(lastMessage(), qtText(TextId::AccountRotateCommandAccount));

                table->selectRow(0);
                // No to the question: both accounts stay.
                w.dialogs().nextAnswers = {Answer::No};
                control<QPushButton>(d, kAccountsDelete)->click();
                QCOMPARE(lastMessage(), QStringLiteral("1 台主机使用账户 总部，脱离后删除？"));
                QCOMPARE(table->rowCount(), 2);
                w.dialogs().nextAnswers = {Answer::Yes};
                // Yes: the account goes and the row that used it is detached.
                control<QPushButton>(d, kAccountsDelete)->click();
                QCOMPARE(table->rowCount(), 1);
                QCOMPARE(w.session().hosts().accountOf(0), std::string());

                // The close button ends the manager, so withDialog has nothing to reject.
                control<QPushButton>(d, kAccountsClose)->click();
                QVERIFY(!d.isVisible());
            },
            [&] { w.action(Command::AccountManager)->trigger(); });
    }

    // Without accounts the host dialog is as it always was; with one, its
    // account box gives the row the account's credentials, and the batch
    // dialog assigns and detaches rows.
    void theHostAndBatchDialogsOfferTheAccounts() {
        platform->store({{"a", "127.0.0.1", "u", "p", ""}, {"b", "127.0.0.2", "u", "p", ""}});
        MainWindow& w = started();
        withDialog(
            [&](QDialog& d) {
                // With no accounts the host dialog has no account box, and its size is the plain
                // layout's.
                QVERIFY(!control<QComboBox>(d, kHostAccountBox));
                QCOMPARE(d.size(), clientSize(HostDialogLayout(false)));
            },
            [&] { w.action(Command::AddHost)->trigger(); });

        const std::string name = gbk("域管理员");
        // A stored account with user and password and no command.
        QVERIFY(!w.session().hosts().accounts().add({name, "CORP\\admin", "pw", std::nullopt}));
        withDialog(
            [&](QDialog& d) {
                // With accounts the dialog takes the larger layout.
                QCOMPARE(d.size(), clientSize(HostDialogLayout(false, true)));
                auto* box = control<QComboBox>(d, kHostAccountBox);
                // Not editable: only the accounts listed can be chosen.
                QVERIFY(box && !box->isEditable());
                // The empty first choice means no account.
                QCOMPARE(choices(*box), (QStringList{QString(), QStringLiteral("域管理员")}));
                auto* user = control<QLineEdit>(d, kHostUser);
                auto* password = control<QLineEdit>(d, kHostPassword);
                password->setText("own");
                // Choosing the account fills in its user, empties the password and locks both
                // boxes.
                box->setCurrentIndex(1);
                QCOMPARE(user->text(), QStringLiteral("CORP\\admin"));
                QCOMPARE(password->text(), QString());
                QVERIFY(!user->isEnabled() && !password->isEnabled());
                // Back to no account: the user reverts to the default and the typed password comes
                // back.
                box->setCurrentIndex(0);
                QCOMPARE(user->text(), QStringLiteral("administrator"));
                QCOMPARE(password->text(), QStringLiteral("own"));
                QVERIFY(user->isEnabled());
                box->setCurrentIndex(1);
                keepPicture(d, "add_host_with_account");
                control<QLineEdit>(d, kHostAddress)->setText("127.0.0.3");
                control<QPushButton>(d, kHostButton)->click();
                QVERIFY(!d.isVisible());
            },
            [&] { w.action(Command::AddHost)->trigger(); });
        // The new row refers to the account by name.
        QCOMPARE(w.session().hosts().accountOf(2), name);
        // The account's password is copied into the row.
        QCOMPARE(w.session().hosts().cellText(2, kColumnPassword), std::string("pw"));

        // The edit dialog opens on the row's account.
        selectRows({2});
        withDialog(
            [&](QDialog& d) {
                // Index 1 is the account's entry, selected because the row uses it.
                QCOMPARE(control<QComboBox>(d, kHostAccountBox)->currentIndex(), 1);
                QVERIFY(!control<QLineEdit>(d, kHostUser)->isEnabled());
            },
            [&] { w.action(Command::EditHost)->trigger(); });

        selectRows({0, 1});
        // Queued before the batch dialog opens, so the apply's question is answered Yes.
        w.dialogs().nextAnswers = {Answer::Yes};
        withDialog(
            [&](QDialog& d) {
                auto* box = control<QComboBox>(d, kBatchAccountBox);
                // An empty choice leaves the rows' accounts as they are, the second detaches them,
                // and the names follow.
                QCOMPARE(choices(*box), (QStringList{QString(), QStringLiteral("（不使用账户）"),
                                                     QStringLiteral("域管理员")}));
                control<QLineEdit>(d, kBatchUser)->setText("typed");
                // Assigning an account empties the typed user and locks the box.
                box->setCurrentIndex(2);
                QVERIFY(!control<QLineEdit>(d, kBatchUser)->isEnabled());
                QCOMPARE(control<QLineEdit>(d, kBatchUser)->text(), QString());
                keepPicture(d, "batch_edit_with_account");
                control<QPushButton>(d, kBatchApply)->click();
                QVERIFY(!d.isVisible());
            },
            [&] { w.action(Command::BatchEdit)->trigger(); });
        // Both selected rows now use the account and show its user.
        QCOMPARE(w.session().hosts().accountOf(0), name);
        QCOMPARE(cell(1, kColumnUser), QStringLiteral("CORP\\admin"));

        selectRows({1});
        w.dialogs().nextAnswers = {Answer::Yes};
        withDialog(
            [&](QDialog& d) {
                // The detach choice removes the account from row 1 only.
                control<QComboBox>(d, kBatchAccountBox)->setCurrentIndex(1);
                control<QPushButton>(d, kBatchApply)->click();
            },
            [&] { w.action(Command::BatchEdit)->trigger(); });
        QCOMPARE(w.session().hosts().accountOf(1), std::string());
        QCOMPARE(w.session().hosts().accountOf(0), name);
    }

    void groupBoxListsTheGroupsInUseAndKeepsTheTypedOne() {
        // Two rows share a group, so the group box must list it once.
        platform->store({{"a", "127.0.0.1", "u", "p", "北京/机房A"},
                         {"b", "127.0.0.2", "u", "p", "上海"},
                         {"c", "127.0.0.3", "u", "p", "北京/机房A"}});
        MainWindow& w = started();
        selectRows({1});
        withDialog(
            [&](QDialog& d) {
                auto* groups = control<QComboBox>(d, kHostGroupBox);
                QVERIFY(groups->isEditable());
                // The edit dialog opens on the row's own group.
                QCOMPARE(groups->currentText(), QStringLiteral("上海"));
                // In the order of their GBK bytes, each once.
                QCOMPARE(choices(*groups),
                         (QStringList{QStringLiteral("北京/机房A"), QStringLiteral("上海")}));
                // Index 0 is the first group in GBK order.
                groups->setCurrentIndex(0);
                control<QPushButton>(d, kHostButton)->click();
                QVERIFY(!d.isVisible());
            },
            [&] { w.action(Command::EditHost)->trigger(); });
        QCOMPARE(cell(1, kColumnGroup), QStringLiteral("北京/机房A"));
        withDialog(
            [&](QDialog& d) {
                auto* groups = control<QComboBox>(d, kHostGroupBox);
                // A new host starts with no group.
                QCOMPARE(groups->currentText(), QString());
                control<QLineEdit>(d, kHostAddress)->setText("127.0.0.4");
                control<QLineEdit>(d, kHostPassword)->setText("p");
                // The typed group is kept although it is not in the list.
                typeText(groups->lineEdit(), QStringLiteral("广州/机房C"));
                // Enter in the group box presses the button.
                QTest::keyClick(groups->lineEdit(), Qt::Key_Return);
                QVERIFY(!d.isVisible());
            },
            [&] { w.action(Command::AddHost)->trigger(); });
        // The new host is row 3, after the three stored rows.
        QCOMPARE(cell(3, kColumnGroup), QStringLiteral("广州/机房C"));
    }

    // The filter box narrows the list as the user types, the table's rows
    // stand for the right hosts, "一键全连" takes only the rows shown, and
    // Esc brings every row back.
    void filterNarrowsTheListAndConnectAllTakesTheRowsShown() {
        // Notes and groups chosen so that a plain text and a g: group filter match different rows.
        platform->store({{"mail", "127.0.0.3", "u", "p", "上海"},
                         {"web", "127.0.0.1", "u", "p", "北京/机房A"},
                         {"备份", "127.0.0.4", "u", "p"},
                         {"db", "127.0.0.2", "u", "p", "北京/机房B"},
                         {"北京旧机", "127.0.0.5", "u", "p"}});
        MainWindow& w = started();
        QCOMPARE(w.findChild<QLabel*>(controlName(kMainFilterLabel))->text(),
                 QStringLiteral("筛选："));
        QCOMPARE(w.model().headerData(kColumnGroup, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("分组"));
        QVERIFY(!w.hostList().isColumnHidden(kColumnGroup));
        QVERIFY(w.hostList().isColumnHidden(kColumnPassword));
        // Row 1 shows the group of web.
        QCOMPARE(cell(1, kColumnGroup), QStringLiteral("北京/机房A"));

        // The box says what it takes, and under it how many rows it shows.
        QCOMPARE(filterBox().placeholderText(), QStringLiteral("筛选：文字、g:分组、在线/离线"));
        QVERIFY(filterBox().toolTip().contains(QStringLiteral("g:北京")));
        QVERIFY(!filterBox().toolTip().contains('\r'));
        auto* count = w.findChild<QLabel*>(controlName(kMainTimeLabel));
        // With no filter the count label is empty.
        QCOMPARE(count->text(), QString());
        // The row selected here, mail, will be hidden by the filter.
        selectRows({0});
        typeText(&filterBox(), QStringLiteral("北京"));
        // 北京 matches two groups and one note, so three of the five rows are shown.
        QCOMPARE(shownNotes(), (QStringList{"web", "db", QStringLiteral("北京旧机")}));
        QCOMPARE(count->text(), QStringLiteral("显示 3 / 共 5 台"));
        // Narrowed further as the typing goes on: a group and its subgroups.
        typeText(&filterBox(), QStringLiteral(" g:北京"));
        // g:北京 is added to the typed text, leaving only the rows whose group lies under 北京.
        QCOMPARE(shownNotes(), (QStringList{"web", "db"}));
        QCOMPARE(w.session().hosts().selectedCount(), 0);  // the hidden row let go
        keepPicture(w, "main_window_filtered");

        // A row picked in the table is the host it shows.
        selectRows({1});
        // Table row 1 stands for host 3, db.
        QCOMPARE(w.session().hosts().selectedRows(), std::vector<int>{3});
        w.session().hosts().clearSelection();
        // A selection made in the core shows in the view: host 1 is table row 0.
        w.session().hosts().selectRow(1);
        QCOMPARE(viewRows(), std::vector<int>{0});

        std::vector<std::string> profiles;
        // For each process started, the text between the first space and the last " /" is taken as
        // a profile path and its contents read from the fake files; for a line "prog FILE /opt"
        // that is FILE.
        platform->processes.onStart = [&](const std::string& line) {
            std::string path = line.substr(line.find(' ') + 1);
            path = path.substr(0, path.rfind(" /"));
            profiles.push_back(platform->files.contents[path]);
        };
        // Answers Yes to the question asked before connecting.
        w.dialogs().nextAnswers = {Answer::Yes};
        w.action(Command::ConnectAll)->trigger();
        QVERIFY(lastMessage().contains("2"));
        // Only the two rows shown are connected, in table order: web, then db.
        QTRY_COMPARE(profiles.size(), size_t{2});
        QVERIFY(QString::fromStdString(profiles[0]).contains("full address:s:127.0.0.1:"));
        QVERIFY(QString::fromStdString(profiles[1]).contains("full address:s:127.0.0.2:"));

        // Esc clears the filter text and brings back all five rows.
        QTest::keyClick(&filterBox(), Qt::Key_Escape);
        QCOMPARE(filterBox().text(), QString());
        QCOMPARE(w.model().rowCount(), 5);
        QCOMPARE(count->text(), QString());
        // The selection stays on web, now table row 1.
        QCOMPARE(viewRows(), std::vector<int>{1});
    }

    // The window can be resized and maximised; the list fills it, its
    // scroll bar inside already at the default size, and the size comes
    // back at the next start.
    void theWindowResizesAroundTheListAndKeepsItsSize() {
        // Two hundred rows, so the list needs a vertical scroll bar.
        std::vector<std::array<const char*, 5>> many(200, {"h", "127.0.0.1", "u", "p", nullptr});
        platform->store(many);
        MainWindow& w = started();
        QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(w.minimumSize() != w.maximumSize());
        QWidget& central = *w.centralWidget();
        QTableView& list = w.hostList();
        // True when the scroll bar is visible and the list, with its bar, lies within the central
        // widget.
        auto inside = [&] {
            const QRect bar = list.verticalScrollBar()->geometry().translated(list.pos());
            return list.verticalScrollBar()->isVisible() && bar.right() < central.width() &&
                   list.geometry().right() < central.width() &&
                   list.geometry().bottom() < central.height();
        };
        QTRY_VERIFY(inside());
        // The list's fixed top-left position in the central widget.
        QCOMPARE(list.geometry().topLeft(), QPoint(2, 144));
        const QRect filterAtStart = filterBox().geometry();

        // Resized wider and taller than the default size.
        w.resize(900, 760);
        QTRY_COMPARE(central.width(), 900);
        // The list keeps a two-pixel margin on each side, so it is 896 wide.
        QTRY_COMPARE(list.width(), 900 - 4);
        QVERIFY(inside());
        // The filter box's right edge moves by the growth in width, from 499 to 900.
        QCOMPARE(filterBox().geometry().right(), filterAtStart.right() + (900 - 499));
        QVERIFY(filterBox().geometry().top() > list.geometry().bottom());
        QVERIFY(filterBox().geometry().bottom() < central.height());
        keepPicture(w, "main_window_resized");

        // The size is saved with the file, and the restart must bring it back.
        w.action(Command::SaveNow)->trigger();
        window.reset();
        started();
        QTRY_COMPARE(window->size(), QSize(900, 760));
        QTRY_COMPARE(window->hostList().width(), 900 - 4);
    }

    // The file dialogs' size and date columns are Chinese, whatever the
    // system's locale says.
    void fileDialogsShowSizesAndDatesInChinese() {
        // A real folder, because this dialog reads the real file system.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile file(folder.filePath(QStringLiteral("hosts.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Eighteen bytes: eight for the first line and ten for the second, both with their
        // newline.
        file.write("address\n127.0.0.1\n");
        file.close();
        QFileDialog dialog(nullptr, QStringLiteral("t"), folder.path());
        // Applied before the dialog is shown, so the detail view uses the Chinese columns.
        useChineseFileColumns(dialog);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.show();
        // What the detail view shows, read from the view itself.
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        // Finds the file's row among the view's rows and returns the text in the given column, or
        // empty when the file is not listed yet.
        auto cellOf = [&](int column) {
            const QAbstractItemModel* shown = view->model();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < shown->rowCount(root); ++row)
                if (shown->index(row, 0, root).data().toString() == QStringLiteral("hosts.csv"))
                    return shown->index(row, column, root).data().toString();
            return QString();
        };
        // The folder is read in the background, so the check waits until the date column is
        // filled.
        QTRY_VERIFY(!cellOf(3).isEmpty());
        const QString size = cellOf(1);
        const QString date = cellOf(3);
        QCOMPARE(size, QStringLiteral("18 字节"));
        // No Latin letters in the date, so no English month or AM/PM.
        QVERIFY2(!date.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(date));
        dialog.close();
    }

    void sortModeIsRefusedWhileTheListIsFiltered() {
        platform->store({{"a", "127.0.0.1", "u", "p"}, {"b", "127.0.0.2", "u", "p"}});
        MainWindow& w = started();
        // Any filter text blocks sort mode.
        typeText(&filterBox(), "b");
        w.action(Command::SortStart)->trigger();
        QCOMPARE(lastMessage(), qtText(TextId::SortRefusedFiltered));
        QVERIFY(!w.session().hosts().sortMode());
        // The hosts menu stays enabled because sort mode was not entered.
        QVERIFY(w.menuOf(MenuId::Hosts)->menuAction()->isEnabled());
        QTest::keyClick(&filterBox(), Qt::Key_Escape);
        w.action(Command::SortStart)->trigger();
        QVERIFY(w.session().hosts().sortMode());
        // Sort mode locks the filter box together with the search box.
        QVERIFY(!filterBox().isEnabled());  // locked with the search box
        w.action(Command::SortEnd)->trigger();
        QVERIFY(filterBox().isEnabled());
    }

    void batchEditChangesTheSelectedRowsAndTheGroupsSurviveARestart() {
        platform->store({{"a", "127.0.0.1", "u1", "p1", "北京"},
                         {"b", "127.0.0.2", "u2", "p2"},
                         {"c", "127.0.0.3", "u3", "p3"},
                         {"d", "127.0.0.4", "u4", "p4"}});
        MainWindow& w = started();
        // Rows 0, 1 and 3; row 2 is left out so that an unselected row can be checked.
        selectRows({0, 1, 3});
        withDialog(
            [&](QDialog& d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("批量修改"));
                QVERIFY(control<QLabel>(d, kBatchCount)->text().contains("3"));
                auto* groups = control<QComboBox>(d, kBatchGroupBox);
                // Only the group in use is offered, and the box starts empty.
                QCOMPARE(choices(*groups), QStringList{QStringLiteral("北京")});
                QCOMPARE(groups->currentText(), QString());
                control<QLineEdit>(d, kBatchUser)->setText("ops");
                typeText(groups->lineEdit(), QStringLiteral("上海/机房B"));
                keepPicture(d, "batch_edit");
                // No: nothing changes and the dialog stays.
                w.dialogs().nextAnswers = {Answer::No};
                control<QPushButton>(d, kBatchApply)->click();
                QVERIFY(d.isVisible());
                QCOMPARE(cell(0, kColumnUser), "u1");
                w.dialogs().nextAnswers = {Answer::Yes};
                control<QPushButton>(d, kBatchApply)->click();
                QVERIFY(!d.isVisible());
            },
            [&] { w.action(Command::BatchEdit)->trigger(); });
        for (int row : {0, 1, 3}) {
            QCOMPARE(cell(row, kColumnUser), QStringLiteral("ops"));
            QCOMPARE(cell(row, kColumnGroup), QStringLiteral("上海/机房B"));
        }
        // A password left empty in the batch dialog leaves each row's password as it was.
        QCOMPARE(w.session().hosts().cellText(1, kColumnPassword), "p2");  // left alone
        QCOMPARE(cell(2, kColumnUser), QStringLiteral("u3"));
        QCOMPARE(cell(2, kColumnGroup), QString());

        // The group column's width goes with the file too.
        w.hostList().horizontalHeader()->resizeSection(kColumnGroup, 200);
        w.action(Command::SaveNow)->trigger();
        window.reset();
        started();
        QCOMPARE(window->hostList().columnWidth(kColumnGroup), 200);
        QCOMPARE(cell(3, kColumnGroup), QStringLiteral("上海/机房B"));
        QCOMPARE(cell(3, kColumnUser), QStringLiteral("ops"));
        // The g: filter finds the rows given the new group after the restart.
        typeText(&filterBox(), QStringLiteral("g:上海"));
        QCOMPARE(shownNotes(), (QStringList{"a", "b", "d"}));
    }

    // "先验证" tries what was typed on the first three selected rows and
    // shows what each said; nothing changes until the change is confirmed.
    void verifyTriesTheTypedPasswordOnThreeRowsAndChangesNothing() {
        platform->store({{"a", "127.0.0.1", "u1", "p1"},
                         {"b", "127.0.0.2", "u2", "p2"},
                         {"c", "127.0.0.3", "u3", "p3"},
                         {"d", "127.0.0.4", "u4", "p4"}});
        MainWindow& w = started();
        // A local fake; the session only holds a pointer to it.
        FakeCredentialCheck check;
        w.session().setCredentialCheck(&check);
        // Four rows selected; only the first three are tried.
        selectRows({0, 1, 2, 3});
        withDialog(
            [&](QDialog& d) {
                auto* verify = control<QPushButton>(d, kBatchVerify);
                QVERIFY(verify->isVisible());
                control<QLineEdit>(d, kBatchPassword)->setText(QStringLiteral("新口令"));
                verify->click();
                // The check received three targets, for rows 0, 1 and 2.
                QCOMPARE(check.tried.size(), size_t{3});
                QCOMPARE(check.tried[2].address, "127.0.0.3");
                // The user box is empty, so each row's own user is tried.
                QCOMPARE(check.tried[2].user, "u3");  // the row's own: the box is empty
                // The typed password arrives in GBK.
                QCOMPARE(check.tried[0].password, gbk("新口令"));

                // While the hosts are tried the dialog says so, and neither
                // a button, Enter nor closing does anything.
                auto* apply = control<QPushButton>(d, kBatchApply);
                auto* progress = control<QLabel>(d, kBatchProgress);
                QVERIFY(!verify->isEnabled());
                QVERIFY(!apply->isEnabled());
                // The progress label shows the number of hosts being tried.
                QCOMPARE(progress->text(),
                         qtText(TextId::VerifyingPrefix) + "3" + qtText(TextId::VerifyingSuffix));
                const size_t shownBefore = w.dialogs().shown.size();
                QTest::keyClick(control<QLineEdit>(d, kBatchPassword), Qt::Key_Return);
                QTest::keyClick(&d, Qt::Key_Escape);
                // Closing while the check runs does nothing, and no message is shown.
                d.reject();
                QVERIFY(d.isVisible());
                QCOMPARE(w.dialogs().shown.size(), shownBefore);

                // One answer per host tried, in order: accepted, refused, unverifiable.
                check.answer({{CredentialAnswer::Accepted, CredentialReason::None},
                              {CredentialAnswer::Refused, CredentialReason::WrongPassword},
                              {CredentialAnswer::Unverifiable, CredentialReason::Unreachable}});
                // The report lists the refused host with its status.
                QVERIFY(lastMessage().contains(QStringLiteral("127.0.0.2  未接受")));
                QVERIFY(verify->isEnabled());
                QVERIFY(apply->isEnabled());
                QVERIFY(progress->text().isEmpty());
                QVERIFY(d.isVisible());
                // Enter presses the change, not the check: its question
                // comes, and No keeps every row as it was.
                w.dialogs().nextAnswers = {Answer::No};
                // Enter goes to the apply button: its YesNo question comes, and the check is not
                // run again.
                QTest::keyClick(control<QLineEdit>(d, kBatchPassword), Qt::Key_Return);
                QCOMPARE(w.dialogs().shown.back().buttons, Dialogs::Buttons::YesNo);
                QCOMPARE(check.tried.size(), size_t{3});
                QVERIFY(d.isVisible());
            },
            [&] { w.action(Command::BatchEdit)->trigger(); });
        // After No, the row's password is still the stored one.
        QCOMPARE(w.session().hosts().cellText(0, kColumnPassword), "p1");
        // Cleared before the local fake goes out of scope, so the session is left with no dangling
        // pointer.
        w.session().setCredentialCheck(nullptr);
    }

    void doubleClickConnectsTheSelectedRowAndTheWindowStateTimerStops() {
        platform->store({{"a", "127.0.0.1", "u", "p"}, {"b", "127.0.0.2:3390", "u", "p"}});
        MainWindow& w = started();
        // The window-state timer stops itself after start-up, shown as a period of zero.
        QTRY_COMPARE(w.timers().period(Timers::Id::WindowState), 0);
        QTableView& list = w.hostList();
        selectRows({1});
        // The centre of row 1's address cell, where the double click lands.
        QPointF at = list.visualRect(w.model().index(1, kColumnAddress)).center();
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, list.viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Sent to the viewport, where the view receives its mouse events.
        QApplication::sendEvent(list.viewport(), &twice);
        // The connect starts one process, whose command line begins with mstsc.exe.
        QTRY_COMPARE(platform->processes.started.size(), size_t{1});
        QVERIFY(QString::fromStdString(platform->processes.started[0]).startsWith("mstsc.exe "));
        // The double-clicked row stays the core's selected one.
        QCOMPARE(w.session().hosts().selectedIndex(), 1);
    }

    // A row whose account's password comes from a command: "获取密码" shows
    // over the disabled window while the command runs, and its "取消" ends
    // the command (here one that would run for half a minute) and connects
    // nothing.
    void passwordProgressShowsAndCancelStopsTheCommand() {
        platform->store({{"a", "127.0.0.1", "u", "p"}});
        MainWindow& w = started();
        HostList& hosts = w.session().hosts();
        // The account's password command runs for thirty seconds, longer than the timing check
        // below allows.
        QVERIFY(!hosts.accounts().add({"vault", "svc", {}, AccountCommand{{"sleep", "30"}}}));
        // Row 0 now takes its password from that command.
        QVERIFY(!hosts.accounts().assign("vault", std::vector<int>{0}, hosts));
        selectRows({0});
        QString shownLine;
        bool mainEnabled = true;
        QWidget* progress = nullptr;
        // Runs while Connect blocks, and finds the progress window by its object name.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() != QStringLiteral("passwordProgress") || !top->isVisible())
                    continue;
                // Stopped at once, so the progress window is handled only once.
                poll.stop();
                progress = top;
                shownLine = top->findChild<QLabel*>(controlName(kProgressLine))->text();
                // Read while the progress is shown, when the main window should be disabled.
                mainEnabled = w.isEnabled();
                // Cancel ends the running command.
                top->findChild<QPushButton*>(controlName(kProgressCancel))->click();
                return;
            }
        });
        poll.start();
        QElapsedTimer took;
        took.start();
        // Returns only once the fetch has ended, here through the cancel.
        w.action(Command::Connect)->trigger();
        // Well under thirty seconds, so the command was ended, not waited for.
        QVERIFY(took.elapsed() < 10000);
        QVERIFY(progress);
        QCOMPARE(shownLine, QStringLiteral("正在获取账户 vault 的密码……"));
        QVERIFY(!mainEnabled);
        QVERIFY(!progress->isVisible());
        QVERIFY(w.isEnabled());
        // No connection was started, and the row's password is unchanged.
        QVERIFY(platform->processes.started.empty());
        QCOMPARE(hosts.cellText(0, kColumnPassword), std::string("p"));
    }

    void searchBoxTipShowsOnTheFirstTwoFocuses() {
        started();
        for (int focus = 1; focus <= 3; ++focus) {
            // Hidden first, so each check sees only the tip raised by this focus.
            QToolTip::hideText();
            // A focus-in event sent straight to the box, as a Tab key would cause.
            QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(&searchBox(), &focusIn);
            // The tip shows on the first two focuses and not on the third.
            QCOMPARE(QToolTip::isVisible(), focus < 3);
            if (focus < 3) QCOMPARE(QToolTip::text(), qtText(TextId::SearchTip));
        }
    }

    void questionsAreAnsweredThroughThePort() {
        platform->store({{"a", "127.0.0.1", "u", "p"}, {"b", "127.0.0.2", "u", "p"}});
        MainWindow& w = started();
        selectRows({1});
        // No to the delete question: both rows stay.
        w.dialogs().nextAnswers = {Answer::No};
        w.action(Command::DeleteHost)->trigger();
        QCOMPARE(w.model().rowCount(), 2);
        // The question is a warning with Yes and No.
        QCOMPARE(w.dialogs().shown.back().icon, Dialogs::Icon::Warning);
        QCOMPARE(w.dialogs().shown.back().buttons, Dialogs::Buttons::YesNo);
        w.dialogs().nextAnswers = {Answer::Yes};
        w.action(Command::DeleteHost)->trigger();
        QCOMPARE(w.model().rowCount(), 1);
        // Row 1 was deleted, leaving a.
        QCOMPARE(cell(0, kColumnNote), QStringLiteral("a"));
    }

    void importReadsLfLineEndsAndStartsInTheDesktop() {
        MainWindow& w = started();
        // The picker starts in the desktop folder given in the session options.
        QCOMPARE(w.picker().currentFolder(), std::filesystem::path("/home/user/Desktop"));
        // LF line ends, although the options ask for CRLF, show that both are read.
        platform->files.contents["/home/user/Desktop/hosts.txt"] =
            gbk("主机1/192.168.0.100/administrator/807192\n"
                "主机2/192.168.0.200:3389/administrator/290573\n");
        // The fake picker returns this path at the next choice.
        w.picker().nextChoices = {std::filesystem::path("/home/user/Desktop/hosts.txt")};
        w.action(Command::Import)->trigger();
        QCOMPARE(w.model().rowCount(), 2);
        QCOMPARE(cell(1, kColumnNote), QStringLiteral("主机2"));
        // An address with a port is kept as written.
        QCOMPARE(cell(1, kColumnAddress), QStringLiteral("192.168.0.200:3389"));
    }

    // A folder of .rdp files through the preview: nothing changes until
    // "导入", then the rows are in the list and in Remote.db; the folder
    // inside it becomes the group, a duplicate and a bad port are one line
    // each. Then the list goes out as CSV and comes back into an empty one.
    void importPreviewShowsThePlanAndExportComesBackIn() {
        // A stored host whose address one of the files repeats, so that file is skipped.
        platform->store({{"old", "127.0.0.9", "admin", "p0"}});
        MainWindow& w = started();
        auto rdp = [](const char* address, const char* user) {
            return std::string("full address:s:") + address + "\r\nusername:s:" + user + "\r\n";
        };
        const std::filesystem::path folder = "/home/user/Desktop/hosts";
        // The address carries a port, which must be kept.
        platform->files.contents[folder / "web.rdp"] = rdp("127.0.0.1:3390", "ops");
        // A file in a subfolder; the subfolder's name becomes its group.
        platform->files.contents[folder / QStringLiteral("北京/库.rdp").toStdString()] =
            rdp("127.0.0.2", "dba");
        platform->files.contents[folder / "same.rdp"] = rdp("127.0.0.9", "admin");
        // The port is out of range, so this file fails.
        platform->files.contents[folder / "bad.rdp"] = rdp("127.0.0.3:99999", "x");
        // Not an .rdp file, so it is left out of the plan.
        platform->files.contents[folder / "notes.txt"] = "not read";
        // Cleared, so later checks show whether the import wrote the database.
        platform->files.written.clear();

        // Cancel first: the plan is shown, the list and the file stay.
        w.picker().nextImports = {{folder}};
        withDialog(
            [&](QDialog& d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("导入预览"));
                QCOMPARE(control<QLabel>(d, kPreviewCounts)->text(),
                         QStringLiteral("新增 2　更新 0　跳过 1　失败 1"));
                auto* table = control<QTableWidget>(d, kPreviewTable);
                // Four files planned; the text file is not among them.
                QCOMPARE(table->rowCount(), 4);
                QCOMPARE(table->horizontalHeaderItem(5)->text(), QStringLiteral("原因"));
                QStringList lines;
                for (int r = 0; r < table->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < table->columnCount(); ++c)
                        cells << table->item(r, c)->text();
                    lines << cells.join('|');
                }
                // The failed line comes first, and its reason mentions the port.
                QCOMPARE(lines[0].section('|', 0, 0), QStringLiteral("失败"));
                QVERIFY(lines[0].contains(QStringLiteral("端口")));
                QCOMPARE(lines[1],
                         QStringLiteral("跳过|same|127.0.0.9|admin||列表中已有（第 1 行）"));
                QCOMPARE(lines[2], QStringLiteral("新增|web|127.0.0.1:3390|ops||"));
                QCOMPARE(lines[3], QStringLiteral("新增|库|127.0.0.2|dba|北京|"));
                keepPicture(d, "import_preview");
                // Enter on a button the user moved to presses that one.
                auto* cancel = control<QPushButton>(d, kPreviewCancel);
                // Focus on cancel, so Enter presses cancel, not the default import button.
                cancel->setFocus();
                QTest::keyClick(cancel, Qt::Key_Return);
            },
            [&] { w.action(Command::ImportOtherTools)->trigger(); });
        QCOMPARE(w.model().rowCount(), 1);
        // Cancelled: nothing added, nothing written.
        QVERIFY(platform->files.written.empty());

        // The preview opens with the focus and the default frame on "导入",
        // and Enter imports.
        w.picker().nextImports = {{folder}};
        withDialog(
            [&](QDialog& d) {
                auto* import = control<QPushButton>(d, kPreviewImport);
                QCOMPARE(d.focusWidget(), import);
                // Import is the default button and has the focus.
                QVERIFY(import->isDefault());
                QVERIFY(!control<QPushButton>(d, kPreviewCancel)->isDefault());
                QTest::keyClick(import, Qt::Key_Return);
            },
            [&] { w.action(Command::ImportOtherTools)->trigger(); });
        QCOMPARE(shownNotes(), (QStringList{"old", "web", QStringLiteral("库")}));
        QCOMPARE(cell(2, kColumnGroup), QStringLiteral("北京"));
        // Written exactly once, to the database.
        QCOMPARE(platform->files.written, std::vector<std::filesystem::path>{kDatabase});

        // Export under a filter takes the rows shown; the passwords go only
        // when ticked, and the box says what that means.
        const std::filesystem::path csv = "/home/user/Desktop/out.csv";
        w.picker().nextExportTargets = {csv};
        // 127.0.0 matches all three rows, so the filtered export takes all of them.
        typeText(&filterBox(), QStringLiteral("127.0.0"));
        withDialog(
            [&](QDialog& d) {
                QVERIFY(control<QRadioButton>(d, kExportCsv)->isChecked());
                QCOMPARE(control<QLabel>(d, kExportCount)->text(),
                         QStringLiteral("将导出 3 台主机（筛选后显示的主机）"));
                auto* passwords = control<QCheckBox>(d, kExportPasswords);
                QVERIFY(!passwords->isChecked());
                // The warning shows only once passwords are ticked.
                QVERIFY(control<QLabel>(d, kExportWarning)->isHidden());
                passwords->click();
                QVERIFY(!control<QLabel>(d, kExportWarning)->isHidden());
                keepPicture(d, "export");
                control<QPushButton>(d, kExportGo)->click();
                QVERIFY(!d.isVisible());
            },
            [&] { w.action(Command::Export)->trigger(); });
        QVERIFY(lastMessage().contains("out.csv"));
        // The CSV starts with the UTF-8 byte order mark.
        QVERIFY(platform->files.contents[csv].starts_with("\xEF\xBB\xBF"));

        // Into an empty list: the same hosts, groups and passwords.
        platform->files.contents.erase(kDatabase);
        window.reset();
        started();
        QCOMPARE(window->model().rowCount(), 0);
        window->picker().nextImports = {{csv}};
        withDialog(
            [&](QDialog& d) {
                // All three rows are new to the empty list.
                QCOMPARE(control<QLabel>(d, kPreviewCounts)->text(),
                         QStringLiteral("新增 3　更新 0　跳过 0　失败 0"));
                control<QPushButton>(d, kPreviewImport)->click();
            },
            [&] { window->action(Command::ImportOtherTools)->trigger(); });
        QCOMPARE(shownNotes(), (QStringList{"old", "web", QStringLiteral("库")}));
        // The passwords came back because they were exported.
        QCOMPARE(window->session().hosts().cellText(0, kColumnPassword), "p0");
        QCOMPARE(cell(1, kColumnAddress), QStringLiteral("127.0.0.1:3390"));
        QCOMPARE(cell(2, kColumnGroup), QStringLiteral("北京"));
    }

    // A file that is not its format at all is one message, and nothing opens.
    void anUnreadableImportFileIsOneMessage() {
        MainWindow& w = started();
        const std::filesystem::path file = "/home/user/Desktop/broken.rdg";
        // A truncated file that is not valid for its format.
        platform->files.contents[file] = "<RDCMan><file>";
        w.picker().nextImports = {{file}};
        const size_t before = w.dialogs().shown.size();
        w.action(Command::ImportOtherTools)->trigger();
        // One message, naming the file.
        QCOMPARE(w.dialogs().shown.size(), before + 1);
        QVERIFY(lastMessage().startsWith(qtText(TextId::ImportUnreadable)));
        QVERIFY(lastMessage().contains("broken.rdg"));
        // No rows are added.
        QCOMPARE(w.model().rowCount(), 0);
    }

    void searchButtonAndEnterLocateTheTypedText() {
        platform->store({{"web", "127.0.0.5", "u", "p"},
                         {"数据库", "127.0.0.6", "u", "p"},
                         {"db-web", "127.0.0.7", "u", "p"}});
        MainWindow& w = started();
        // Rows 0 and 2 selected before the search.
        selectRows({0, 2});
        searchBox().setText(QStringLiteral("数据"));
        w.findChild<QPushButton*>(controlName(kMainSearchButton))->click();
        // The search selects only the matching row, replacing the earlier selection.
        QCOMPARE(viewRows(), std::vector<int>{1});
        QCOMPARE(w.session().hosts().selectedIndex(), 1);
        // Enter anywhere in the program runs the search again.
        searchBox().setText("127.0.0.7");
        // Enter in the search box runs the search on the new text.
        QTest::keyClick(&searchBox(), Qt::Key_Return);
        QCOMPARE(viewRows(), std::vector<int>{2});
    }

    void sortModeMovesRowsByKeysAndLocksTheMenus() {
        platform->store({{"a", "1.0.0.1", "u", "p"},
                         {"b", "1.0.0.2", "u", "p"},
                         {"c", "1.0.0.3", "u", "p"},
                         {"d", "1.0.0.4", "u", "p"}});
        MainWindow& w = started();
        // Entering sort mode shows a message and locks the other menus.
        w.action(Command::SortStart)->trigger();
        QCOMPARE(lastMessage(), qtText(TextId::SortModeEntered));
        QVERIFY(!w.menuOf(MenuId::Hosts)->menuAction()->isEnabled());
        QVERIFY(!w.menuOf(MenuId::Skin)->menuAction()->isEnabled());
        QVERIFY(w.menuOf(MenuId::SortEdit)->menuAction()->isEnabled());
        QVERIFY(!searchBox().isEnabled());

        // Rows c and d selected as one block.
        selectRows({2, 3});
        // Up moves the block above b.
        QTest::keyClick(&w.hostList(), Qt::Key_Up);
        QCOMPARE(cell(1, kColumnNote), QStringLiteral("c"));
        QCOMPARE(cell(2, kColumnNote), QStringLiteral("d"));
        QCOMPARE(cell(3, kColumnNote), QStringLiteral("b"));
        // The moved block stays selected: the view did not handle the key too.
        QCOMPARE(viewRows(), (std::vector<int>{1, 2}));
        // Down moves it back to the end.
        QTest::keyClick(&w.hostList(), Qt::Key_Down);
        QCOMPARE(cell(3, kColumnNote), QStringLiteral("d"));
        QCOMPARE(viewRows(), (std::vector<int>{2, 3}));

        // No pop-up menu over the list in sort mode.
        emit w.hostList().customContextMenuRequested({5, 5});
        QVERIFY(!w.lastPopUp());

        w.action(Command::SortEnd)->trigger();
        QVERIFY(w.menuOf(MenuId::Hosts)->menuAction()->isEnabled());
        QVERIFY(searchBox().isEnabled());
        emit w.hostList().customContextMenuRequested({5, 5});
        // Out of sort mode the hosts menu pops up.
        QCOMPARE(w.lastPopUp(), w.menuOf(MenuId::Hosts));
        // Closed so that the open menu does not affect later tests.
        w.lastPopUp()->close();
    }

    void checkResultsArriveFromTheWorkerInColour() {
        platform->store({{"up", "127.0.0.1", "u", "p"}, {"down", "127.0.0.2", "u", "p"}});
        // Only this address answers the fake connector; the other stays unreachable.
        platform->connector.reachable["127.0.0.1"] = true;
        MainWindow& w = started();
        // The first tick is armed by the start-up: the sweep runs on its
        // worker and posts its results back through the GUI thread port.
        QTRY_COMPARE_WITH_TIMEOUT(cell(0, kColumnStatus), QStringLiteral("在线"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(cell(1, kColumnStatus), QStringLiteral("离线"), 5000);
        QCOMPARE(colourOf(w, 0, kColumnStatus, Qt::ForegroundRole), QColor(0, 0, 255));
        // An offline status shows in black.
        QCOMPARE(colourOf(w, 1, kColumnStatus, Qt::ForegroundRole), QColor(0, 0, 0));
        // After the first sweep the check repeats every minute.
        QCOMPARE(w.timers().period(Timers::Id::OnlineCheck), 60000);
    }

    void statusCellTipTellsWhatTheCheckSaw() {
        platform->store({{"nla", "127.0.0.1", "u", "p"}, {"down", "127.0.0.2", "u", "p"}});
        // An open RDP port with NLA that answered in three milliseconds.
        platform->connector.results["127.0.0.1"] = {ProbeOutcome::Open, RdpSecurity::Nla, 3};
        // The connection was refused.
        platform->connector.results["127.0.0.2"] = {ProbeOutcome::Refused};
        MainWindow& w = started();
        // Waits for the slower row's answer.
        QTRY_COMPARE_WITH_TIMEOUT(cell(1, kColumnStatus), QStringLiteral("离线"), 5000);
        auto tip = [&](int row, int column) {
            return w.model().data(w.model().index(row, column), Qt::ToolTipRole);
        };
        QCOMPARE(tip(0, kColumnStatus).toString(),
                 QStringLiteral("RDP · 网络级身份验证(NLA) · 3 毫秒"));
        // The refused probe gives its own tip text.
        QCOMPARE(tip(1, kColumnStatus).toString(), QStringLiteral("连接被拒绝"));
        // The note column gives no tip, an invalid variant.
        QVERIFY(!tip(0, kColumnNote).isValid());
    }

    void parametersDialogStoresClicksAndTheResolution() {
        MainWindow& w = started();
        withDialog(
            [&](QDialog& d) {
                auto* width = control<QLineEdit>(d, kParamWidth);
                keepPicture(d, "parameters");
                control<QCheckBox>(d, kParamFullScreen)->click();
                // Full screen disables the width box; unticking it enables the box again.
                QVERIFY(!width->isEnabled());
                control<QCheckBox>(d, kParamFullScreen)->click();
                QVERIFY(width->isEnabled());
                control<QRadioButton>(d, kParamDepth16)->click();
                // The depth buttons exclude each other.
                QVERIFY(!control<QRadioButton>(d, kParamDepth32)->isChecked());
                // 100 by 600 is too small: the save is refused and the dialog stays open.
                width->setText("100");
                control<QLineEdit>(d, kParamHeight)->setText("600");
                control<QPushButton>(d, kParamSave)->click();
                QCOMPARE(lastMessage(), qtText(TextId::ResolutionTooSmall));
                QVERIFY(d.isVisible());
                width->setText("1280");
                control<QPushButton>(d, kParamSave)->click();
                QVERIFY(!d.isVisible());
            },
            [&] { w.action(Command::Parameters)->trigger(); });
        QCOMPARE(w.session().settings().colourDepth, std::string("16"));
        QCOMPARE(w.session().settings().desktopWidth, std::string("1280"));
        // Full screen was clicked twice, so the mode is the window mode.
        QCOMPARE(w.session().settings().screenMode, std::string(kScreenModeWindow));
    }

    void startupPasswordIsSetInItsDialogAndAskedAtTheNextStart() {
        MainWindow& w = started();
        withDialog(
            [&](QDialog& d) {
                auto* box = control<QLineEdit>(d, kPasswordEdit);
                QCOMPARE(box->echoMode(), QLineEdit::Password);
                // The startup password is Chinese and is stored as GBK.
                box->setText(QStringLiteral("开门"));
                keepPicture(d, "startup_password");
                control<QPushButton>(d, kPasswordButton)->click();
            },
            [&] { w.action(Command::SetPassword)->trigger(); });
        QCOMPARE(lastMessage(), qtText(TextId::PasswordSet));
        QCOMPARE(w.session().settings().startupPassword, gbk("开门"));
        // The classic skin is chosen before saving, so the restart shows whether the style is
        // restored.
        w.action(Command::SkinClassic)->trigger();
        w.action(Command::SaveNow)->trigger();
        window.reset();

        // A wrong answer ends the start; the right one opens the classic look.
        open().dialogs().nextMaskedTexts = {gbk("关门")};
        // The start ends with WrongPassword, and the message says so.
        QCOMPARE(window->start(), StartupOutcome::WrongPassword);
        QCOMPARE(lastMessage(), qtText(TextId::WrongPassword));
        window.reset();
        open().dialogs().nextMaskedTexts = {gbk("开门")};
        QCOMPARE(window->start(), StartupOutcome::Ready);
        // The classic look has no style sheet.
        QVERIFY(qApp->styleSheet().isEmpty());
        keepPicture(*window, "main_window_classic");
    }

    // "加密数据库" through the window: asked twice, warned once, saved at
    // once with its check mark; asked at the next start, where a wrong
    // answer ends without touching the file.
    void protectingAsksTwiceAndIsAskedAtTheNextStart() {
        platform->store({{"主机1", "127.0.0.1", "administrator", "pw1"}});
        MainWindow& w = started();
        QAction* protect = w.action(Command::ProtectDatabase);
        QVERIFY(protect->isCheckable());
        QVERIFY(!protect->isChecked());

        // Cancelled at the warning: nothing changes, not even the mark Qt
        // would flip by itself.
        w.dialogs().nextMaskedTexts = {gbk("开门"), gbk("开门")};
        // No to the warning cancels the protect.
        w.dialogs().nextAnswers = {Answer::No};
        protect->trigger();
        QVERIFY(!isSealed(platform->files.contents[kDatabase]));
        // The mark stays off although Qt toggles it on trigger.
        QVERIFY(!protect->isChecked());

        w.dialogs().nextMaskedTexts = {gbk("开门"), gbk("开门")};
        w.dialogs().nextAnswers = {Answer::Yes};
        protect->trigger();
        QCOMPARE(lastMessage(), qtText(TextId::ProtectDone));
        const std::string sealed = platform->files.contents[kDatabase];
        QVERIFY(isSealed(sealed));
        // The stored user name does not appear in the sealed file.
        QVERIFY(sealed.find("administrator") == std::string::npos);
        QVERIFY(protect->isChecked());
        keepPicture(*w.menuOf(MenuId::StartupPassword), "menu_protected");
        window.reset();

        open().dialogs().nextMaskedTexts = {gbk("关门")};
        QCOMPARE(window->start(), StartupOutcome::WrongPassword);
        QCOMPARE(lastMessage(), qtText(TextId::WrongPassword));
        window.reset();
        // A wrong answer at start leaves the sealed file as it was.
        QCOMPARE(platform->files.contents[kDatabase], sealed);

        open().dialogs().nextMaskedTexts = {gbk("开门")};
        QCOMPARE(window->start(), StartupOutcome::Ready);
        QCOMPARE(cell(0, kColumnNote), QStringLiteral("主机1"));
        QVERIFY(window->action(Command::ProtectDatabase)->isChecked());
        // The key is not remembered yet.
        QVERIFY(!window->action(Command::RememberOnThisComputer)->isChecked());
    }

    // The start-up password items on a protected file, the key kept on this
    // computer, and the way back to the old format.
    void aProtectedFileChangesItsPasswordIsRememberedAndUnprotected() {
        platform->store({{"a", "127.0.0.1", "u", "p"}, {"b", "127.0.0.2", "u", "p"}});
        MainWindow& w = started();
        w.dialogs().nextMaskedTexts = {gbk("one"), gbk("one")};
        w.dialogs().nextAnswers = {Answer::Yes};
        w.action(Command::ProtectDatabase)->trigger();
        // The id of the sealed file, kept to compare after the password change.
        const std::string id = sealedFileId(platform->files.contents[kDatabase]).value();

        // Queued for the password prompt that the change asks for.
        w.dialogs().nextMaskedTexts = {gbk("two")};
        withDialog(
            [&](QDialog& d) {
                control<QLineEdit>(d, kPasswordEdit)->setText(QStringLiteral("two"));
                control<QPushButton>(d, kPasswordButton)->click();
            },
            [&] { w.action(Command::SetPassword)->trigger(); });
        QCOMPARE(lastMessage(), qtText(TextId::ProtectedPasswordChanged));
        // A new password seals under a new key, and so a new id.
        const std::string newId = sealedFileId(platform->files.contents[kDatabase]).value();
        QVERIFY(newId != id);
        w.action(Command::CancelPassword)->trigger();
        QCOMPARE(lastMessage(), qtText(TextId::ProtectedCancelPassword));
        w.action(Command::RecoverPassword)->trigger();
        QCOMPARE(lastMessage(), qtText(TextId::ProtectedRecovery));

        // Stores the key in the fake vault under the file's id.
        w.action(Command::RememberOnThisComputer)->trigger();
        QCOMPARE(lastMessage(), qtText(TextId::VaultRemembered));
        QVERIFY(w.action(Command::RememberOnThisComputer)->isChecked());
        QCOMPARE(platform->vault.kept.count(newId), size_t{1});
        window.reset();

        // Remembered: no prompt at all.
        open();
        // With the key remembered, the start reads the file without a prompt.
        QCOMPARE(window->start(), StartupOutcome::Ready);
        QVERIFY(window->dialogs().shown.empty());
        QCOMPARE(window->model().rowCount(), 2);
        QVERIFY(window->action(Command::RememberOnThisComputer)->isChecked());

        // Yes to unprotect and the current password.
        window->dialogs().nextAnswers = {Answer::Yes};
        window->dialogs().nextMaskedTexts = {gbk("two")};
        window->action(Command::ProtectDatabase)->trigger();
        QCOMPARE(lastMessage(), qtText(TextId::UnprotectDone));
        QVERIFY(!window->action(Command::ProtectDatabase)->isChecked());
        QVERIFY(!window->action(Command::RememberOnThisComputer)->isChecked());
        // Unprotecting removes the remembered key.
        QVERIFY(platform->vault.kept.empty());
        window.reset();

        // The old format, read without any key.
        QVERIFY(!isSealed(platform->files.contents[kDatabase]));
        SessionSettings settings;
        HostList hosts;
        ConfigStore reader(platform->files, kDatabase);
        // The file now loads without a key.
        QVERIFY(!reader.load(settings, hosts).sealed);
        QCOMPARE(hosts.rowCount(), 2);
    }

    void closeBoxSavesAndAsksAndTrayExitSavesWhatChanged() {
        platform->store({{"a", "127.0.0.1", "u", "p"}});
        MainWindow& w = started();
        // Records when the window reports that it is destroyed.
        QSignalSpy gone(&w, &MainWindow::windowDestroyed);
        w.dialogs().nextAnswers = {Answer::No};
        // The close box saves first, then asks; No keeps the window open.
        w.close();
        QCOMPARE(platform->files.written.size(), size_t{1});  // saved although the answer was No
        QVERIFY(w.isVisible());
        QCOMPARE(gone.count(), 0);

        // Nothing changed since that save: the tray's exit only asks.
        platform->files.written.clear();
        w.dialogs().nextAnswers = {Answer::No};
        w.action(Command::TrayExit)->trigger();
        // The tray exit's question has no owner window.
        QCOMPARE(w.dialogs().shown.back().owner, Dialogs::Owner::None);
        // Nothing changed since the save, so nothing is written.
        QVERIFY(platform->files.written.empty());

        // An unsaved change, so the next exit must save.
        addHost("127.0.0.2");
        w.dialogs().nextAnswers = {Answer::Yes};
        w.action(Command::TrayExit)->trigger();
        QCOMPARE(gone.count(), 1);
        QVERIFY(!w.isVisible());
        // Both hosts are in the file.
        QCOMPARE(storedAddresses(), (QStringList{"127.0.0.1", "127.0.0.2"}));
    }

    // A logout or shutdown ends the program with a signal: the host added
    // since the last save is in the file, no question is asked, and the
    // window ends. Once it is gone, the signals do what they did before.
    void theEndOfTheDesktopSessionSavesWithoutAQuestion() {
        for (int number : {SIGTERM, SIGHUP}) {
            // The handler in place before the window, to compare after it has gone.
            struct sigaction before {};
            QCOMPARE(sigaction(number, nullptr, &before), 0);
            // A fresh platform for each signal, so the fake files start from one host.
            platform = std::make_unique<Platform>();
            platform->store({{"a", "127.0.0.1", "u", "p"}});
            MainWindow& w = started();
            QSignalSpy gone(&w, &MainWindow::windowDestroyed);
            // The new host has not been saved yet.
            addHost("127.0.0.3");
            // The number of messages shown before the signal.
            const size_t asked = w.dialogs().shown.size();
            // Raised in this process; the window must handle it.
            QCOMPARE(::raise(number), 0);
            // Waits for the window to end.
            QTRY_COMPARE(gone.count(), 1);
            QVERIFY(w.ended());
            // No question is asked.
            QCOMPARE(w.dialogs().shown.size(), asked);
            QCOMPARE(storedAddresses(), (QStringList{"127.0.0.1", "127.0.0.3"}));
            window.reset();
            struct sigaction now {};
            QCOMPARE(sigaction(number, nullptr, &now), 0);
            // The handler before the window is back.
            QVERIFY(now.sa_handler == before.sa_handler);
        }
    }

    // "Win8" is painted from the carried skin block: the program's style
    // sheet names the block's colours, and the menu bar shows its header
    // colour.
    void skinLookComesFromTheCarriedBlock() {
        MainWindow& w = started();
        // Parses the carried skin block; the test needs it to parse.
        std::optional<SkinPalette> skin = parseSkinBlock(kCarriedSkin, kCarriedSkinSize);
        QVERIFY(skin);
        const QString sheet = qApp->styleSheet();
        // The colour's name as Qt writes it, to look for in the style sheet.
        auto name = [](const SkinColour& c) { return QColor(c.red, c.green, c.blue).name(); };
        for (const SkinColour* colour :
             {&skin->windowBackground, &skin->buttonFace, &skin->buttonHover, &skin->editBorder,
              &skin->headerBackground, &skin->gridLine})
            QVERIFY2(sheet.contains(name(*colour)), qPrintable(name(*colour)));
        // The button radius also comes from the block.
        QVERIFY(sheet.contains(QStringLiteral("border-radius: %1px").arg(skin->buttonRadius)));
        const QImage bar = w.menuBar()->grab().toImage();
        // The menu bar's pixel near its right edge, half way down, has the header colour.
        QCOMPARE(bar.pixelColor(bar.width() - 2, bar.height() / 2).name(),
                 name(skin->headerBackground));
    }

    // The banner is a water surface over the banner picture: a mouse move
    // over it changes its pixels, and left alone it settles back to the
    // picture and stops redrawing.
    void bannerRipplesUnderTheMouseAndSettles() {
        MainWindow& w = started();
        auto* banner = w.findChild<RippleBanner*>(controlName(kMainBanner));
        QVERIFY(banner);
        // With effects the banner is rippling.
        QVERIFY(banner->rippling());
        const QImage before = banner->grab().toImage();
        // The picture is shown from the window's left edge on.
        const QImage picture =
            QImage(QStringLiteral(":/korvan/banner.png")).convertToFormat(QImage::Format_RGB32);
        // The banner may start left of its parent, and then the picture's column 100 lies at 100
        // plus that offset.
        const int left = banner->x() < 0 ? -banner->x() : 0;
        QCOMPARE(before.pixel(left + 100, 30), picture.pixel(100, 30));

        // No button held: the banner follows the pointer without one.
        QTest::mouseMove(banner, QPoint(200, 36));
        QVERIFY(!banner->still());
        // Five steps, so the disturbance shows in the pixels.
        for (int i = 0; i < 5; ++i) banner->step();
        QVERIFY(banner->grab().toImage() != before);

        // The 10 ms timer runs the water on its own until it is still.
        QTRY_VERIFY_WITH_TIMEOUT(banner->still(), 30000);
        // Settled, the banner shows the picture again.
        QCOMPARE(banner->grab().toImage(), before);

        // A press stirs a wider patch than a move.
        QTest::mousePress(banner, Qt::LeftButton, {}, QPoint(250, 36));
        for (int i = 0; i < 5; ++i) banner->step();
        const QImage pressed = banner->grab().toImage();
        keepPicture(*banner, "banner_ripple");
        int changed = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                changed += pressed.pixel(x, y) != before.pixel(x, y);
        // More than 2000 pixels changed.
        QVERIFY2(changed > 2000, qPrintable(QString::number(changed)));
    }

    // A keyboard user's Enter goes to the pop-up menu's item and then to
    // the question's Yes: the selected row is deleted, and the search text,
    // which names another row, moves nothing on the way.
    void enterInTheListMenuAndItsQuestionActsOnTheSelectedRow() {
        platform->store({{"web", "127.0.0.5", "u", "p"},
                         {"db", "127.0.0.6", "u", "p"},
                         {"mail", "127.0.0.7", "u", "p"}});
        MainWindow& w = started();
        // Cleared so the delete question is a real message box.
        w.dialogs().otherwise.reset();  // the question is a real box
        // The search text names row 0, which must not move the selection.
        searchBox().setText("web");
        selectRows({2});

        emit w.hostList().customContextMenuRequested({5, 5});
        QMenu* menu = w.lastPopUp();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        // The delete item is made active, so Enter triggers it.
        menu->setActiveAction(w.action(Command::DeleteHost));
        QString asked;
        // The real box is answered with Enter.
        auto answered = onNextModal([&](QWidget& box) {
            asked = qobject_cast<QMessageBox*>(&box)->text();
            QTest::keyClick(&box, Qt::Key_Return);
        });
        // Enter triggers the active item.
        QTest::keyClick(menu, Qt::Key_Return);
        QVERIFY(*answered);
        QCOMPARE(asked, qtText(TextId::AskDeleteHost));
        // Row 2, mail, was deleted.
        QCOMPARE(w.model().rowCount(), 2);
        QCOMPARE(cell(0, kColumnNote), QStringLiteral("web"));
        QCOMPARE(cell(1, kColumnNote), QStringLiteral("db"));
    }

    // Enter in a dialog presses the dialog's button, as on Windows, and is
    // the dialog's alone: the main window's search does not run behind it.
    void enterInADialogPressesItsButtonAndLocatesNothing() {
        platform->store({{"web", "127.0.0.5", "u", "p"},
                         {"db", "127.0.0.6", "u", "p"},
                         {"mail", "127.0.0.7", "u", "p"}},
                        [](SessionSettings& s) { s.applyDefaults(); });
        MainWindow& w = started();
        searchBox().setText("web");
        struct Case {
            Command opens;
            // The box that gets the focus, the typed text and Enter.
            int box;  // where the keys go
            const char* typed;
        } cases[] = {
            {Command::EditHost, kHostPassword, "9"},
            {Command::Parameters, kParamWidth, ""},
            {Command::SetPassword, kPasswordEdit, "key"},
            {Command::AddHost, kHostAddress, "127.0.0.8"},
        };
        for (const auto& c : cases) {
            // Row 2 is selected before each case.
            selectRows({2});
            bool closed = false;
            withDialog(
                [&](QDialog& d) {
                    auto* box = control<QLineEdit>(d, c.box);
                    box->setFocus();
                    QTest::keyClicks(box, c.typed);
                    // The add dialog also needs a password to accept.
                    if (c.opens == Command::AddHost)
                        control<QLineEdit>(d, kHostPassword)->setText("pw");
                    QTest::keyClick(box, Qt::Key_Return);
                    // Accepted means the button was pressed, not the dialog rejected.
                    closed = !d.isVisible() && d.result() == QDialog::Accepted;
                },
                [&] { w.action(c.opens)->trigger(); });
            QVERIFY2(closed, qPrintable(QString::number(static_cast<int>(c.opens))));
            // The search text did not run: row 2 is still selected.
            QCOMPARE(viewRows(), std::vector<int>{2});
        }
        // Row 2's password p had 9 typed after it.
        QCOMPARE(cell(2, kColumnPassword), QStringLiteral("p9"));
        QCOMPARE(cell(0, kColumnPassword), QStringLiteral("p"));
        QCOMPARE(w.session().settings().startupPassword, std::string("key"));
        // The added host is row 3.
        QCOMPARE(cell(3, kColumnAddress), QStringLiteral("127.0.0.8"));
    }

    // The program's own texts are shown whole and saved unchanged; the
    // limits hold only what the user types.
    void boxesShowWhatTheProgramPutsInThemWholeAndLimitOnlyTyping() {
        const std::string address40 = "abcdefghij.klmnopqrst.uvwxyzabcd.efg:3389";
        // The literal is 41 characters; the first 40 are stored.
        QCOMPARE(address40.size(), size_t{41});
        const std::string address = address40.substr(0, 40);
        platform->store({{"a", address.c_str(), "u", "p"}}, [](SessionSettings& s) {
            s.applyDefaults();
            // The width is stored over the four-digit limit.
            s.desktopWidth = "10000";
        });
        MainWindow& w = started();

        withDialog(
            [&](QDialog& d) {
                auto* width = control<QLineEdit>(d, kParamWidth);
                QCOMPARE(width->text(), QStringLiteral("10000"));
                // Over the limit, typing does not make the text longer.
                width->setFocus();
                // Typing at the end is refused.
                width->end(false);
                QTest::keyClick(width, Qt::Key_5);
                QCOMPARE(width->text(), QStringLiteral("10000"));
                // Nor does a replacement that keeps it over the limit.
                width->home(false);
                // The first character is selected, so typing replaces it.
                width->cursorForward(true, 1);
                QTest::keyClick(width, Qt::Key_2);
                // The replacement still gives more than four digits, so it is refused.
                QCOMPARE(width->text(), QStringLiteral("10000"));
                // The saved width is the program's own text, unchanged.
                control<QPushButton>(d, kParamSave)->click();
                QVERIFY(!d.isVisible());
            },
            [&] { w.action(Command::Parameters)->trigger(); });
        QCOMPARE(w.session().settings().desktopWidth, std::string("10000"));

        withDialog(
            [&](QDialog& d) {
                auto* width = control<QLineEdit>(d, kParamWidth);
                width->setFocus();
                width->end(false);
                // Shortening is free; then typing stops at four digits.
                QTest::keyClick(width, Qt::Key_Backspace);
                QTest::keyClick(width, Qt::Key_Backspace);
                // Only the 2 gets in, giving four digits, 1002; the rest is refused.
                QTest::keyClicks(width, "2a56");
                QCOMPARE(width->text(), QStringLiteral("1002"));
                // Undo returns to the program's text.
                for (int i = 0; i < 4 && width->text() != "10000"; ++i) width->undo();
                QCOMPARE(width->text(), QStringLiteral("10000"));
            },
            [&] { w.action(Command::Parameters)->trigger(); });
        // The dialog was rejected, so nothing changed.
        QCOMPARE(w.session().settings().desktopWidth, std::string("10000"));

        selectRows({0});
        withDialog(
            [&](QDialog& d) {
                auto* box = control<QLineEdit>(d, kHostAddress);
                QCOMPARE(box->text(), QString::fromStdString(address));
                box->setFocus();
                box->end(false);
                // The address is at its limit, so typing is refused.
                QTest::keyClick(box, Qt::Key_X);
                QCOMPARE(box->text(), QString::fromStdString(address));
                control<QLineEdit>(d, kHostPassword)->setText("new");
                control<QPushButton>(d, kHostButton)->click();
                QVERIFY(!d.isVisible());
            },
            [&] { w.action(Command::EditHost)->trigger(); });
        // The address is stored unchanged.
        QCOMPARE(w.session().hosts().cellText(0, kColumnAddress), address);
        QCOMPARE(w.session().hosts().cellText(0, kColumnPassword), std::string("new"));

        // A new host's boxes take 30 GBK bytes: 15 Chinese characters.
        withDialog(
            [&](QDialog& d) {
                auto* note = control<QLineEdit>(d, kHostNote);
                note->clear();
                note->setFocus();
                // Sixteen characters sent, each two GBK bytes.
                for (int i = 0; i < 16; ++i)
                    QTest::sendKeyEvent(QTest::Click, note, Qt::Key_unknown, QStringLiteral("机"),
                                        Qt::NoModifier);
                // Fifteen kept: thirty bytes.
                QCOMPARE(note->text(), QString(15, QChar(u'机')));
            },
            [&] { w.action(Command::AddHost)->trigger(); });
    }

    // A command that fails in a way no rule foresaw is told in one box, and
    // the program goes on.
    void anUnexpectedFailureIsToldOnceAndTheProgramGoesOn() {
        MainWindow& w = started();
        platform->files.contents["/home/user/Desktop/hosts.txt"] = "x/127.0.0.11/u/p\r\n";
        // The fake files fail the next read as out of memory.
        platform->files.outOfMemory = true;
        w.picker().nextChoices = {std::filesystem::path("/home/user/Desktop/hosts.txt")};
        QStringList told;
        // Records the title and text of the first modal box and accepts it.
        auto shown = onNextModal([&](QWidget& box) {
            auto* message = qobject_cast<QMessageBox*>(&box);
            told << (message ? message->windowTitle() + message->text() : QString());
            if (message) message->accept();
        });
        // The menu item arrives as an event, as from a click.
        QTimer::singleShot(0, w.action(Command::Import), &QAction::trigger);
        QTRY_VERIFY(*shown);
        // One box, with the message title and the failure text.
        QCOMPARE(told,
                 QStringList{qtText(TextId::MessageTitle) + qtText(TextId::UnexpectedFailure)});
        QCOMPARE(w.model().rowCount(), 0);

        // The failure is cleared, and the import runs normally.
        platform->files.outOfMemory = false;
        w.picker().nextChoices = {std::filesystem::path("/home/user/Desktop/hosts.txt")};
        platform->files.contents["/home/user/Desktop/hosts.txt"] =
            "x/127.0.0.11/u/p\r\ny/127.0.0.12/u/p\r\n";
        QTimer::singleShot(0, w.action(Command::Import), &QAction::trigger);
        // Both rows from the file are added.
        QTRY_COMPARE(w.model().rowCount(), 2);
        QVERIFY(w.isVisible());
    }

    // The look and the banner are the session's to turn on: a window
    // without effects keeps the standard look and a still banner.
    void theSessionTurnsTheEffectsOn() {
        MainWindow& w = started();
        QVERIFY(!qApp->styleSheet().isEmpty());
        QVERIFY(w.findChild<RippleBanner*>(controlName(kMainBanner))->rippling());
        window.reset();
        // Cleared by hand, because init runs only at the start of a test.
        qApp->setStyleSheet(QString());

        // A window with no effects.
        open(false);
        auto* banner = window->findChild<RippleBanner*>(controlName(kMainBanner));
        // The banner is still before and after the start.
        QVERIFY(!banner->rippling());
        QCOMPARE(window->start(), StartupOutcome::Ready);
        QVERIFY(qApp->styleSheet().isEmpty());
        QVERIFY(!banner->rippling());
        // A move does not stir it.
        QTest::mouseMove(banner, QPoint(200, 36));
        QVERIFY(banner->still());
    }

    void aSecondCopyIsRefusedBeforeAnythingIsShown() {
        // Two processes run under the program's name.
        platform->processes.running = {{"korvan3389", 10}, {"korvan3389", 11}};
        open();
        // The start is refused before the window shows.
        QCOMPARE(window->start(), StartupOutcome::AlreadyRunning);
        QCOMPARE(lastMessage(), qtText(TextId::AlreadyRunning));
        QVERIFY(!window->isVisible());
    }
};

// The program's own application object, so that a failure inside an event
// is caught where the program catches it.
int main(int argc, char* argv[]) {
    // Catches failures inside events, as the program does.
    GuardedApplication app(argc, argv);
    // 96 DPI, so sizes and positions are the same on any screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // The test object whose private slots qExec runs.
    MainWindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
