// The Qt program: the main window on the screen with 10,000 stored hosts,
// timed from the process start (the list model reads rows only as they are
// painted, so the start must not grow with the rows), a jump to the end of
// the list and back with its painting, and one frame of the banner.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app/system_ports.h"
#include "core/base/gbk.h"
#include "core/store/config_store.h"
#include "linux/app/main_window.h"
#include "linux/app/qt_effects.h"
#include "linux/app/qt_text.h"
#include "linux/app/ripple_banner.h"

// The pictures live in the window library's resources.
static void loadPictures() { Q_INIT_RESOURCE(korvan); }

namespace {

using namespace korvan;

void ensureApplication() {
    if (qApp) return;
    static int argc = 1;
    static char name[] = "window_bench";
    static char* argv[] = {name, nullptr};
    if (!getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QApplication(argc, argv);
    loadPictures();
}

// A configuration directory whose Remote.db holds `rows` hosts, with
// addresses on loopback at a closed port when `quiet` (the checker's first
// round then ends at once instead of keeping the machine busy).
std::filesystem::path makeConfig(int rows, bool quiet = false) {
    auto dir = std::filesystem::temp_directory_path() /
               ("korvan-window-bench-" + std::to_string(getpid()) + "-" + std::to_string(rows));
    std::filesystem::create_directories(dir / "korvan3389");
    SessionSettings settings;
    HostList hosts;
    const std::string room = gbk("机房");
    for (int i = 0; i < rows; ++i) {
        int row = hosts.appendRow();
        hosts.setCellText(row, kColumnNote, room + "-" + std::to_string(i));
        hosts.setCellText(row, kColumnAddress,
                          quiet ? "127.0.0.1:9" : "10.0." + std::to_string(i % 250) + ".1:3389");
        hosts.setCellText(row, kColumnUser, "administrator");
        hosts.setCellText(row, kColumnPassword, "secret-" + std::to_string(i));
    }
    auto files = makeSystemFiles();
    ConfigStore store(*files, dir / "korvan3389" / "Remote.db");
    if (!store.save(settings, hosts).ok()) std::abort();
    return dir;
}

// Process start to the window on the screen, on the display the bench runs
// with (offscreen when there is none).
void BM_MainWindowShown(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const auto config = makeConfig(rows);
    double childCpuMs = 0;
    for (auto _ : state) {
        pid_t child = fork();
        if (child == 0) {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            if (!getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
            if (!freopen("/dev/null", "w", stdout)) _exit(4);
            execl(KORVAN_WINDOW_PROBE, "window_start_probe", static_cast<char*>(nullptr));
            _exit(5);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        childCpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the window did not start");
            break;
        }
    }
    // The program's own processor time, apart from what a busy machine adds
    // to the wall-clock time.
    state.counters["program_cpu_ms"] =
        benchmark::Counter(childCpuMs, benchmark::Counter::kAvgIterations);
    std::filesystem::remove_all(config);
}
BENCHMARK(BM_MainWindowShown)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The list scrolled by Ctrl+End to its last row and by Ctrl+Home back to
// its first (a table's End alone stays in the row), each followed by the
// painting of what came into view: the same for 1,000 rows as for 100,000.
void BM_ListJumpsToItsEnd(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const auto config = makeConfig(rows, true);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ensureApplication();
    useChineseQtTexts();
    SystemPorts system;
    auto options = system.sessionOptions();
    if (!options) {
        state.SkipWithError("no session options");
        return;
    }
    {
        QtEffects effects;
        MainWindow window(system.ports(), std::move(options.value()), &effects);
        if (window.start() != StartupOutcome::Ready) {
            state.SkipWithError("the window did not start");
            return;
        }
        while (!window.windowHandle() || !window.windowHandle()->isExposed())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        QApplication::processEvents();
        QTableView& list = window.hostList();
        list.setFocus();
        bool atEnd = false;
        for (auto _ : state) {
            QKeyEvent key(QEvent::KeyPress, atEnd ? Qt::Key_Home : Qt::Key_End,
                          Qt::ControlModifier);
            QApplication::sendEvent(&list, &key);
            list.viewport()->repaint();
            atEnd = !atEnd;
        }
        const QScrollBar* bar = list.verticalScrollBar();
        if (rows > 100 && (bar->value() != (atEnd ? bar->maximum() : 0)))
            state.SkipWithError("the list did not move to the row it was sent to");
    }
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config);
}
BENCHMARK(BM_ListJumpsToItsEnd)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One banner frame: a step of the water, stirred each time so that it never
// settles, and the banner box painted into an image of the screen's format.
void BM_BannerFrame(benchmark::State& state) {
    ensureApplication();
    QWidget parent;
    RippleBanner banner(QImage(QStringLiteral(":/korvan/banner.png")), 1, &parent);
    banner.setGeometry(-1, 8, 520, 72);
    banner.attach();
    if (!banner.rippling()) {
        state.SkipWithError("the banner picture did not bind to the water");
        return;
    }
    QImage frame(banner.size(), QImage::Format_RGB32);
    int x = 0;
    for (auto _ : state) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 36), QPointF(x, 36), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&banner, &move);
        x = (x + 7) % 500;
        banner.step();
        QPainter painter(&frame);
        banner.render(&painter);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_BannerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
