// Load and save of a large Remote.db, unprotected and protected: the
// document, the cipher and the parse must stay linear in the number of
// hosts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>

#include "core/store/config_store.h"
#include "core/store/remote_db_document.h"
#include "core/store/sealed_envelope.h"

namespace {

// Files kept in memory, so that the whole save and load are measured
// without the disk: a read copies the file out in pieces, as read() does,
// and a write copies each piece into the file's place, as write() does.
class MemoryFiles : public korvan::Files {
public:
    std::map<std::filesystem::path, std::string> contents;

    korvan::Result<void> readInPieces(const std::filesystem::path& path,
                                      korvan::ByteSink& into) override {
        auto it = contents.find(path);
        if (it == contents.end()) return korvan::makeError(korvan::ErrorCode::NotFound, "missing");
        static constexpr size_t kPiece = 64 * 1024;
        auto buffer = std::make_unique<char[]>(kPiece);
        into.expect(it->second.size());
        for (size_t at = 0; at < it->second.size(); at += kPiece) {
            const size_t n = it->second.copy(buffer.get(), kPiece, at);
            into.write(std::string_view(buffer.get(), n));
        }
        return {};
    }
    // Kept only when asked to; otherwise each piece is copied into one
    // small place over and over, as write() copies it into the system's
    // cache, and the file holds only its size.
    bool keepWrites = true;

    korvan::Result<void> replaceAtomicallyFrom(const std::filesystem::path& path,
                                               const Producer& produce) override {
        struct Keep final : korvan::ByteSink {
            void write(std::string_view piece) override { text.append(piece); }
            std::string text;
        } keep;
        struct Pass final : korvan::ByteSink {
            void write(std::string_view piece) override {
                for (size_t at = 0; at < piece.size(); at += sizeof place)
                    piece.copy(place, sizeof place, at);
                bytes += piece.size();
                benchmark::DoNotOptimize(place);
            }
            char place[64 * 1024];
            size_t bytes = 0;
        } pass;
        if (keepWrites) {
            if (auto made = produce(keep); !made) return made.error();
            contents[path] = std::move(keep.text);
        } else {
            if (auto made = produce(pass); !made) return made.error();
            contents[path] = std::to_string(pass.bytes);
        }
        return {};
    }
    korvan::Result<void> writePrivate(const std::filesystem::path& path,
                                      std::string_view data) override {
        return replaceAtomically(path, data);
    }
    korvan::Result<std::unique_ptr<korvan::FileLock>> lockExclusive(
        const std::filesystem::path&) override {
        return std::make_unique<korvan::FileLock>();
    }
    korvan::Result<std::unique_ptr<korvan::FileLock>> tryLockExclusive(
        const std::filesystem::path& path) override {
        return lockExclusive(path);
    }
    bool exists(const std::filesystem::path& path) override { return contents.count(path) > 0; }
};

korvan::HostList makeHosts(int n) {
    korvan::HostList hosts;
    for (int i = 0; i < n; ++i) {
        int row = hosts.appendRow();
        hosts.setCellText(row, korvan::kColumnNote, "host " + std::to_string(i));
        hosts.setCellText(row, korvan::kColumnAddress,
                          "10.0." + std::to_string(i % 250) + ".1:3389");
        hosts.setCellText(row, korvan::kColumnUser, "administrator");
        hosts.setCellText(row, korvan::kColumnPassword, "secret-" + std::to_string(i));
    }
    return hosts;
}

// The whole save as the program does it: the document, the check that it
// reads back, and the cipher text written to the file.
void BM_Save(benchmark::State& state) {
    korvan::SessionSettings settings;
    settings.applyDefaults();
    auto hosts = makeHosts(static_cast<int>(state.range(0)));
    MemoryFiles files;
    files.keepWrites = false;
    korvan::ConfigStore store(files, "Remote.db");
    for (auto _ : state) {
        if (!store.save(settings, hosts)) state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The whole load: the file read and deciphered, the document read, the
// rows appended.
void BM_Load(benchmark::State& state) {
    korvan::SessionSettings settings;
    settings.applyDefaults();
    MemoryFiles files;
    korvan::ConfigStore store(files, "Remote.db");
    if (!store.save(settings, makeHosts(static_cast<int>(state.range(0)))))
        state.SkipWithError("the save failed");
    for (auto _ : state) {
        korvan::HostList hosts;
        korvan::SessionSettings loaded;
        store.load(loaded, hosts);
        benchmark::DoNotOptimize(hosts.rowCount());
    }
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same two for a protected file, once it is unlocked: the key
// derivation runs once, at the protecting save before the loop (and is
// measured by seal_bench); each save seals under the kept key, each load
// opens with it. Both are meant to stay within 1.2 times the figures above.
constexpr korvan::KdfParams kLeastWork{1, 8};

void BM_SaveProtected(benchmark::State& state) {
    korvan::SessionSettings settings;
    settings.applyDefaults();
    auto hosts = makeHosts(static_cast<int>(state.range(0)));
    MemoryFiles files;
    korvan::ConfigStore store(files, "Remote.db");
    if (!store.saveProtected(settings, hosts, "bench", kLeastWork))
        state.SkipWithError("the protecting save failed");
    files.keepWrites = false;
    for (auto _ : state) {
        if (!store.save(settings, hosts)) state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_SaveProtected)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadProtected(benchmark::State& state) {
    korvan::SessionSettings settings;
    settings.applyDefaults();
    MemoryFiles files;
    korvan::ConfigStore store(files, "Remote.db");
    if (!store.saveProtected(settings, makeHosts(static_cast<int>(state.range(0))), "bench",
                             kLeastWork))
        state.SkipWithError("the protecting save failed");
    const korvan::FileKey& key = *store.fileKey();
    auto keyCopy = [&](std::string_view) -> korvan::Result<korvan::FileKey> {
        auto copy = korvan::SecretBytes::allocate(korvan::kFileKeySize);
        if (copy) std::memcpy(copy.value().data(), key.data(), korvan::kFileKeySize);
        return copy;
    };
    for (auto _ : state) {
        korvan::HostList hosts;
        korvan::SessionSettings loaded;
        korvan::ConfigStore reader(files, "Remote.db");
        reader.load(loaded, hosts, keyCopy);
        benchmark::DoNotOptimize(hosts.rowCount());
    }
}
BENCHMARK(BM_LoadProtected)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The parts without the cipher: writing the document, and reading one.
void BM_DocumentText(benchmark::State& state) {
    korvan::SessionSettings settings;
    settings.applyDefaults();
    auto hosts = makeHosts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto text = korvan::RemoteDbDocument::text(settings, hosts);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DocumentText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ApplyDocument(benchmark::State& state) {
    korvan::SessionSettings settings;
    settings.applyDefaults();
    const auto text =
        korvan::RemoteDbDocument::text(settings, makeHosts(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        korvan::HostList hosts;
        korvan::SessionSettings loaded;
        korvan::RemoteDbDocument::apply(text, loaded, hosts);
        benchmark::DoNotOptimize(hosts.rowCount());
    }
}
BENCHMARK(BM_ApplyDocument)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
