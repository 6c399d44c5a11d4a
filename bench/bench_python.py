#!/usr/bin/python3
"""Median time of one `tone` call on a simulated board, in-process (target: under 1 ms).

Run on demand from a build folder:  PYTHONPATH=build/release /usr/bin/python3 bench/bench_python.py [calls]
(a build without sanitizers; the simulated boards live in a private runtime folder made here).
"""
import os
import statistics
import sys
import tempfile
import time

with tempfile.TemporaryDirectory(prefix="qd4107-bench-") as run_dir:
    os.environ["XDG_RUNTIME_DIR"] = run_dir
    import qd4107

    calls = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    times = []
    with qd4107.open(sim=True) as board:
        for i in range(calls):
            start = time.perf_counter()
            board.tone(1_000_000 + i)
            times.append(time.perf_counter() - start)
    median_ms = statistics.median(times) * 1e3
    print(f"tone: median {median_ms:.3f} ms over {calls} calls (target < 1 ms)")
