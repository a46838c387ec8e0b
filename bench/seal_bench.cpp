// Unlocking a sealed Remote.db with the parameters every save writes: one
// Argon2id derivation and one key slot. The aim is 0.3 to 1 s on a small
// two-core machine: slow enough to make guessing passwords costly, quick
// enough not to be felt at start-up. Sealing costs the same derivation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/store/sealed_envelope.h"

namespace {

const std::string kDocument(4096, 'x');  // about what a few dozen hosts take

void BM_UnlockWithDefaultParams(benchmark::State& state) {
    auto sealed = korvan::sealEnvelope(kDocument, "a password", korvan::kDefaultKdfParams);
    if (!sealed) {
        state.SkipWithError(sealed.error().detail.c_str());
        return;
    }
    for (auto _ : state) {
        auto key = korvan::unlockEnvelope(sealed.value(), "a password");
        if (!key) std::abort();
        auto document = korvan::openEnvelope(sealed.value(), key.value());
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_UnlockWithDefaultParams)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Without the derivation: what the envelope itself costs for a document.
void BM_OpenWithKey(benchmark::State& state) {
    const std::string document(static_cast<std::size_t>(state.range(0)), 'x');
    auto sealed = korvan::sealEnvelope(document, "pw", {1, 8});
    auto key = sealed ? korvan::unlockEnvelope(sealed.value(), "pw")
                      : korvan::Result<korvan::FileKey>(sealed.error());
    if (!key) std::abort();
    for (auto _ : state) {
        auto opened = korvan::openEnvelope(sealed.value(), key.value());
        benchmark::DoNotOptimize(opened);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenWithKey)->Arg(4096)->Arg(1 << 20);

}  // namespace
