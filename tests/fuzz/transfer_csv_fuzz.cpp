// The table reader of other tools' files: any bytes read without fault, and
// the plan made of what it reads never adds a host the list cannot keep
// (no address, a control character, a user name of one blank).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/transfer/csv_format.h"
#include "core/transfer/import_plan.h"

namespace {

bool keepable(const korvan::HostEntry& host) {
    using namespace korvan;
    if (host.cells[kColumnAddress].empty() || host.cells[kColumnUser] == " ") return false;
    for (const auto& cell : host.cells)
        for (char c : cell)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvan;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto read = readCsv(bytes, "fuzz");
    if (!read) return 0;
    HostList empty;
    auto plan = planImport(std::move(read.value().rows), empty, false);
    for (const auto& row : plan.rows)
        if (row.outcome == PlanOutcome::Added && !keepable(row.host)) std::abort();
    return 0;
}
