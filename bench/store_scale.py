#!/usr/bin/env python3
"""How a save and a load of 100,000 hosts compare with 10,000.

Runs store_bench's whole save and load at both sizes, their repetitions
interleaved at random so that a busy spell of the machine falls on both,
and prints the fastest and the middle time of each with their ratios.

    bench/store_scale.py [build/linux/bench/store_bench] [--repetitions N]
"""
import argparse
import collections
import json
import statistics
import subprocess


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?", default="build/linux/bench/store_bench")
    parser.add_argument("--repetitions", type=int, default=10)
    args = parser.parse_args()
    out = subprocess.run(
        [args.program, "--benchmark_filter=^BM_(Save|Load)/(10000|100000)$",
         f"--benchmark_repetitions={args.repetitions}",
         "--benchmark_enable_random_interleaving=true", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    times = collections.defaultdict(list)
    for run in json.loads(out)["benchmarks"]:
        if run.get("run_type") == "iteration":
            times[run["run_name"]].append(run["cpu_time"])
    for name in ("BM_Save", "BM_Load"):
        small, large = times[f"{name}/10000"], times[f"{name}/100000"]
        print(f"{name}: 10,000 hosts {min(small):.2f} ms (middle {statistics.median(small):.2f}), "
              f"100,000 hosts {min(large):.1f} ms (middle {statistics.median(large):.1f}), "
              f"ratio {min(large) / min(small):.2f} (middle "
              f"{statistics.median(large) / statistics.median(small):.2f})")


if __name__ == "__main__":
    main()
