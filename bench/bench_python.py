#!/usr/bin/python3
"""Median time of one `tone` call of the Python module on a simulated board, in-process (target: under 1 ms).

Run by `make bench`, or on demand from a build folder without sanitizers:
    PYTHONPATH=build/bench /usr/bin/python3 bench/bench_python.py [calls]
The simulated boards live in a private run-time folder made here, so no other process shares them.
"""
import logging
import os
import statistics
import sys
import tempfile
import time


def median_ms(call, calls):
    call(0)  # the first call reads what the module caches
    times = []
    for i in range(calls):
        start = time.perf_counter()
        call(i)
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1e3


def main():
    calls = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    with tempfile.TemporaryDirectory(prefix="qd4107-bench-") as run_dir:
        os.environ["XDG_RUNTIME_DIR"] = run_dir
        import qd4107

        logging.basicConfig(level=logging.INFO)  # the module's logger on, as a notebook would have it
        with qd4107.open(sim=True) as board:
            tone = median_ms(lambda i: board.tone(1_000_000 + i), calls)
            read = median_ms(lambda i: board.read("FTW"), calls)
            frequency = median_ms(lambda i: board.frequency, calls)
        convert = median_ms(lambda i: qd4107.ftw(1_000_000 + i, 250e6), calls)
    print(f"tone: median {tone:.3f} ms over {calls} calls (target < 1 ms)")
    print(f"read FTW: median {read:.3f} ms; the frequency property: median {frequency:.3f} ms; "
          f"ftw() without a board: median {convert * 1e3:.1f} µs")


if __name__ == "__main__":
    main()
