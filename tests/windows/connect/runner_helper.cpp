// A command for the Windows command runner's tests. Its first argument says
// what it does:
//   exit N        prints "pw" and a line of errors, ends with status N
//   echo          copies its input to its output, then the value of
//                 KORVAN_HOST and of KORVAN_TEST_INHERITED, one per line
//   args          prints each argument after "args" on a line of its own,
//                 as CommandLineToArgvW splits its command line (UTF-8)
//   spawn F HOLD  starts a copy of itself that sleeps (holding its output
//                 when HOLD is 1), writes that copy's process id to file F,
//                 then prints "pw" and ends (HOLD 1) or sleeps (HOLD 0)
//   sleep         sleeps for ten minutes
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

void put(HANDLE to, const std::string& text) {
    DWORD written = 0;
    WriteFile(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string variable(const wchar_t* name) {
    wchar_t value[1024];
    DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? utf8(value) : std::string("-");
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count < 2) return 100;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const std::wstring mode = args[1];
    if (mode == L"exit" && count > 2) {
        put(out, "pw\r\n");
        put(GetStdHandle(STD_ERROR_HANDLE), "bad thing\r\nmore\r\n");
        return _wtoi(args[2]);
    }
    if (mode == L"echo") {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
               got > 0)
            put(out, std::string(buffer, got));
        put(out, variable(L"KORVAN_HOST") + "\n" + variable(L"KORVAN_TEST_INHERITED") + "\n");
        return 0;
    }
    if (mode == L"args") {
        for (int i = 2; i < count; ++i) put(out, utf8(args[i]) + "\n");
        return 0;
    }
    if (mode == L"spawn" && count > 3) {
        const bool hold = std::wstring(args[3]) == L"1";
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (hold) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
            startup.hStdOutput = out;
            startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        }
        PROCESS_INFORMATION child{};
        if (!CreateProcessW(self, line.data(), nullptr, nullptr, hold ? TRUE : FALSE, 0, nullptr,
                            nullptr, &startup, &child))
            return 101;
        HANDLE file = CreateFileW(args[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        put(file, std::to_string(child.dwProcessId));
        CloseHandle(file);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        if (hold) {
            put(out, "pw\n");
            return 0;
        }
        Sleep(600000);
        return 0;
    }
    if (mode == L"sleep") {
        Sleep(600000);
        return 0;
    }
    return 102;
}
