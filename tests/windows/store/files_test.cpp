// The Windows file port with real files: new files only, read-only and
// oversized files, leftovers of killed saves, saves from several threads,
// and the lock.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/files_contract.h"
#include "common/scratch_folder.h"
#include "core/ports/files.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using korvan::testing::readFile;

class WinFilesTest : public ::testing::Test {
protected:
    // A read-only file would keep the folder from being removed.
    void TearDown() override {
        SetFileAttributesW((dir / "readonly.db").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    korvan::testing::ScratchFolder scratch{"korvan-files"};
    const fs::path dir = scratch.path();
    std::unique_ptr<Files> files = makeSystemFiles();
};

TEST_F(WinFilesTest, APrivateFileIsAlwaysNew) {
    std::ofstream(dir / "taken.KV") << "someone else's";
    auto written = files->writePrivate(dir / "taken.KV", "profile");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ErrorCode::Exists);
    EXPECT_EQ(readFile(dir / "taken.KV"), "someone else's");
    ASSERT_TRUE(files->writePrivate(dir / "fresh.KV", "profile"));
    EXPECT_EQ(readFile(dir / "fresh.KV"), "profile");
}

TEST_F(WinFilesTest, ReadOnlyFilesFoldersAndHugeFilesAreRefused) {
    std::ofstream(dir / "readonly.db") << "keep";
    ASSERT_TRUE(SetFileAttributesW((dir / "readonly.db").c_str(), FILE_ATTRIBUTE_READONLY));
    auto replaced = files->replaceAtomically(dir / "readonly.db", "new");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().code, ErrorCode::Invalid);
    EXPECT_EQ(readFile(dir / "readonly.db"), "keep");

    fs::create_directories(dir / "folder");
    EXPECT_EQ(files->replaceAtomically(dir / "folder", "new").error().code, ErrorCode::Invalid);
    EXPECT_EQ(files->readAll(dir / "folder").error().code, ErrorCode::Invalid);

    { std::ofstream(dir / "huge"); }
    fs::resize_file(dir / "huge", static_cast<std::uintmax_t>(Files::kMostBytes) + 1);
    EXPECT_EQ(files->readAll(dir / "huge").error().code, ErrorCode::Invalid);
}

TEST_F(WinFilesTest, SavesFromSeveralThreadsUnderTheLockAllSucceed) {
    // Each save of the program holds the lock; the temporary files of
    // saves in quick succession (once named by the tick count) never meet.
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            auto own = makeSystemFiles();
            for (int i = 0; i < 50; ++i) {
                auto lock = own->lockExclusive(dir / "Remote.db");
                auto saved =
                    own->replaceAtomically(dir / "Remote.db", std::string(1000, char('a' + t)));
                if (!lock || !saved) ++failed;
            }
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(failed.load(), 0);
    std::string last = readFile(dir / "Remote.db");
    ASSERT_EQ(last.size(), 1000u);
    EXPECT_EQ(last, std::string(1000, last[0]));
    int leftovers = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++leftovers;
    EXPECT_EQ(leftovers, 0);
}

TEST_F(WinFilesTest, AFileComesAndGoesInPiecesAndAFailedWritingLeavesNoTrace) {
    testing::expectPiecesComeAndGo(*files, dir);
}

TEST_F(WinFilesTest, ASaveRemovesWhatKilledSavesLeftBesideItsFile) {
    // No process has a number this high; our own number stands for a
    // writer still at work.
    const std::string dead = ".Remote.db.tmp-4294967280-1-1";
    const std::string alive = ".Remote.db.tmp-" + std::to_string(GetCurrentProcessId()) + "-9-9";
    for (const auto& name : {dead, alive, std::string(".other.db.tmp-4294967280-1-1")})
        std::ofstream(dir / name) << "x";
    ASSERT_TRUE(files->replaceAtomically(dir / "Remote.db", "new"));
    EXPECT_FALSE(fs::exists(dir / dead));
    EXPECT_TRUE(fs::exists(dir / alive));
    EXPECT_TRUE(fs::exists(dir / ".other.db.tmp-4294967280-1-1"));
    EXPECT_EQ(readFile(dir / "Remote.db"), "new");
}

TEST_F(WinFilesTest, TheLockIsHeldByOneAtATime) {
    testing::expectTheLockHeldByOneAtATime(*files, dir);
}

}  // namespace
}  // namespace korvan
