// Runs a command with CreateProcessW inside a job object that kills every
// process of the job when it is closed, so that a command's timeout also
// ends what it started. Pipes are read on the calling thread by looking
// (PeekNamedPipe) and waiting on the process handle a few milliseconds at a
// time: no timed condition waits, which winpthreads under Wine can miss.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/unicode.h"
#include "core/connect/command_output.h"
#include "core/ports/command_runner.h"
#include "windows/ports/command_line.h"

namespace korvan {
namespace {

// How long a command's leftovers may keep the pipes open after it ended.
constexpr ULONGLONG kDrainGraceMs = 200;
// The longest the loop sleeps between looks at the pipes.
constexpr DWORD kTickMs = 2;

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle; }
    HANDLE* out() {
        reset();
        return &handle;
    }
    HANDLE release() {
        HANDLE h = handle;
        handle = nullptr;
        return h;
    }
    void reset(HANDLE h = nullptr) {
        if (handle) CloseHandle(handle);
        handle = h;
    }

private:
    HANDLE handle = nullptr;
};

std::wstring wide(std::string_view utf8) {
    auto units = utf8ToUtf16(utf8);
    if (!units) return {};
    return std::wstring(units->begin(), units->end());
}

Error systemError(ErrorCode code, const std::string& what) {
    return makeError(code, what + " (error " + std::to_string(GetLastError()) + ")");
}

bool sameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring_view nameOf(std::wstring_view entry) {
    // "=C:=C:\dir" entries keep a name that starts with "=".
    const size_t equals = entry.find(L'=', 1);
    return entry.substr(0, equals);
}

// The inherited block with the request's variables set, names compared
// without case as Windows does, sorted as CreateProcess expects.
std::wstring environmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& added) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
            std::wstring_view text(entry);
            const bool replaced =
                std::any_of(added.begin(), added.end(), [&](const auto& variable) {
                    return sameNameIgnoringCase(nameOf(text), variable.first);
                });
            if (!replaced) entries.emplace_back(text);
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : added) entries.push_back(name + L"=" + value);
    std::stable_sort(
        entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
            const auto x = nameOf(a), y = nameOf(b);
            return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                        static_cast<int>(y.size()), TRUE) == CSTR_LESS_THAN;
        });
    std::wstring out;
    for (const auto& entry : entries) {
        out += entry;
        out.push_back(L'\0');
    }
    if (entries.empty()) out.push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

// The program's full path: a name without a directory is looked up the way
// SearchPathW does, with ".exe" added when it names no extension. Only an
// .exe is started: a .bat or .cmd runs through cmd.exe, which reads the
// command line by rules of its own (%VAR%, ^, &) that no quoting of
// CommandLineToArgvW's kind makes safe.
Result<std::wstring> resolveProgram(const std::string& program) {
    const std::wstring name = wide(program);
    if (name.empty()) return makeError(ErrorCode::Invalid, "the program's name is not valid UTF-8");
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = SearchPathW(nullptr, name.c_str(), L".exe",
                                    static_cast<DWORD>(found.size()), found.data(), nullptr);
        if (n == 0) return makeError(ErrorCode::NotFound, "no such program: " + program);
        if (n < found.size()) {
            found.resize(n);
            break;
        }
        found.resize(n);
    }
    const size_t dot = found.rfind(L'.');
    const size_t slash = found.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) ||
        !sameNameIgnoringCase(std::wstring_view(found).substr(dot), L".exe"))
        return makeError(ErrorCode::Invalid, "only an .exe program is started: " + program);
    const DWORD attributes = GetFileAttributesW(found.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return makeError(ErrorCode::NotFound, "no such program: " + program);
    return found;
}

// Writes the input on a thread of its own: an anonymous pipe has no
// non-blocking write, and a command that never reads would otherwise hold
// the loop. The thread ends when everything is written or the pipe breaks
// (the job's processes are gone).
struct InputWriter {
    HANDLE pipe = nullptr;
    std::string_view input;

    static DWORD WINAPI write(void* self) {
        auto* writer = static_cast<InputWriter*>(self);
        std::string_view rest = writer->input;
        while (!rest.empty()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 64 * 1024));
            if (!WriteFile(writer->pipe, rest.data(), chunk, &written, nullptr)) break;
            rest.remove_prefix(written);
        }
        CloseHandle(writer->pipe);
        writer->pipe = nullptr;
        return 0;
    }
};

// Reads what the pipe holds now into the collector without blocking;
// false once the pipe is broken (every writer closed it) or failed.
bool readPipe(HANDLE pipe, CommandOutput& collector, CommandOutput::Stream stream) {
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        const std::span<unsigned char> into = collector.room(stream);
        const DWORD room = static_cast<DWORD>(std::min<size_t>(into.size(), MAXDWORD));
        DWORD got = 0;
        if (!ReadFile(pipe, into.data(), std::min(room, available), &got, nullptr)) return false;
        collector.took(stream, got);
    }
}

class WinCommandRunner : public CommandRunner {
public:
    Result<CommandOutcome> run(const CommandRequest& request, std::span<unsigned char> output,
                               std::stop_token stop) override {
        try {
            return runChecked(request, output, stop);
        } catch (const std::exception& e) {
            return makeError(ErrorCode::Failed, e.what());
        }
    }

private:
    Result<CommandOutcome> runChecked(const CommandRequest& request,
                                      std::span<unsigned char> output, std::stop_token stop);
};

Result<CommandOutcome> WinCommandRunner::runChecked(const CommandRequest& request,
                                                    std::span<unsigned char> output,
                                                    std::stop_token stop) {
    if (request.argv.empty() || request.argv.front().empty())
        return makeError(ErrorCode::Invalid, "no program given");
    for (const auto& argument : request.argv)
        if (argument.find('\0') != std::string::npos || !isValidUtf8(argument))
            return makeError(ErrorCode::Invalid, "an argument holds NUL or is not UTF-8");
    if (request.argv.front().find('"') != std::string::npos)
        return makeError(ErrorCode::Invalid, "the program's name holds a quote");
    std::vector<std::pair<std::wstring, std::wstring>> added;
    for (const auto& [name, value] : request.environment) {
        if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos ||
            value.find('\0') != std::string::npos || !isValidUtf8(name) || !isValidUtf8(value))
            return makeError(ErrorCode::Invalid, "a variable's name or value is refused");
        added.emplace_back(wide(name), wide(value));
    }
    auto program = resolveProgram(request.argv.front());
    if (!program) return program.error();
    std::wstring commandLine = wide(windowsCommandLine(request.argv));
    std::wstring environment = environmentBlock(added);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(inRead.out(), inWrite.out(), &inheritable, 0) ||
        !CreatePipe(outRead.out(), outWrite.out(), &inheritable, 0) ||
        !CreatePipe(errRead.out(), errWrite.out(), &inheritable, 0))
        return systemError(ErrorCode::Failed, "no pipe");
    // Our ends stay ours: a child that inherited them would keep the pipes
    // from ever reaching their end.
    for (HANDLE own : {inWrite.get(), outRead.get(), errRead.get()})
        SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);

    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.get()) return systemError(ErrorCode::Failed, "no job object");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
        return systemError(ErrorCode::Failed, "job object refused its limits");

    // Only the three pipe ends are inherited, also when another thread
    // starts a program at the same moment with handles of its own.
    std::array<HANDLE, 3> inherited{inRead.get(), outWrite.get(), errWrite.get()};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listMemory(listSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    bool haveList = listSize > 0 &&
                    InitializeProcThreadAttributeList(attributes, 1, 0, &listSize) &&
                    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                              inherited.data(), sizeof(HANDLE) * inherited.size(),
                                              nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inRead.get();
    startup.StartupInfo.hStdOutput = outWrite.get();
    startup.StartupInfo.hStdError = errWrite.get();
    if (haveList) startup.lpAttributeList = attributes;
    PROCESS_INFORMATION started{};
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_NO_WINDOW |
                        (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL created =
        CreateProcessW(program.value().c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                       environment.data(), nullptr, &startup.StartupInfo, &started);
    if (haveList) DeleteProcThreadAttributeList(attributes);
    if (!created) return systemError(ErrorCode::Failed, "cannot start " + request.argv.front());
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    // In the job before it runs a single instruction, so that nothing it
    // starts escapes the job.
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        TerminateProcess(process.get(), 1);
        return systemError(ErrorCode::Failed, "cannot put the command in its job");
    }
    ResumeThread(thread.get());
    const ULONGLONG start = GetTickCount64();
    inRead.reset();
    outWrite.reset();
    errWrite.reset();

    InputWriter writer{inWrite.get(), request.input};
    Handle writerThread;
    if (request.input.empty()) {
        inWrite.reset();
    } else {
        writerThread.reset(CreateThread(nullptr, 0, &InputWriter::write, &writer, 0, nullptr));
        if (writerThread.get())
            inWrite.release();  // the thread closes it
        else
            inWrite.reset();
    }

    CommandOutput collector(output);
    const auto timeout = static_cast<ULONGLONG>(std::max<long long>(request.timeout.count(), 0));
    std::optional<Error> ending;
    bool exited = false;
    ULONGLONG drainUntil = 0;
    for (;;) {
        if (outRead.get() && !readPipe(outRead.get(), collector, CommandOutput::Stream::Output))
            outRead.reset();
        if (errRead.get() && !readPipe(errRead.get(), collector, CommandOutput::Stream::Errors))
            errRead.reset();
        const ULONGLONG now = GetTickCount64();
        if (exited) {
            if ((!outRead.get() && !errRead.get()) || now >= drainUntil) break;
            Sleep(kTickMs);
            continue;
        }
        if (stop.stop_requested()) {
            ending = makeError(ErrorCode::Failed, "cancelled");
            break;
        }
        if (now - start >= timeout) {
            ending = makeError(ErrorCode::Busy, "timed out");
            break;
        }
        if (WaitForSingleObject(process.get(), kTickMs) == WAIT_OBJECT_0) {
            exited = true;
            drainUntil = GetTickCount64() + kDrainGraceMs;
        }
    }

    // Whatever is left of the job (the command when it is stopped, what it
    // started and left holding its output) ends now.
    TerminateJobObject(job.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    if (writerThread.get()) {
        // The pipe broke with the job's processes; a write still blocked
        // for another reason is cancelled.
        CancelSynchronousIo(writerThread.get());
        WaitForSingleObject(writerThread.get(), INFINITE);
    }
    if (ending) return *ending;
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return collector.outcome(static_cast<int>(code));
}

}  // namespace

std::unique_ptr<CommandRunner> makeSystemCommandRunner() {
    return std::make_unique<WinCommandRunner>();
}

}  // namespace korvan
