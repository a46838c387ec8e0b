// The import plan of other tools' files at scale: a CSV of 10,000 rows
// must be read and planned against a list in well under 100 ms, and of
// 100,000 rows under 1 s, with time and memory growing with the rows, not
// their square (the reader walks records one at a time, duplicates are
// found through one hash table).
#include <benchmark/benchmark.h>

#include "core/base/gbk.h"
#include "core/transfer/csv_format.h"
#include "core/transfer/import_plan.h"

namespace {

using namespace korvan;

// A spreadsheet's export: Chinese notes, a quoted field with a separator,
// a domain, a group; every tenth row names a host the list already has.
std::string makeCsv(int rows) {
    std::string csv = "\xEF\xBB\xBF备注,服务器IP地址,端口,用户名,域,密码,分组\r\n";
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        csv += "机房主机-" + n + ",\"10." + std::to_string(i / 65536) + "." +
               std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + "\"," +
               (i % 3 ? "3390" : "") + ",\"admin, " + n + "\",CORP,secret-" + n + ",北京/机柜" +
               std::to_string(i % 40) + "\r\n";
    }
    return csv;
}

HostList makeList(int rows) {
    HostList list;
    for (int i = 0; i < rows; i += 10) {
        int r = list.appendRow();
        list.setCellText(r, kColumnAddress,
                         "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) +
                             "." + std::to_string(i % 256) + (i % 3 ? ":3390" : ""));
        list.setCellText(r, kColumnUser, "CORP\\admin, " + std::to_string(i));
    }
    return list;
}

void BM_ReadAndPlanCsv(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string csv = makeCsv(rows);
    const HostList list = makeList(rows);
    for (auto _ : state) {
        auto read = readCsv(csv, "bench.csv");
        auto plan = planImport(std::move(read.value().rows), list, false);
        if (plan.added + plan.skipped != rows) state.SkipWithError("wrong plan");
        benchmark::DoNotOptimize(plan);
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(csv.size()));
}
BENCHMARK(BM_ReadAndPlanCsv)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
