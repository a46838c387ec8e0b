#pragma once

// What every platform's Files port promises, checked the same way on each:
// the platform tests call these with their port and a folder of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/ports/files.h"

namespace korvan::testing {

// Written in pieces, a file is their sum; read in pieces, it comes back
// whole after its size. A writer that fails half-way leaves the old file as
// it was and nothing beside it. `dir` holds nothing else.
inline void expectPiecesComeAndGo(Files& files, const std::filesystem::path& dir) {
    const auto path = dir / "Remote.db";
    std::string big;
    for (int i = 0; i < 40000; ++i) big += std::to_string(i) + ",";
    auto written = files.replaceAtomicallyFrom(path, [&](ByteSink& sink) {
        for (size_t at = 0; at < big.size(); at += 1000) sink.write(big.substr(at, 1000));
        return Result<void>();
    });
    ASSERT_TRUE(written);
    struct Gather final : ByteSink {
        void expect(unsigned long long bytes) override { expected = bytes; }
        void write(std::string_view piece) override {
            text.append(piece);
            ++pieces;
        }
        unsigned long long expected = 0;
        std::string text;
        int pieces = 0;
    } gather;
    ASSERT_TRUE(files.readInPieces(path, gather));
    EXPECT_EQ(gather.text, big);
    EXPECT_EQ(gather.expected, big.size());
    EXPECT_GT(gather.pieces, 1);

    auto failed = files.replaceAtomicallyFrom(path, [](ByteSink& sink) {
        sink.write("half");
        return Result<void>(makeError(ErrorCode::Format, "would not read back"));
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, ErrorCode::Format);
    auto kept = files.readAll(path);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.value(), big);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1) << "the unfinished file was left behind";
}

// The lock of a file is held by one at a time: a second taker, with a port
// of its own, waits until the first lets go, and one that only tries is
// told at once that it is held.
inline void expectTheLockHeldByOneAtATime(Files& files, const std::filesystem::path& dir) {
    auto first = files.lockExclusive(dir / "Remote.db");
    ASSERT_TRUE(first);
    {
        auto tried = makeSystemFiles()->tryLockExclusive(dir / "Remote.db");
        ASSERT_TRUE(tried);
        EXPECT_EQ(tried.value(), nullptr) << "a try was granted the lock while it was held";
    }
    std::atomic<bool> taken{false};
    std::thread second([&] {
        auto lock = makeSystemFiles()->lockExclusive(dir / "Remote.db");
        taken = lock.ok();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken) << "a second lock was granted while the first was held";
    first.value().reset();
    second.join();
    EXPECT_TRUE(taken);
    auto tried = files.tryLockExclusive(dir / "Remote.db");
    ASSERT_TRUE(tried);
    EXPECT_NE(tried.value(), nullptr) << "a free lock was not granted to a try";
}

}  // namespace korvan::testing
