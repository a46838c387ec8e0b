// A password rotation: one account referenced by half of a large list
// takes a new password, and every row of it follows in the core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/store/host_list.h"

namespace {

using namespace korvan;

void BM_RotateAccount(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    HostList hosts;
    std::vector<HostEntry> entries(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        auto& c = entries[static_cast<size_t>(i)].cells;
        c[kColumnNote] = "host" + std::to_string(i);
        c[kColumnAddress] = "127.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        c[kColumnUser] = "own";
        c[kColumnPassword] = "ownpw";
    }
    hosts.appendRows(std::move(entries));
    auto& accounts = hosts.accounts();
    if (accounts.add({"ops", "CORP\\ops", "pw0", std::nullopt})) state.SkipWithError("add");
    std::vector<int> half;
    // Every even row, so 5,000 of 10,000 rows take the account.
    for (int i = 0; i < rows; i += 2) half.push_back(i);
    if (accounts.assign("ops", half, hosts)) state.SkipWithError("assign");
    int round = 0;
    for (auto _ : state) {
        // A new password each round, so every change differs from the one before.
        const Account rotated{"ops", "CORP\\ops", "pw" + std::to_string(++round), std::nullopt};
        if (accounts.change("ops", rotated, hosts)) state.SkipWithError("change");
    }
    // Row 0 is even and so assigned; its password cell must hold the last round's password.
    if (hosts.cellText(0, kColumnPassword) != "pw" + std::to_string(round))
        state.SkipWithError("the rows did not follow");
    // Rows that take the account on each change, not all rows.
    state.counters["rows_changed"] = static_cast<double>(half.size());
}
BENCHMARK(BM_RotateAccount)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
