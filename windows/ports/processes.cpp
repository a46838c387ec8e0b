#include "core/ports/processes.h"

#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>
#include <tlhelp32.h>

#include <string>
#include <utility>

#include "core/base/gbk.h"

namespace korvan {
namespace {

// A process name as GBK; a character GBK cannot hold becomes "?", so the
// name still compares unequal to any name of ours rather than vanishing.
std::string nameToGbk(const wchar_t* name) {
    std::u16string u16;
    for (const wchar_t* p = name; *p; ++p) u16 += static_cast<char16_t>(*p);
    return utf16ToGbkLenient(u16);
}

// The user a process runs as, as the text form of its token's SID; empty
// when its token cannot be read (another user's process, or one above our
// integrity level), which then never passes for ours by its user alone.
std::string userOf(HANDLE process) {
    std::string sidText;
    HANDLE token = nullptr;
    if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        LPSTR text = nullptr;
        if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sidText = text;
            LocalFree(text);
        }
        CloseHandle(token);
    }
    return sidText;
}

// The full path of the process's executable, in the Win32 form; empty when
// the system does not tell. Limited query rights suffice, so this is known
// also for an elevated process whose token is closed to us.
std::string imageOf(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) return {};
    path.resize(size);
    return nameToGbk(path.c_str());
}

struct Facts {
    std::string user;
    std::string image;
};

Facts factsOf(DWORD id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) return {};
    Facts facts{userOf(process), imageOf(process)};
    CloseHandle(process);
    return facts;
}

// The Terminal Services session (one per logged-on desktop, console or
// remote); empty when the system does not tell.
std::string sessionOf(DWORD id) {
    DWORD session = 0;
    if (!ProcessIdToSessionId(id, &session)) return {};
    return std::to_string(session);
}

class WinProcesses final : public Processes {
public:
    std::vector<ProcessEntry> list() override {
        std::vector<ProcessEntry> out;
        // Flag value 15: processes, threads, heaps and modules of process 0
        // (the caller), the snapshot the program has always taken.
        HANDLE snapshot = CreateToolhelp32Snapshot(15, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return out;
        PROCESSENTRY32W entry;
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry)) {
            Facts facts = factsOf(entry.th32ProcessID);
            out.push_back({nameToGbk(entry.szExeFile),
                           entry.th32ProcessID,
                           {std::move(facts.user), sessionOf(entry.th32ProcessID)},
                           std::move(facts.image)});
        }
        CloseHandle(snapshot);
        return out;
    }

    ProcessOwner self() override {
        const DWORD me = GetCurrentProcessId();
        return {factsOf(me).user, sessionOf(me)};
    }

    std::string selfImage() override { return factsOf(GetCurrentProcessId()).image; }

    // The command line goes to CreateProcessW in UTF-16 (from code page
    // 936), so a profile path with Chinese characters works on Windows of
    // any language. The program is found by the system's usual search: the
    // application's directory, the current directory, the system
    // directories, then PATH. Returns once the new process is ready for
    // input, or after at most one second, so that a batch does not start
    // clients faster than they can open their windows.
    Result<void> start(std::string_view commandLine) override {
        auto u16 = gbkToUtf16(commandLine);
        if (!u16) return makeError(ErrorCode::Invalid, "the command line is not GBK text");
        std::wstring line(u16->begin(), u16->end());  // CreateProcessW may write to it
        STARTUPINFOW startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION process;
        ZeroMemory(&process, sizeof process);
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process)) {
            DWORD err = GetLastError();
            return makeError(err == ERROR_FILE_NOT_FOUND ? ErrorCode::NotFound : ErrorCode::Failed,
                             "CreateProcess failed (error " + std::to_string(err) + ")");
        }
        WaitForInputIdle(process.hProcess, 1000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return {};
    }

    bool kill(uint32_t id) override {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, id);
        if (!h) return false;
        BOOL ended = TerminateProcess(h, 0);
        CloseHandle(h);
        return ended != FALSE;
    }

    void trimWorkingSet() override {
        SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1),
                                 static_cast<SIZE_T>(-1));
    }
};

}  // namespace

std::unique_ptr<Processes> makeSystemProcesses() { return std::make_unique<WinProcesses>(); }

}  // namespace korvan
