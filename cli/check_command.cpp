// check: reachability sweeps over the stored hosts, printed as they go:
// once as lines or one JSON document, or, with --watch, for ever, one JSON
// line per status that changed.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/context.h"
#include "cli/main_thread_queue.h"
#include "core/base/gbk.h"
#include "core/base/result.h"
#include "core/base/texts.h"
#include "core/monitor/checker.h"
#include "core/monitor/socket_connector.h"
#include "core/ports/connector.h"
#include "core/ports/gui_thread.h"
#include "core/ports/timers.h"
#include "core/settings/setting_rules.h"

namespace korvan::cli {
namespace {

// A sweep at a time needs no timer.
class NoTimers : public Timers {
public:
    // Checker needs a Timers. These keep no period and ignore changes, because the --watch loop in
    // check does its own pacing.
    void setPeriod(Id, int) override {}
    int period(Id) const override { return 0; }
};

// A whole number in [low, high], or nullopt.
std::optional<long long> parseWhole(const std::string& text, long long low, long long high) {
    // At most 12 digits keeps value * 10 well inside long long. Signs are not accepted, so "-1" or
    // "+5" give nullopt. For example, "5000" becomes 5000.
    if (text.empty() || text.size() > 12) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

constexpr long long kMostTimeout = 600000;
constexpr long long kMostParallel = 1000000;
constexpr long long kMostRate = kMostCheckRate;
constexpr long long kMostEvery = 86400;

// Kept as strings so that parseLimits can refuse a bad value with its own message quoting the text
// as given.
struct CheckArgs {
    std::string timeout = "5000";
    std::string parallel = "0";
    std::string rate;  // empty: the stored setting
    std::string every = "60";
    bool portOnly = false;
    bool json = false;
    bool watch = false;
};

// Returns nullptr only for an open port that was not asked about; callers turn that into JSON
// null.
const char* rdpName(const ProbeResult& r) {
    switch (r.rdp) {
        case RdpSecurity::Nla:
            return "nla";
        case RdpSecurity::Tls:
            return "tls";
        case RdpSecurity::Standard:
            return "rdp";
        case RdpSecurity::None:
            return "none";
        case RdpSecurity::NotAsked:
            break;
    }
    // Not asked of an open port: unknown. A port that is not open is no RDP.
    return r.reachable() ? nullptr : "none";
}

const char* outcomeName(ProbeOutcome o) {
    switch (o) {
        case ProbeOutcome::Open:
            return "open";
        case ProbeOutcome::Refused:
            return "refused";
        case ProbeOutcome::Silent:
            return "silent";
        case ProbeOutcome::Unresolved:
            return "unresolved";
    }
    // Reached only for a value outside the enumerators, which is shown as silent.
    return "silent";
}

// gmtime_s and gmtime_r fill a caller-owned tm, so no shared static buffer is involved. The result
// is an ISO 8601 UTC stamp ending in Z, 20 characters, which fits in 32.
std::string utcNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return stamp;
}

// The numbers the flags give, each checked against its range.
struct CheckLimits {
    long long timeout = 0;
    long long parallel = 0;
    std::optional<long long> rate;  // none: the stored setting
    long long every = 0;
};

// Flags are checked in order (timeout, parallel, rate, every), and only the first bad one is
// reported. Zero is allowed for parallel (as many as descriptors allow) and for rate (unpaced).
Result<CheckLimits> parseLimits(const CheckArgs& args) {
    auto refused = [](std::string message) {
        return Error{ErrorCode::Invalid, std::move(message)};
    };
    CheckLimits limits;
    auto timeout = parseWhole(args.timeout, 1, kMostTimeout);
    if (!timeout)
        return refused("--timeout wants milliseconds from 1 to " + std::to_string(kMostTimeout) +
                       ", not \"" + args.timeout + "\"");
    auto parallel = parseWhole(args.parallel, 0, kMostParallel);
    if (!parallel)
        return refused("--parallel wants a number from 0 (as many as descriptors allow) to " +
                       std::to_string(kMostParallel) + ", not \"" + args.parallel + "\"");
    auto rate =
        args.rate.empty() ? std::optional<long long>() : parseWhole(args.rate, 0, kMostRate);
    if (!args.rate.empty() && !rate)
        return refused("--rate wants new attempts per second from 0 (unpaced) to " +
                       std::to_string(kMostRate) + ", not \"" + args.rate + "\"");
    auto every = parseWhole(args.every, 1, kMostEvery);
    if (!every)
        return refused("--every wants seconds from 1 to " + std::to_string(kMostEvery) +
                       ", not \"" + args.every + "\"");
    return CheckLimits{*timeout, *parallel, rate, *every};
}

// The flags win over what the file says, for this run only.
CheckerOptions checkerOptions(const CheckLimits& limits, const CheckArgs& args,
                              const SessionSettings& settings) {
    CheckerOptions options;
    options.timeout = std::chrono::milliseconds(limits.timeout);
    options.parallel = static_cast<int>(limits.parallel);
    options.startsPerSecond = limits.rate ? static_cast<int>(*limits.rate) : checkRate(settings);
    options.askRdp = !args.portOnly && checkAsksRdp(settings);
    return options;
}

// The same localized text is both printed and compared in rowWatched, so a watch change means this
// text differs.
std::string statusName(bool up) {
    return std::string(textUtf8(up ? TextId::StatusOnline : TextId::StatusOffline));
}

// What a run prints as the sweep's results arrive. A single run: one line
// (or one JSON entry) per row in row order, rows without an address (never
// tested) among them, then the summary. --watch: one JSON line per row
// whose status differs from the one it showed after the last sweep.
class CheckReport {
public:
    // shown starts with one empty string per row, which rowWatched treats as "no status yet".
    CheckReport(const HostList& hostList, const Checker& sweeper, bool asJson)
        : hosts(hostList),
          checker(sweeper),
          json(asJson),
          shown(static_cast<size_t>(hostList.rowCount())) {}

    // skipTo first emits every earlier row that never reported as skipped. printed then moves past
    // this row, so it is not emitted twice.
    void rowChecked(int row, bool up) {
        skipTo(row);
        line(row, checker.lastResult(row));
        ++(up ? online : offline);
        printed = row + 1;
    }

    // On the first sweep every row differs from "" and is printed with "old" set to null; after
    // that only rows whose status text changed are printed.
    void rowWatched(int row, bool up) {
        std::string now = statusName(up);
        std::string& before = shown[static_cast<size_t>(row)];
        if (before == now) return;
        nlohmann::ordered_json change;
        change["time"] = utcNow();
        change["row"] = row + 1;
        change["address"] = utf8Cell(row, kColumnAddress);
        change["old"] = before.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(before);
        change["new"] = now;
        // "rdp" is added only when the checker holds a result for the row.
        if (auto result = checker.lastResult(row)) {
            const char* rdp = rdpName(*result);
            change["rdp"] = rdp ? nlohmann::ordered_json(rdp) : nlohmann::ordered_json();
        }
        std::cout << change.dump() << '\n';
        before = now;
    }

    // The single run's end: the rows after the last one tested, and the
    // summary.
    void finish(double seconds) {
        // Rows after the last tested one are still emitted as skipped before the totals.
        skipTo(hosts.rowCount());
        if (json) {
            nlohmann::ordered_json out;
            out["hosts"] = std::move(document);
            out["online"] = online;
            out["offline"] = offline;
            out["skipped"] = skipped;
            out["seconds"] = seconds;
            std::cout << out.dump(2) << '\n';
            return;
        }
        // "%.1f" rounds to one decimal, so 2.34 seconds prints as 2.3.
        char took[32];
        std::snprintf(took, sizeof took, "%.1f", seconds);
        std::cout << "online " << online << ", offline " << offline << ", skipped " << skipped
                  << " (" << hosts.rowCount() << " hosts in " << took << " s)\n";
    }

private:
    std::string utf8Cell(int row, int column) const {
        return gbkToUtf8Lenient(hosts.cellText(row, column));
    }

    // JSON entries are collected in document and printed together by finish; text lines go out at
    // once. A negative connectMs becomes JSON null.
    void line(int row, const std::optional<ProbeResult>& result) {
        if (json) {
            nlohmann::ordered_json h;
            h["row"] = row + 1;
            h["note"] = utf8Cell(row, kColumnNote);
            h["address"] = utf8Cell(row, kColumnAddress);
            if (!result) {
                h["status"] = nullptr;
            } else {
                h["status"] = statusName(result->reachable());
                h["outcome"] = outcomeName(result->outcome);
                const char* rdp = rdpName(*result);
                h["rdp"] = rdp ? nlohmann::ordered_json(rdp) : nlohmann::ordered_json();
                h["connectMs"] = result->connectMs >= 0 ? nlohmann::ordered_json(result->connectMs)
                                                        : nlohmann::ordered_json();
            }
            document.push_back(std::move(h));
            return;
        }
        std::cout << row + 1 << '\t' << printable(utf8Cell(row, kColumnNote)) << '\t'
                  << printable(utf8Cell(row, kColumnAddress)) << '\t'
                  << (result ? statusName(result->reachable()) : "(no address)");
        // A status tip is appended only for a reachable host.
        if (result && result->reachable())
            std::cout << '\t' << printable(gbkToUtf8Lenient(statusTip(*result)));
        std::cout << '\n';
    }

    // Rows without an address come in row order among the others.
    void skipTo(int row) {
        // Called only with a row at or above printed, so the loop just fills the gap with skipped
        // rows.
        for (; printed < row; ++printed) {
            line(printed, std::nullopt);
            ++skipped;
        }
    }

    const HostList& hosts;
    const Checker& checker;
    const bool json;
    int online = 0, offline = 0, skipped = 0;
    // Only the single run moves this forward; watch mode leaves it alone.
    int printed = 0;  // rows before this one have their line
    nlohmann::ordered_json document = nlohmann::ordered_json::array();
    // --watch: the status each row showed after the last sweep ("" before
    // the first).
    std::vector<std::string> shown;
};

int check(Context& context, const CheckArgs& args) {
    auto limits = parseLimits(args);
    if (!limits) return fail(limits.error().detail);
    auto db = context.load(true);
    if (!db) return fail(db.error().detail);
    HostList& hosts = db.value().hosts;

    // The colour table and timers exist because Checker's constructor takes them; nothing here
    // reads the colours.
    CellColourTable colours;
    NoTimers timers;
    MainThreadQueue mainThread;
    auto connector = makeSystemConnector();
    Checker checker(hosts, colours, timers, mainThread, *connector,
                    checkerOptions(limits.value(), args, db.value().settings));
    CheckReport report(hosts, checker, args.json);

    bool finished = false;
    // The three callbacks report a row, mark the end of a sweep, and flush output. The row
    // callback picks per-change output or per-row output from --watch.
    checker.setListener({[&](int row, bool up) {
                             if (args.watch) {
                                 report.rowWatched(row, up);
                             } else {
                                 report.rowChecked(row, up);
                             }
                         },
                         [&] { finished = true; }, [] { std::cout.flush(); }});

    checker.arm();
    for (;;) {
        auto start = std::chrono::steady_clock::now();
        // Reset before each sweep, so runUntil waits for this sweep's end and not the previous
        // one's.
        finished = false;
        if (!checker.checkAllHosts()) return fail("cannot start the check");
        // Checker callbacks arrive through the queue, so the queue must be pumped here for any row
        // to be reported.
        mainThread.runUntil([&] { return finished; });
        if (!args.watch) {
            report.finish(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            return 0;
        }
        std::cout.flush();
        // The interval is measured from the start of the sweep: with --every 60 and a 20 s sweep,
        // this sleeps 40 s. A sweep longer than the interval starts the next one at once. In watch
        // mode the loop never returns.
        std::this_thread::sleep_until(start + std::chrono::seconds(limits.value().every));
    }
}

}  // namespace

void addCheckCommand(CLI::App& app, Context& context) {
    auto* cmd = app.add_subcommand(
        "check",
        "test every stored host's port (and whether it speaks RDP) and print the statuses");
    context.addDbOption(*cmd);
    // Static because the callback reads it after parsing, once this function has returned.
    static CheckArgs args;
    cmd->add_option("--timeout", args.timeout, "milliseconds per connect attempt (default 5000)");
    cmd->add_option("--parallel", args.parallel,
                    "attempts in flight at once (default 0: as many as descriptors allow)");
    cmd->add_option("--rate", args.rate,
                    "new attempts per second at most (0: unpaced; default: the checkRate "
                    "setting, 4000 unless set)");
    cmd->add_flag("--port-only", args.portOnly,
                  "only connect; do not send open ports the RDP negotiation request (also "
                  "when the checkRdp setting is 0)");
    cmd->add_flag("--json", args.json,
                  "one JSON document: per host status, outcome, rdp (nla, tls, rdp, none) and "
                  "connectMs");
    cmd->add_flag("--watch", args.watch,
                  "sweep again and again and print one JSON line per change of a host's status");
    cmd->add_option("--every", args.every,
                    "seconds from one --watch sweep to the next (default 60)");
    cmd->callback([&context] { context.exitCode = check(context, args); });
}

}  // namespace korvan::cli
