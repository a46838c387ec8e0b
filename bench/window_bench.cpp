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
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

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
                          quiet ? "127.0.0.1:9" : "127.0." + std::to_string(i % 250) + ".1:3389");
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

// Answers a sweep as the real connector does, without the network: 2,000
// results a second, flushed every tenth of a second, a third of them open
// with an RDP answer, so that what is measured is the window's share alone.
class PacedConnector final : public Connector {
public:
    void probe(std::span<const ProbeTarget> targets, const ProbeOptions&, std::stop_token stop,
               const std::function<void(std::size_t, const ProbeResult&)>& done,
               const std::function<void()>& flush) override {
        using Clock = std::chrono::steady_clock;
        auto start = Clock::now(), lastFlush = start;
        for (std::size_t i = 0; i < targets.size() && !stop.stop_requested(); ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(500) * i);
            ProbeResult r;
            r.outcome = i % 3 == 0 ? ProbeOutcome::Open
                                   : (i % 3 == 1 ? ProbeOutcome::Refused : ProbeOutcome::Silent);
            if (r.outcome == ProbeOutcome::Open) {
                r.rdp = RdpSecurity::Nla;
                r.connectMs = 1;
            }
            done(i, r);
            if (Clock::now() - lastFlush >= std::chrono::milliseconds(100)) {
                flush();
                lastFlush = Clock::now();
            }
        }
        if (!stop.stop_requested()) flush();
    }
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A sweep of 10,000 hosts reaching the window: the GUI thread's processor
// time for the sweep's status updates (the window idle otherwise; second
// argument 0), and how long a click on the menu bar takes to open its menu
// while they arrive (1: a click every quarter second, the menu's own
// painting then counts too).
void BM_SweepKeepsTheWindowAlive(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool clicks = state.range(1) != 0;
    const auto config = makeConfig(rows, true);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ensureApplication();
    useChineseQtTexts();
    SystemPorts system;
    PacedConnector paced;
    PlatformPorts ports = system.ports();
    PlatformPorts withPaced{ports.files,      ports.places,  ports.processes, ports.registry,
                            ports.protection, ports.counter, paced,           ports.keyVault,
                            ports.cipher,     ports.commands};
    auto options = system.sessionOptions();
    if (!options) {
        state.SkipWithError("no session options");
        return;
    }
    double guiCpu = 0, slowestMenu = 0, sweepSeconds = 0, idlePerSecond = 0;
    int menus = 0;
    {
        QtEffects effects;
        MainWindow window(withPaced, std::move(options.value()), &effects);
        if (window.start() != StartupOutcome::Ready) {
            state.SkipWithError("the window did not start");
            return;
        }
        while (!window.windowHandle() || !window.windowHandle()->isExposed())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        QMenu* menu = window.menuOf(MenuId::Hosts);
        QMenuBar* bar = window.menuBar();
        const QPoint at = bar->actionGeometry(menu->menuAction()).center();
        using Clock = std::chrono::steady_clock;
        Clock::time_point clicked{};
        bool open = false;
        // The loops below sleep until an event comes; this one comes every
        // 10 ms, sweep or not, so that the clicks keep their rhythm. (A
        // processEvents() with a time limit would spin instead, and the
        // thread's processor time would be all of the wall time.)
        QTimer beat;
        beat.start(10);
        QObject::connect(menu, &QMenu::aboutToShow, [&] {
            slowestMenu =
                std::max(slowestMenu,
                         std::chrono::duration<double, std::milli>(Clock::now() - clicked).count());
            ++menus;
            open = true;
        });
        for (auto _ : state) {
            // The first tick comes 100 ms after the start; the sweep runs
            // until the checker is idle again.
            while (window.session().checker().idle())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            double cpuBefore = threadCpuMs();
            auto sweepStart = Clock::now();
            auto nextClick = Clock::now();
            while (!window.session().checker().idle()) {
                if (clicks && Clock::now() >= nextClick && !open) {
                    clicked = Clock::now();
                    QApplication::postEvent(
                        bar, new QMouseEvent(QEvent::MouseButtonPress, at, bar->mapToGlobal(at),
                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
                    nextClick = clicked + std::chrono::milliseconds(250);
                }
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                if (open && Clock::now() - clicked > std::chrono::milliseconds(60)) {
                    menu->close();
                    open = false;
                }
            }
            guiCpu += threadCpuMs() - cpuBefore;
            sweepSeconds += std::chrono::duration<double>(Clock::now() - sweepStart).count();
        }
        menu->close();
        // What the window costs the same thread with no sweep running (its
        // banner's animation, the event loop), so that the sweep's share is
        // the difference.
        double cpuBefore = threadCpuMs();
        auto idleStart = Clock::now();
        while (Clock::now() - idleStart < std::chrono::seconds(2))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        idlePerSecond = (threadCpuMs() - cpuBefore) / 2;
    }
    state.counters["gui_cpu_ms"] = benchmark::Counter(guiCpu, benchmark::Counter::kAvgIterations);
    state.counters["idle_cpu_ms"] =
        benchmark::Counter(idlePerSecond * sweepSeconds, benchmark::Counter::kAvgIterations);
    state.counters["slowest_menu_ms"] = slowestMenu;
    state.counters["menus_opened"] = menus;
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config);
}
BENCHMARK(BM_SweepKeepsTheWindowAlive)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
