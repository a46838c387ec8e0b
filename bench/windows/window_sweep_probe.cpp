// Watches the Windows program's main window from outside while its first
// sweep runs, as a user would feel it:
//
//   window_sweep_probe EXE cpu SECONDS
//       starts EXE (whose Remote.db lies beside it), waits for its main
//       window and prints, for each second of the next SECONDS, the
//       processor time its GUI thread used in that second:
//         cpu <second> <milliseconds>
//   window_sweep_probe EXE menu SECONDS
//       likewise, but clicks the menu bar's first menu every quarter second
//       and prints how long each click took to open it, found by its popup
//       window, before closing it with Escape:
//         menu <second> <milliseconds>
//
// The first sweep starts a tenth of a second after the program does and the
// next one a minute later, so the seconds after the sweep are the window's
// idle cost. The program is ended at the end. Exit code 0 when every step
// worked; a line on stderr says what failed.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr const wchar_t* kMainClass = L"3389_Remote";
constexpr const wchar_t* kMenuClass = L"#32768";

double secondsSince(LARGE_INTEGER start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

struct FindMain {
    DWORD process;
    HWND found;
};

BOOL CALLBACK findMainOf(HWND hwnd, LPARAM param) {
    auto* find = reinterpret_cast<FindMain*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[64];
    if (pid == find->process && GetClassNameW(hwnd, name, 64) && wcscmp(name, kMainClass) == 0 &&
        IsWindowVisible(hwnd)) {
        find->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A popup menu of the program's, shown.
bool menuShown(DWORD process) {
    for (HWND w = FindWindowExW(nullptr, nullptr, kMenuClass, nullptr); w;
         w = FindWindowExW(nullptr, w, kMenuClass, nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == process && IsWindowVisible(w)) return true;
    }
    return false;
}

bool inMenuMode(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) &&
           (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE)) != 0;
}

double threadCpuMs(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return -1;
    auto ticks = [](FILETIME t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 1e4;
}

void sendKey(WORD key) {
    INPUT input[2]{};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

void click(POINT at) {
    SetCursorPos(at.x, at.y);
    INPUT input[2]{};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
}

int run(const wchar_t* exe, bool clicks, int seconds) {
    std::wstring line = L"\"" + std::wstring(exe) + L"\"";
    std::wstring folder(exe);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION program{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &program)) {
        std::fprintf(stderr, "cannot start the program (%lu)\n", GetLastError());
        return 1;
    }
    struct End {
        PROCESS_INFORMATION& p;
        ~End() {
            TerminateProcess(p.hProcess, 0);
            WaitForSingleObject(p.hProcess, 10000);
            CloseHandle(p.hThread);
            CloseHandle(p.hProcess);
        }
    } end{program};

    FindMain find{program.dwProcessId, nullptr};
    for (int i = 0; i < 600 && !find.found; ++i) {
        EnumWindows(findMainOf, reinterpret_cast<LPARAM>(&find));
        if (!find.found) Sleep(50);
    }
    if (!find.found) {
        std::fprintf(stderr, "the main window did not show within 30 s\n");
        return 1;
    }
    HWND main = find.found;
    DWORD guiThread = GetWindowThreadProcessId(main, nullptr);
    HANDLE gui = OpenThread(THREAD_QUERY_INFORMATION, FALSE, guiThread);
    if (!gui || threadCpuMs(gui) < 0) {
        std::fprintf(stderr, "cannot read the GUI thread's times (%lu)\n", GetLastError());
        return 1;
    }
    SetForegroundWindow(main);
    Sleep(300);  // the window takes its first clicks once it is active
    // The first menu's title, in the menu bar right above the client area.
    POINT title{12, -GetSystemMetrics(SM_CYMENU) / 2};
    ClientToScreen(main, &title);

    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    std::fprintf(stdout, "shown\n");
    std::fflush(stdout);
    int failures = 0, made = 0;
    double lastCpu = threadCpuMs(gui);
    for (int second = 1; second <= seconds; ++second) {
        while (secondsSince(start) < second) {
            if (!clicks) {
                Sleep(static_cast<DWORD>((second - secondsSince(start)) * 1000) + 1);
                continue;
            }
            LARGE_INTEGER clicked;
            QueryPerformanceCounter(&clicked);
            // Two clicks on one spot a quarter second apart would be a
            // double click: every other click lands further along the title.
            click({title.x + (made++ % 2) * 20, title.y});
            while (!menuShown(program.dwProcessId) && secondsSince(clicked) < 2) Sleep(1);
            double ms = secondsSince(clicked) * 1000;
            if (ms >= 2000) {
                ++failures;
                std::fprintf(stdout, "menu %d none\n", second);
            } else {
                std::fprintf(stdout, "menu %d %.1f\n", second, ms);
            }
            std::fflush(stdout);
            // The first Escape closes the menu, the second leaves the menu
            // bar; the next click must find the window out of menu mode.
            sendKey(VK_ESCAPE);
            sendKey(VK_ESCAPE);
            while ((menuShown(program.dwProcessId) || inMenuMode(guiThread)) &&
                   secondsSince(clicked) < 4)
                Sleep(1);
            double rest = 0.25 - secondsSince(clicked);
            if (rest > 0) Sleep(static_cast<DWORD>(rest * 1000));
        }
        if (!clicks) {
            double cpu = threadCpuMs(gui);
            std::fprintf(stdout, "cpu %d %.1f\n", second, cpu - lastCpu);
            std::fflush(stdout);
            lastCpu = cpu;
        }
    }
    CloseHandle(gui);
    if (failures) {
        std::fprintf(stderr, "%d clicks opened no menu within 2 s\n", failures);
        return 1;
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 || (wcscmp(argv[2], L"cpu") != 0 && wcscmp(argv[2], L"menu") != 0)) {
        std::fprintf(stderr, "usage: window_sweep_probe EXE cpu|menu SECONDS\n");
        return 2;
    }
    return run(argv[1], wcscmp(argv[2], L"menu") == 0, _wtoi(argv[3]));
}
