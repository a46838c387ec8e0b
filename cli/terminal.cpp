#include "cli/terminal.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace korvan::cli {

bool standardInputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) != 0;
#endif
}

std::optional<std::string> readLine() {
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<std::string> readLineWithoutEcho(const char* prompt) {
    std::cerr << prompt << std::flush;
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(in, &mode) != 0;
    if (console) SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    auto line = readLine();
    if (console) SetConsoleMode(in, mode);
#else
    termios saved{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    auto line = readLine();
    if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    return line;
}

std::optional<std::string> readLineFromFd(int fd) {
    std::string line;
    line.reserve(256);  // a secret that grows leaves no copy behind up to here
    bool any = false;
    for (;;) {
        char c = 0;
#ifdef _WIN32
        int got = ::_read(fd, &c, 1);
#else
        ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
#endif
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace korvan::cli
