// The editing commands on a long list: an import must stay linear in the
// lines, quick locate in the cells, and a sort-mode move of a block in the
// rows moved (one selection update, not one per row). A keystroke in the
// filter box refilters 10,000 rows within 5 ms and 100,000 within 50 ms; a
// batch edit of 1,000 rows takes under 5 ms.
#include <benchmark/benchmark.h>

#include "core/base/gbk.h"
#include "core/editing/batch_edit_commands.h"
#include "core/editing/import_command.h"
#include "core/editing/quick_locator.h"
#include "core/editing/row_filter.h"
#include "core/editing/sort_commands.h"
#include "core/transfer/text_list_format.h"

namespace {

using namespace korvan;

HostList makeHosts(int n) {
    HostList hosts;
    const std::string room = gbk("机房");
    for (int i = 0; i < n; ++i) {
        int row = hosts.appendRow();
        hosts.setCellText(row, kColumnNote, room + "-" + std::to_string(i));
        hosts.setCellText(row, kColumnAddress, "10.0." + std::to_string(i % 250) + ".1:3389");
        hosts.setCellText(row, kColumnUser, "administrator");
        hosts.setCellText(row, kColumnPassword, "secret-" + std::to_string(i));
    }
    return hosts;
}

class NoChecks final : public CheckSchedule {
public:
    void restartSoon() override {}
    void checkSoon() override {}
};

class NoControls final : public WindowControls {
public:
    void setEnabled(ControlId, bool) override {}
    void focus(ControlId) override {}
};

class NoDialogs final : public Dialogs {
public:
    Answer messageBox(std::string_view, Icon, Buttons buttons, Owner) override {
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    void waitProcessingEvents(int) override {}
    void setMainWindowEnabled(bool) override {}
    std::optional<std::string> askMaskedText(std::string_view, std::string_view) override {
        return std::nullopt;
    }
};

// A view that, like the Win32 list, walks the whole selection whenever it
// changes: a move that told it once per row would be quadratic.
struct SelectionView : HostListObserver {
    explicit SelectionView(HostList& list) : hosts(list) {}
    void selectionChanged() override { marked = hosts.selectedRows().size(); }
    HostList& hosts;
    size_t marked = 0;
};

// A file of 10,000 GBK host lines into a list of 10,000 hosts.
void BM_ImportHosts(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string file;
    const std::string note = gbk("导入主机");
    for (int i = 0; i < n; ++i)
        file += note + std::to_string(i) + "/192.168." + std::to_string(i % 250) +
                ".9:3390/admin/pw" + std::to_string(i) + "\r\n";
    const HostList base = makeHosts(n);
    CellColourTable baseColours;
    for (int r = 0; r < n; ++r)
        baseColours.setCellColour(r, kColumnNote, kColourBlue, kColourWhite);
    // The list is put back outside the timing, so that neither the copy nor
    // freeing the previous run's rows is counted.
    HostList hosts;
    CellColourTable colours;
    NoChecks checks;
    for (auto _ : state) {
        state.PauseTiming();
        hosts = HostList(base);  // a fresh copy: full, so appending reallocates
        colours = CellColourTable(baseColours);
        state.ResumeTiming();
        auto parsed = ReadImportFile(file);
        int appended = AppendImportedHosts(std::move(*parsed), hosts, colours, checks);
        benchmark::DoNotOptimize(appended);
    }
}
BENCHMARK(BM_ImportHosts)->Arg(10000)->Unit(benchmark::kMillisecond);

// A text that only the last of 10,000 rows holds.
void BM_QuickLocate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    HostList hosts = makeHosts(n);
    hosts.setCellText(n - 1, kColumnNote, gbk("最后的主机"));
    NoControls controls;
    QuickLocator locator(hosts, controls);
    const std::string search = gbk("后的");
    for (auto _ : state) {
        int row = locator.QuickLocate(search);
        if (row != n - 1) state.SkipWithError("wrong row");
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_QuickLocate)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A block of 1,000 selected rows in the middle of 10,000, moved by one place
// (up and down in turn, so the list stays the same between runs).
void BM_MoveBlock(benchmark::State& state) {
    const int n = 10000;
    const int block = static_cast<int>(state.range(0));
    HostList hosts = makeHosts(n);
    SelectionView view(hosts);
    hosts.addObserver(&view);
    for (int r = 4000; r < 4000 + block; ++r) hosts.selectRow(r);
    NoDialogs dialogs;
    NoControls controls;
    SortCommands sort(hosts, dialogs, controls);
    bool up = true;
    for (auto _ : state) {
        up ? sort.MoveSelectedRowsUp() : sort.MoveSelectedRowsDown();
        up = !up;
    }
    if (view.marked != static_cast<size_t>(block)) state.SkipWithError("selection lost");
    hosts.removeObserver(&view);
}
BENCHMARK(BM_MoveBlock)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Every row in one of a few groups, with a status, as a large list is.
void putInGroups(HostList& hosts) {
    const std::string groups[] = {gbk("北京/机房A"), gbk("北京/机房B/数据库"), gbk("上海"),
                                  gbk("广州/客户甲")};
    const std::string statuses[] = {gbk("在线"), gbk("离线")};
    for (int r = 0; r < hosts.rowCount(); ++r) {
        hosts.setCellText(r, kColumnGroup, groups[r % 4]);
        hosts.setCellText(r, kColumnStatus, statuses[r % 7 == 0]);
    }
}

// One keystroke: the text grows by a character, or loses it again, and
// every row is tested anew. Most rows match neither, so each word is looked
// for in all five cells; a group word and a status word are cheaper.
void BM_FilterKeystroke(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    HostList hosts = makeHosts(n);
    putInGroups(hosts);
    RowFilter filter(hosts);
    const std::string texts[] = {gbk("g:北京 机房-12"), gbk("g:北京 机房-123"), gbk("ADMIN 机房-9"),
                                 gbk("ADMIN 机房-99 在线")};
    size_t next = 0;
    for (auto _ : state) {
        filter.setText(texts[next]);
        next = (next + 1) % std::size(texts);
        benchmark::DoNotOptimize(filter.visibleCount());
    }
    if (filter.active() && filter.visibleCount() == 0) state.SkipWithError("nothing matched");
}
BENCHMARK(BM_FilterKeystroke)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// "批量修改" of 1,000 selected rows of 10,000 (user, password and group),
// with the list filtered as the user found them, so that the filter follows
// every changed cell.
void BM_BatchEdit(benchmark::State& state) {
    const int n = 10000;
    const int rows = static_cast<int>(state.range(0));
    HostList hosts = makeHosts(n);
    putInGroups(hosts);
    RowFilter filter(hosts);
    filter.setText(gbk("g:北京"));
    CellColourTable colours;
    NoDialogs dialogs;
    BatchEditCommands commands(hosts, colours, dialogs);
    for (int i = 0; i < rows; ++i) hosts.selectRow(filter.modelRow(i));
    auto form = commands.BatchEdit();
    const std::string group = gbk("北京/机房C");
    for (auto _ : state) {
        if (!commands.SubmitBatchEdit(*form, {"ops", "rotated-password", group}))
            state.SkipWithError("refused");
    }
    if (hosts.cellText(form->rows.back(), kColumnGroup) != group)
        state.SkipWithError("not written");
}
BENCHMARK(BM_BatchEdit)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
