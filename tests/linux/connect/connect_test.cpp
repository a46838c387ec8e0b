// The Linux process, registry and cycle-counter ports, and a profile
// written through the real file port. Nothing here ends a process it did
// not start: close-all would reach every user's clients on the machine.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/scratch_folder.h"
#include "core/base/gbk.h"
#include "core/connect/process_finder.h"
#include "core/connect/profile_builder.h"
#include "core/ports/processes.h"
#include "core/ports/registry.h"
#include "fakes/fake_protection.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

using korvan::testing::readFile;

// The stream is a temporary, so the script is flushed and closed before its mode is set. Replacing
// the mode with owner_all makes it executable, which the process port needs to run it.
void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

// Waits up to five seconds for `path` to have `lines` lines.
std::string waitForLines(const fs::path& path, size_t lines) {
    // 100 tries 50 ms apart make the five seconds. After the last try the file is returned as it
    // stands, so a failed expectation shows what did arrive.
    for (int i = 0; i < 100; ++i) {
        std::string s = readFile(path);
        if (static_cast<size_t>(std::count(s.begin(), s.end(), '\n')) >= lines) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return readFile(path);
}

// Each test gets a scratch folder whose bin is put first on PATH. Scripts written there are found
// by the process port's PATH search, and TearDown puts PATH back.
class LinuxPorts : public ::testing::Test {
protected:
    fs::path work;
    std::string oldPath;

    void SetUp() override {
        // The pid in the name keeps test runs that happen at the same time from sharing a folder.
        work = fs::temp_directory_path() / ("korvan-connect-" + std::to_string(::getpid()));
        fs::create_directories(work / "bin");
        // getenv returns null when PATH is unset. Keeping an empty string then still leaves
        // TearDown something to restore.
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((work / "bin").string() + ":" + oldPath).c_str(), 1);
        // Records its arguments, one per line, beside itself.
        writeScript(
            work / "bin" / "recorder",
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
    }
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        // The error_code overload keeps a failing removal from throwing during teardown.
        std::error_code ec;
        fs::remove_all(work, ec);
    }
};

TEST_F(LinuxPorts, StartSplitsAtBlanksOutsideQuotesAndFindsTheProgramInPath) {
    auto processes = makeSystemProcesses();
    // The line goes in as GBK while the expected arguments are the plain literal. So start must
    // turn the encoding back, keep the quoted space inside one argument and drop the quotes.
    std::string line = gbk("recorder \"/tmp/with space/用户.KV\" /console");
    ASSERT_TRUE(processes->start(line).ok());
    EXPECT_EQ(waitForLines(work / "bin" / "args", 2), "/tmp/with space/用户.KV\n/console\n");

    auto missing = processes->start("no-such-program-korvan /console");
    ASSERT_FALSE(missing.ok());
    // A program found nowhere is reported as NotFound rather than as a bare failure.
    EXPECT_EQ(missing.error().code, ErrorCode::NotFound);
    // A line of blanks names no program at all.
    EXPECT_FALSE(processes->start("   ").ok());
}

// Two scripts with the same name, one beside the test executable and one on PATH, each write a
// different word to the same file.
TEST_F(LinuxPorts, AProgramBesideTheRunningExecutableComesBeforePath) {
    fs::path self = fs::read_symlink("/proc/self/exe");
    std::string name = "korvan-beside-" + std::to_string(::getpid());
    fs::path beside = self.parent_path() / name;
    writeScript(beside, "echo beside > \"" + (work / "which").string() + "\"\n");
    writeScript(work / "bin" / name, "echo path > \"" + (work / "which").string() + "\"\n");
    auto started = makeSystemProcesses()->start(name);
    std::string which = started.ok() ? waitForLines(work / "which", 1) : "";
    // The script beside the executable is removed before any ASSERT can return early, so a failure
    // leaves nothing behind outside the scratch folder.
    fs::remove(beside);
    ASSERT_TRUE(started.ok()) << started.error().detail;
    EXPECT_EQ(which, "beside\n");
}

// Installed, the RDP client stand-in lives off the PATH in the package's
// own folder, bin/../lib/korvan3389, where the programs in bin find it.
TEST_F(LinuxPorts, AProgramInThePackagesOwnFolderComesBeforePath) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path lib = self.parent_path().parent_path() / "lib";
    const fs::path own = lib / "korvan3389";
    // Only the folders this test creates are removed afterwards, so an installed lib folder
    // survives the test.
    const bool madeLib = !fs::exists(lib), madeOwn = !fs::exists(own);
    fs::create_directories(own);
    std::string name = "korvan-private-" + std::to_string(::getpid());
    writeScript(own / name, "echo private > \"" + (work / "which").string() + "\"\n");
    writeScript(work / "bin" / name, "echo path > \"" + (work / "which").string() + "\"\n");
    auto started = makeSystemProcesses()->start(name);
    std::string which = started.ok() ? waitForLines(work / "which", 1) : "";
    fs::remove(own / name);
    if (madeOwn) fs::remove(own);
    if (madeLib) fs::remove(lib);
    ASSERT_TRUE(started.ok()) << started.error().detail;
    EXPECT_EQ(which, "private\n");
}

TEST_F(LinuxPorts, ListNamesProcessesByTheirExecutableAndKillEndsThem) {
    // A copy of sleep named like the client, started through the port.
    fs::copy_file("/bin/sleep", work / "bin" / "mstsc.exe");
    auto processes = makeSystemProcesses();
    ASSERT_TRUE(processes->start("mstsc.exe 30").ok());

    // Both the name and the /proc exe link must match. An unrelated mstsc.exe elsewhere on the
    // machine is then never taken for ours. 0 means not found yet.
    auto ours = [&]() -> uint32_t {
        for (const auto& e : processes->list()) {
            std::error_code ec;
            if (e.name == "mstsc.exe" && fs::read_symlink("/proc/" + std::to_string(e.id) + "/exe",
                                                          ec) == work / "bin" / "mstsc.exe")
                return e.id;
        }
        return 0;
    };
    uint32_t id = 0;
    for (int i = 0; i < 100 && id == 0; ++i) {
        id = ours();
        if (id == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(id, 0u);

    // The caller is listed under its own executable's name.
    auto all = processes->list();
    // The test process itself must show up too, named after the file its exe link points to.
    auto self = std::find_if(all.begin(), all.end(), [](const ProcessEntry& e) {
        return e.id == static_cast<uint32_t>(::getpid());
    });
    ASSERT_NE(self, all.end());
    EXPECT_EQ(self->name, fs::read_symlink("/proc/self/exe").filename().string());

    EXPECT_TRUE(processes->kill(id));
    // Ended and reaped: it leaves the process list altogether.
    for (int i = 0; i < 100 && ::kill(static_cast<pid_t>(id), 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(::kill(static_cast<pid_t>(id), 0), 0);
    // Once the process is gone, a second kill of the same id must report failure.
    EXPECT_FALSE(processes->kill(id));
    EXPECT_FALSE(processes->kill(0)) << "id 0 would signal our own process group";
}

// Polls up to five seconds for `condition`.
template <typename Condition>
bool waitFor(Condition condition) {
    // Same five-second budget as waitForLines: 100 polls 50 ms apart, then one last check.
    for (int i = 0; i < 100; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

char processState(pid_t pid) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name in /proc/pid/stat sits in parentheses and may itself hold ')' or blanks. So
    // the search runs from the end, and the state is the character two past the last ')'. For "42
    // (a) b) Z 1" that is 'Z'. With no ')' or nothing after it the result is '?'.
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

TEST_F(LinuxPorts, KillHitsOnlyTheListedProcessWhileItIsStillAnEndableOneOfOurs) {
    auto processes = makeSystemProcesses();
    auto listed = [&](pid_t pid) {
        for (const auto& e : processes->list())
            if (e.id == static_cast<uint32_t>(pid)) return true;
        return false;
    };

    // A child that has ended but is not reaped yet is no client to end.
    pid_t zombie = ::fork();
    // The child exits at once. Until waitpid below, it stays a zombie that /proc still lists with
    // state Z.
    if (zombie == 0) ::_exit(0);
    ASSERT_TRUE(waitFor([&] { return processState(zombie) == 'Z'; }));
    ASSERT_TRUE(listed(zombie));
    EXPECT_FALSE(processes->kill(static_cast<uint32_t>(zombie))) << "a zombie counted as ended";
    ::waitpid(zombie, nullptr, 0);

    // The same number, another program since the list was taken: left alone.
    fs::copy_file("/bin/sh", work / "bin" / "mstsc.exe");
    // The pipe holds the child in `read` while it still runs as mstsc.exe. The test can take its
    // list entry first and only then let it exec sleep under the same pid.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t changing = ::fork();
    if (changing == 0) {
        ::dup2(go[0], STDIN_FILENO);
        ::close(go[1]);
        ::execl((work / "bin" / "mstsc.exe").c_str(), "mstsc.exe", "-c", "read line; exec sleep 30",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(go[0]);
    const fs::path exe = "/proc/" + std::to_string(changing) + "/exe";
    auto runs = [&](const std::string& name) {
        std::error_code ec;
        // An unreadable link yields an empty path under the error_code overload, which matches no
        // name instead of throwing.
        return fs::read_symlink(exe, ec).filename() == name;
    };
    ASSERT_TRUE(waitFor([&] { return runs("mstsc.exe"); }));
    ASSERT_TRUE(listed(changing));
    ASSERT_EQ(::write(go[1], "\n", 1), 1);
    ::close(go[1]);
    ASSERT_TRUE(waitFor([&] { return runs("sleep"); }));
    EXPECT_FALSE(processes->kill(static_cast<uint32_t>(changing)))
        << "a process that is no longer the one listed was ended";
    // Signal 0 shows the changed process was not touched.
    EXPECT_EQ(::kill(changing, 0), 0);
    ::kill(changing, SIGKILL);
    ::waitpid(changing, nullptr, 0);

    // A process started after the last list is not signalled either.
    pid_t unlisted = ::fork();
    // A fork of the test process itself, paused, and absent from any list taken so far.
    if (unlisted == 0) {
        ::pause();
        ::_exit(0);
    }
    EXPECT_FALSE(processes->kill(static_cast<uint32_t>(unlisted)));
    EXPECT_EQ(::kill(unlisted, 0), 0);
    ::kill(unlisted, SIGKILL);
    ::waitpid(unlisted, nullptr, 0);
}

TEST_F(LinuxPorts, AnotherUsersClientIsLeftAlone) {
    // Switching to another uid needs root, so without it the test is skipped rather than failed.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
    fs::copy_file("/bin/sleep", work / "bin" / "mstsc.exe");
    // Adding every permission bit to the scratch folder lets the other user reach the copied
    // program inside it.
    fs::permissions(work, fs::perms::all, fs::perm_options::add);
    pid_t other = ::fork();
    if (other == 0) {
        // Should dropping to uid and gid 65534 fail, the child exits with 126 instead of running
        // the program as root.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
        ::execl((work / "bin" / "mstsc.exe").c_str(), "mstsc.exe", "30",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto processes = makeSystemProcesses();
    ASSERT_TRUE(waitFor([&] {
        for (const auto& e : processes->list())
            if (e.id == static_cast<uint32_t>(other) && e.name == "mstsc.exe") return true;
        return false;
    }));
    EXPECT_FALSE(processes->kill(static_cast<uint32_t>(other)));
    EXPECT_EQ(::kill(other, 0), 0) << "another user's client was ended";
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}

// Starts `program` with `args` under `uid` (unchanged when it is ours) and
// with exactly the environment `env`.
pid_t startAs(uid_t uid, const fs::path& program, std::vector<std::string> env) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group is set before the user because, once the uid is no longer root, setgid would
        // be refused. The same number serves as both uid and gid.
        if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
        std::vector<char*> envp;
        // The pointers refer to env's strings, which stay alive in the child until execve replaces
        // it.
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string name = program.filename().string();
        // "30" keeps each sleep copy alive long enough to be listed.
        char* argv[] = {name.data(), const_cast<char*>("30"), nullptr};
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    return pid;
}

TEST_F(LinuxPorts, OwnProcessesLeaveOutOtherUsersAndOtherDesktops) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
    // A name no real program has, so that nothing else on the machine joins in.
    const std::string name = "korvan3389-" + std::to_string(::getpid());
    fs::copy_file("/bin/sleep", work / "bin" / name);
    fs::permissions(work, fs::perms::all, fs::perm_options::add);
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::vector<std::string> here = {"PATH=/usr/bin:/bin"};
    if (display) here.push_back(std::string("DISPLAY=") + display);
    if (wayland) here.push_back(std::string("WAYLAND_DISPLAY=") + wayland);
    // A display other than this desktop's marks the third process as running on another desktop.
    const std::vector<std::string> elsewhere = {"PATH=/usr/bin:/bin", "DISPLAY=:4711"};

    // Three copies of one program differ only in user or display: ours here, another user's here,
    // and ours on the other display.
    const pid_t mine = startAs(::geteuid(), work / "bin" / name, here);
    const pid_t nobodys = startAs(65534, work / "bin" / name, here);
    const pid_t otherDesktop = startAs(::geteuid(), work / "bin" / name, elsewhere);
    const std::set<uint32_t> all = {static_cast<uint32_t>(mine), static_cast<uint32_t>(nobodys),
                                    static_cast<uint32_t>(otherDesktop)};

    auto processes = makeSystemProcesses();
    ProcessFinder finder(*processes);
    std::vector<std::string> names;
    std::vector<uint32_t> ids;
    // names and ids come back as parallel vectors, and only entries with the test's unique name
    // are collected.
    auto named = [&] {
        std::set<uint32_t> found;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) found.insert(ids[i]);
        return found;
    };
    // All three run under the name once each has started the program.
    EXPECT_TRUE(waitFor([&] {
        // Each poll lists afresh, since the three children start at their own pace.
        finder.listProcesses(names, ids);
        return named() == all;
    }));
    finder.listOwnProcesses(names, ids);
    // Only the copy run by this user with this desktop's display variables counts as one of our
    // own.
    EXPECT_EQ(named(), std::set<uint32_t>{static_cast<uint32_t>(mine)});

    for (pid_t pid : {mine, nobodys, otherDesktop}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

TEST(LinuxRegistry, NothingExistsAndNothingIsWritten) {
    auto registry = makeSystemRegistry();
    // Linux has no registry, so a write is refused and leaves no value to be found afterwards.
    EXPECT_FALSE(registry->writeDword(kLocalDevicesKey, "h", 76));
    EXPECT_FALSE(registry->valueExists(kLocalDevicesKey, "h"));
}

TEST(LinuxCycleCounter, Moves) {
    auto counter = makeSystemCycleCounter();
    std::set<uint32_t> seen;
    // Ten reads 10 µs apart must give at least two different values.
    for (int i = 0; i < 10; ++i) {
        seen.insert(counter->read());
        std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
    EXPECT_GT(seen.size(), 1u);
}

TEST_F(LinuxPorts, ProfilesAreReadableByTheirOwnerOnly) {
    ::setenv("TMPDIR", work.c_str(), 1);
    SessionSettings settings;
    settings.applyDefaults();
    auto files = makeSystemFiles();
    auto places = makeSystemPlaces();
    auto registry = makeSystemRegistry();
    auto counter = makeSystemCycleCounter();
    testing::FakeProtection protection;
    ProfileBuilder builder(settings, *files, *places, *registry, protection, *counter);
    HostList hosts;
    // One host with only an address is enough for BuildProfile to write a profile for row 0.
    hosts.setCellText(hosts.appendRow(), kColumnAddress, "h");
    mode_t old = ::umask(0);  // even a permissive umask must not open it up
    builder.BuildProfile(hosts, 0);
    ::umask(old);
    ::unsetenv("TMPDIR");
    struct stat st {};
    ASSERT_EQ(::stat(builder.currentProfile().c_str(), &st), 0);
    // Only the permission bits are compared, and they must leave group and others without any
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The profile has to begin with its screen mode line, which shows the file holds the settings
    // and not just its mode.
    EXPECT_EQ(readFile(builder.currentProfile()).substr(0, 18), "screen mode id:i:1");
}

}  // namespace
}  // namespace korvan
