#!/usr/bin/env python3
"""Runs the client's benchmarks against their references and prints a Markdown table.

Each figure is measured in one run of this script against its reference,
alternating the two programs, with one warm-up run of each that is not counted
and then --runs runs of each; the table shows medians and their ratio.
Speed and memory are only measured here, never asserted by the tests.
"""

import argparse
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import export_bench  # noqa: E402
import flood_bench  # noqa: E402
import window_bench  # noqa: E402
from desktop import DesktopSession  # noqa: E402

MIB = 1024


class Tools:
    def __init__(self, client_build, bench_build):
        self.client = os.path.join(client_build, "bin", "quarn-client")
        self.standin = os.path.join(client_build, "bin", "quarn")
        self.probe_client = os.path.join(bench_build, "bin", "quarn-client")
        self.bare_window = os.path.join(bench_build, "bench", "bench_bare_window")
        self.flood_reference = os.path.join(bench_build, "bench", "bench_flood_reference")
        self.close_window = os.path.join(bench_build, "bench", "bench_close_window")
        self.export_driver = os.path.join(bench_build, "bench", "bench_export_driver")

    def missing(self, *names):
        return [getattr(self, n) for n in names if not os.access(getattr(self, n), os.X_OK)]


def alternate(label, runs, log, *programs):
    """Warm-up of each program, then `runs` of each, the order rotating from round to round
    (A B, B A, A B, ... for two; A B C, B C A, C A B, ... for three). One list of results per program."""
    results = [[] for _ in programs]
    for index in range(runs + 1):
        for turn in range(len(programs)):
            key = (index + turn) % len(programs)
            result = programs[key]()
            log(f"{label} {'warm-up' if index == 0 else f'run {index}'} {chr(ord('A') + key)}: {result}")
            if index > 0:
                results[key].append(result)
    return results


def paired_ratios(a_results, b_results, pick):
    """The ratio of each round's A to its B, for the notes: their spread shows the machine's noise."""
    return sorted(pick(a) / pick(b) for a, b in zip(a_results, b_results))


def median(results, pick):
    return statistics.median(pick(r) for r in results)


class Table:
    def __init__(self):
        self.rows = []
        self.notes = []

    def add(self, benchmark, figure, client, reference, ratio, goal, met):
        self.rows.append((benchmark, figure, client, reference, ratio, goal, "yes" if met else "**no**"))

    def render(self):
        lines = ["| Benchmark | Figure | Client (median) | Reference (median) | Ratio | Goal | Met |",
                 "|---|---|---|---|---|---|---|"]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        if self.notes:
            lines += [""] + [f"- {note}" for note in self.notes]
        return "\n".join(lines)


def window_benchmarks(tools, runs, table, log):
    """The client against the bare window, both with the web process sandboxed; and the bare window
    without its sandbox, for the sandbox's own cost."""
    client, bare, unconfined = alternate("window", runs, log, lambda: window_bench.run_client(tools),
                                         lambda: window_bench.run_bare(tools),
                                         lambda: window_bench.run_bare(tools, sandbox=False))
    a, b = median(client, lambda r: r["startup"]), median(bare, lambda r: r["startup"])
    table.add("Start-up", "exec to page loaded", f"{a * 1000:.0f} ms", f"{b * 1000:.0f} ms (bare window)",
              f"{a / b:.2f}", "ratio ≤ 1.00", a <= b)
    ratios = paired_ratios(client, bare, lambda r: r["startup"])
    table.notes.append("Start-up, client / bare window round by round: " +
                       ", ".join(f"{r:.2f}" for r in ratios) + f" (median {statistics.median(ratios):.2f}).")
    c = median(unconfined, lambda r: r["startup"])
    table.add("Start-up", "the sandbox's cost: bare window, exec to page loaded, sandbox on against off",
              f"{b * 1000:.0f} ms (on)", f"{c * 1000:.0f} ms (off)", f"{b / c:.2f}",
              f"(for reference: {(b - c) * 1000:+.0f} ms)", True)
    total_a = total_b = 0
    for kind, name in (("ui", "UI process"), ("web", "web process"), ("network", "network process")):
        a = median(client, lambda r: r["memory"].get(kind) or 0) / MIB
        b = median(bare, lambda r: r["memory"].get(kind) or 0) / MIB
        total_a, total_b = total_a + a, total_b + b
        table.add("Memory", f"peak RSS, {name}", f"{a:.1f} MiB", f"{b:.1f} MiB (bare window)",
                  f"{a / b:.2f}" if b else "-", "within 10 MiB", a - b <= 10)
    table.add("Memory", "peak RSS, all three", f"{total_a:.1f} MiB", f"{total_b:.1f} MiB (bare window)",
              f"{total_a / total_b:.2f}", "(sum, for reference)", True)
    a, b = median(client, lambda r: r["shutdown"]), median(bare, lambda r: r["shutdown"])
    table.add("Shutdown", "close request to exit, service reaped", f"{a * 1000:.0f} ms",
              f"{b * 1000:.0f} ms (bare window)", f"{a / b:.2f}", "(no goal)", True)


def slow_service_benchmarks(tools, runs, delay_ms, table, log):
    """A service that answers its health check only after `delay_ms`: the page engine is
    started meanwhile, so the page should follow the answer within a few milliseconds."""
    client, bare = alternate("slow service", runs, log, lambda: window_bench.run_client(tools, delay_ms),
                             lambda: window_bench.run_bare(tools))
    a, b = median(client, lambda r: r["startup"]), median(bare, lambda r: r["startup"])
    table.add("Start-up, slow service", f"exec to page loaded, service listening after {delay_ms} ms",
              f"{a * 1000:.0f} ms", f"{b * 1000:.0f} ms (bare window, service ready)", f"{a / b:.2f}",
              "(for reference)", True)
    gap = median(client, lambda r: r["health_to_page_ms"])
    worst = max(r["health_to_page_ms"] for r in client)
    table.add("Start-up, slow service", "health answer to page requested (median; largest)",
              f"{gap:.0f} ms; {worst:.0f} ms", "-", "-", "a few ms", worst <= 20)
    gap = median(client, lambda r: r["listen_to_health_ms"])
    table.add("Start-up, slow service", "service listening to health answer (the probe's pause)",
              f"{gap:.0f} ms", "-", "-", "(≤ 100 ms pause)", True)


def flood_benchmarks(tools, runs, lines, budget_s, table, log):
    probe_lines = min(lines, 100_000)
    # A short flood of each gives the rates that decide the size of the real ones.
    trial = flood_bench.run_client(tools, probe_lines, 600, 30_000)
    rates = [trial["rate"], flood_bench.run_reference(tools, probe_lines, 600)["rate"]]
    # The flood must begin once the window has loaded its page, with room to spare.
    delay_ms = int(max(3.0, 3 * trial["loaded_s"]) * 1000)
    estimate = sum(lines / r for r in rates) * runs + sum(lines / r for r in rates)
    if estimate > budget_s:
        scaled = max(probe_lines, int(lines * budget_s / estimate) // 1000 * 1000)
        table.notes.append(f"Output flood scaled down from {lines:,} to {scaled:,} lines a run: at the rates "
                           f"of a {probe_lines:,}-line trial ({rates[0]:,.0f} and {rates[1]:,.0f} lines/s) "
                           f"the full size would have taken about {estimate / 60:.0f} minutes.")
        lines = scaled
    timeout = max(600, 20 * lines / min(rates))
    client, reference = alternate("flood", runs, log,
                                  lambda: flood_bench.run_client(tools, lines, timeout, delay_ms),
                                  lambda: flood_bench.run_reference(tools, lines, timeout))
    a, b = median(client, lambda r: r["rate"]), median(reference, lambda r: r["rate"])
    table.add("Output flood", f"lines/s into the log ({lines:,} lines, none lost, split or reordered)",
              f"{a:,.0f}", f"{b:,.0f} (reference relay)", f"{a / b:.2f}", "ratio ≥ 0.80", a >= 0.8 * b)
    growth = median(client, lambda r: r["growth_kib"]) / MIB
    worst_growth = max(r["growth_kib"] for r in client) / MIB
    table.add("Output flood", "client RSS growth (median; largest)", f"{growth:.1f} MiB; {worst_growth:.1f} MiB",
              "-", "-", "< 16 MiB", worst_growth < 16)
    delay = median(client, lambda r: r["delay_ms"])
    worst_delay = max(r["delay_ms"] for r in client)
    table.add("Output flood", "largest 10 ms main-loop timer delay (median; largest)",
              f"{delay:.1f} ms; {worst_delay:.1f} ms", "-", "-", "< 50 ms", worst_delay < 50)


def long_line_benchmarks(tools, runs, size, table, log):
    results = []
    for index in range(runs):
        result = flood_bench.run_client_long_line(tools, size, 1200, 10_000)
        log(f"long line run {index + 1}: {result}")
        results.append(result)
    growth = median(results, lambda r: r["growth_kib"]) / MIB
    worst = max(r["growth_kib"] for r in results) / MIB
    table.add("Long line", f"client RSS growth, {size / 2**30:g} GiB without a line feed (median; largest)",
              f"{growth:.1f} MiB; {worst:.1f} MiB", "-", "-", "< 64 MiB", worst < 64)


def export_benchmarks(tools, runs, wanted, table, log):
    with DesktopSession() as session:
        size, free = export_bench.fitting_size(session.home, wanted)
        if size < wanted:
            table.notes.append(f"Large export scaled down from {wanted:,} to {size:,} bytes: "
                               f"{free / 2**30:.1f} GiB free on the disk.")
        stand = export_bench.Stand(tools, session.env)
        dest = session.path("export.bin")
        url = f"{stand.base}/exports/sized?bytes={size}"

        def measured(run):
            def go():
                try:
                    result = run(url, dest)
                    export_bench.check_file(dest, size)
                    return result
                finally:
                    if os.path.exists(dest):
                        os.unlink(dest)
            return go

        try:
            command, curl = alternate(
                "export", runs, log, measured(lambda u, d: export_bench.run_command(tools, u, d)),
                measured(export_bench.run_curl))
        finally:
            stand.close()
    a, b = median(command, lambda r: r["time"]), median(curl, lambda r: r["time"])
    table.add("Large export", f"accepted dialog to answer ({size / 2**20:,.0f} MiB)", f"{a * 1000:,.0f} ms",
              f"{b * 1000:,.0f} ms (curl -o + fsync)", f"{a / b:.2f}", "ratio ≤ 1.10", a <= 1.1 * b)
    worst = max(r["growth_kib"] for r in command) / MIB
    table.add("Large export", "peak memory growth (largest)", f"{worst:.1f} MiB", "-", "-", "< 64 MiB", worst < 64)
    table.notes.append("Large export: the save command runs in bench_export_driver, which links the client's "
                       "export code and accepts the save dialog at once, not through the window.")


def machine():
    cpu = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as info:
        memory = int(info.readline().split()[1]) / 2**20
    webkit = subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True,
                            text=True).stdout.strip()
    return (f"{platform.node()}: {os.cpu_count()} × {cpu}, {memory:.0f} GiB, Linux {platform.release()}, "
            f"WebKitGTK {webkit or '?'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--client-build", default="build", help="build directory of the shipped client")
    parser.add_argument("--bench-build", default="build-bench", help="build directory with QUARN_BUILD_BENCH=ON")
    parser.add_argument("--runs", type=int, default=5, help="counted runs of each program (at least 5)")
    parser.add_argument("--flood-lines", type=int, default=1_000_000)
    parser.add_argument("--flood-budget", type=float, default=180, help="seconds the flood runs may take in all")
    parser.add_argument("--slow-service-ms", type=int, default=1000)
    parser.add_argument("--long-line-bytes", type=int, default=2**30)
    parser.add_argument("--long-line-runs", type=int, default=3)
    parser.add_argument("--export-bytes", type=int, default=export_bench.GIB)
    parser.add_argument("--only", default="window,slowservice,flood,longline,export",
                        help="comma-separated: window, slowservice, flood, longline, export")
    parser.add_argument("--log", help="file for every run's figures (default: standard error)")
    args = parser.parse_args()
    if args.runs < 5:
        parser.error("--runs must be at least 5")

    tools = Tools(args.client_build, args.bench_build)
    log_file = open(args.log, "a") if args.log else sys.stderr

    def log(text):
        print(text, file=log_file, flush=True)

    chosen = args.only.split(",")
    needs = {"window": ("client", "standin", "bare_window", "close_window"),
             "flood": ("probe_client", "standin", "flood_reference", "close_window"),
             "slowservice": ("client", "standin", "bare_window", "close_window"),
             "longline": ("probe_client", "standin", "close_window"),
             "export": ("standin", "export_driver")}
    table = Table()
    load_before = os.getloadavg()
    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    for name in chosen:
        missing = tools.missing(*needs[name])
        if missing:
            table.notes.append(f"{name}: not run, missing {', '.join(missing)}")
            continue
        log(f"== {name}")
        if name == "window":
            window_benchmarks(tools, args.runs, table, log)
        elif name == "flood":
            flood_benchmarks(tools, args.runs, args.flood_lines, args.flood_budget, table, log)
        elif name == "slowservice":
            slow_service_benchmarks(tools, args.runs, args.slow_service_ms, table, log)
        elif name == "longline":
            long_line_benchmarks(tools, args.long_line_runs, args.long_line_bytes, table, log)
        elif name == "export":
            export_benchmarks(tools, args.runs, args.export_bytes, table, log)
    load_after = os.getloadavg()
    print(f"Measured {started} on {machine()}.")
    print(f"Load average (1, 5, 15 min): {', '.join(f'{x:.2f}' for x in load_before)} before, "
          f"{', '.join(f'{x:.2f}' for x in load_after)} after. "
          f"Medians of {args.runs} runs of each after one warm-up, alternating.\n")
    print(table.render())


if __name__ == "__main__":
    main()
