/*
 * Checks ProcessFinder against a process table held in FakeProcesses. listProcesses fills two
 * parallel vectors of names and ids in table order. listOwnProcesses keeps only the entries judged
 * to be the caller's. Each test sets running, snapshotFails, me or myImage before calling, and the
 * finder reads that table again on every call. Ownership goes by an owner pair of user and desktop
 * or session. When another process's user is empty, it goes by a case-insensitive match of the
 * image path within the same session.
 */
#include <gtest/gtest.h>

#include "core/connect/process_finder.h"
#include "fakes/fake_processes.h"

namespace korvan {
namespace {

TEST(ProcessFinder, ParallelListsInSnapshotOrderReplacingWhatWasThere) {
    testing::FakeProcesses processes;
    processes.running = {{"mstsc.exe", 40}, {"Korvan3389.exe", 7}, {"mstsc.exe", 12}};
    ProcessFinder finder(processes);
    std::vector<std::string> names = {"stale"};
    std::vector<uint32_t> ids = {1, 2};
    // The call returns the count and replaces both vectors. The stale one-name and two-id inputs
    // each end up with exactly three entries, so the output is never appended to or padded from
    // what was passed in.
    EXPECT_EQ(finder.listProcesses(names, ids), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"mstsc.exe", "Korvan3389.exe", "mstsc.exe"}));
    EXPECT_EQ(ids, (std::vector<uint32_t>{40, 7, 12}));

    // The same finder is reused after running changes, which shows the snapshot is taken per call.
    // The upper-case name comes back untouched, so listing does no case folding.
    processes.running = {{"MSTSC.EXE", 9}};
    EXPECT_EQ(finder.listProcesses(names, ids), 1);
    EXPECT_EQ(names, std::vector<std::string>{"MSTSC.EXE"});
    EXPECT_EQ(ids, std::vector<uint32_t>{9});
}

TEST(ProcessFinder, NoSnapshotGivesZeroAndEmptyLists) {
    testing::FakeProcesses processes;
    processes.snapshotFails = true;
    std::vector<std::string> names = {"stale"};
    std::vector<uint32_t> ids = {1};
    // A failed snapshot still clears both outputs, so a zero count never comes with leftovers.
    EXPECT_EQ(ProcessFinder(processes).listProcesses(names, ids), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(ids.empty());
}

TEST(ProcessFinder, OwnProcessesAreThoseOfTheCallersUserAndDesktop) {
    testing::FakeProcesses processes;
    // Per the cases below, an entry is own only when both its user and its desktop equal these
    // exactly. An empty field in the other owner never matches.
    processes.me = {"1000", "x=:1"};
    struct Case {
        ProcessOwner owner;
        bool own;
        const char* what;
    };
    const Case cases[] = {
        {{"1000", "x=:1"}, true, "same user, same desktop"},
        {{"1001", "x=:1"}, false, "another user on the same desktop"},
        {{"1000", "x=:2"}, false, "the same user's other desktop"},
        {{"1001", "x=:2"}, false, "another user elsewhere"},
        {{"", "x=:1"}, false, "owner could not be found out, image unknown"},
        {{"1000", ""}, false, "desktop could not be found out"},
        {{"", ""}, false, "nothing could be found out"},
    };
    std::vector<std::string> names = {"stale"};
    std::vector<uint32_t> ids = {1};
    for (const auto& c : cases) {
        // Entry 7 always carries the caller's own owner, so every case gives 1 or 2. names and ids
        // are reused across iterations, which also shows they are cleared on each call.
        processes.running = {{"korvan3389", 7, processes.me}, {"korvan3389", 9, c.owner}};
        const int count = ProcessFinder(processes).listOwnProcesses(names, ids);
        EXPECT_EQ(count, c.own ? 2 : 1) << c.what;
        EXPECT_EQ(ids, (c.own ? std::vector<uint32_t>{7, 9} : std::vector<uint32_t>{7})) << c.what;
        EXPECT_EQ(names.size(), ids.size()) << c.what;
    }

    // The plain list still holds everyone's.
    EXPECT_EQ(ProcessFinder(processes).listProcesses(names, ids), 2);
}

TEST(ProcessFinder, AProcessWhoseUserIsHiddenCountsWhenItRunsOurExecutableHere) {
    // A copy started "as administrator" by the same person: a process
    // without elevation cannot read its user, but can read its image.
    testing::FakeProcesses processes;
    // In the cases below the other user is empty, so ownership falls back to the image. The
    // session must equal ours, and the image must equal myImage apart from letter case.
    processes.me = {"S-1-5-21-1", "1"};
    processes.myImage = "C:\\Tools\\Korvan3389.exe";
    struct Case {
        ProcessEntry other;
        bool own;
        const char* what;
    };
    const Case cases[] = {
        {{"Korvan3389.exe", 9, {"", "1"}, "C:\\Tools\\Korvan3389.exe"}, true, "elevated copy"},
        {{"Korvan3389.exe", 9, {"", "1"}, "c:\\tools\\KORVAN3389.EXE"},
         true,
         "letter case of a Windows path"},
        {{"Korvan3389.exe", 9, {"", "1"}, "D:\\Other\\Korvan3389.exe"},
         false,
         "another file of the same name"},
        {{"Korvan3389.exe", 9, {"", "2"}, "C:\\Tools\\Korvan3389.exe"},
         false,
         "another session, another person on a shared computer"},
        {{"Korvan3389.exe", 9, {"", ""}, "C:\\Tools\\Korvan3389.exe"}, false, "session unknown"},
        {{"Korvan3389.exe", 9, {"", "1"}, ""}, false, "image unknown"},
        {{"Korvan3389.exe", 9, {"S-1-5-21-2", "1"}, "C:\\Tools\\Korvan3389.exe"},
         false,
         "a user that could be read, and is not ours"},
    };
    for (const auto& c : cases) {
        // The first entry matches on user, so counts are 2 or 1. The last case has a readable but
        // different user and is rejected even though its session and image match, so the image
        // rule applies only when the user is empty.
        processes.running = {{"Korvan3389.exe", 7, processes.me, processes.myImage}, c.other};
        std::vector<std::string> names;
        std::vector<uint32_t> ids;
        EXPECT_EQ(ProcessFinder(processes).listOwnProcesses(names, ids), c.own ? 2 : 1) << c.what;
    }

    // The second byte of a double-byte character is not a letter: "\x81\x41"
    // and "\x81\x61" are two different characters.
    processes.myImage = "C:\\\x81\x41\\k.exe";
    // This image differs from myImage only in the byte after a double-byte lead byte. Folding
    // leaves trail bytes alone, so it is not own. The change below differs only in ASCII letter
    // case and does match.
    processes.running = {{"k.exe", 9, {"", "1"}, "C:\\\x81\x61\\k.exe"}};
    std::vector<std::string> names;
    std::vector<uint32_t> ids;
    EXPECT_EQ(ProcessFinder(processes).listOwnProcesses(names, ids), 0);
    processes.running[0].image = "c:\\\x81\x41\\K.EXE";
    EXPECT_EQ(ProcessFinder(processes).listOwnProcesses(names, ids), 1);

    // Without our own image nothing hidden passes.
    processes.myImage.clear();
    // Both images are empty and so equal, yet the count is 0: an empty image never counts as a
    // match.
    processes.running[0].image.clear();
    EXPECT_EQ(ProcessFinder(processes).listOwnProcesses(names, ids), 0);
}

}  // namespace
}  // namespace korvan
