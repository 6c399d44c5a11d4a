#!/usr/bin/python3
"""qd4107d as a bench script meets it, on a simulated board the server holds (`qd4107d --sim`, the shared state file):

- pyvisa with its pure-Python backend, the README's pattern: write("FREQ f"), then query("FREQ?;:SYST:ERR?"); median
  per step (target: under 2 ms; 44 ms before the server acknowledged each read at once, as pyvisa-py leaves Nagle on);
- a raw socket, `FREQ f;*OPC?` round trip, median (target: under 0.2 ms);
- a raw socket, 10,000 `FREQ f` pipelined with one `*OPC?` at the end: commands per second (target: over 5,000).

Run by `make bench`, or on demand with a release build (no sanitizers):
    /usr/bin/python3 bench/bench_server_visa.py build/bench/qd4107d [steps]
"""
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import pyvisa


def start_server(binary, run_dir):
    env = dict(os.environ, XDG_RUNTIME_DIR=run_dir, XDG_CONFIG_HOME=run_dir, HOME=run_dir)
    proc = subprocess.Popen([binary, "--sim", "--listen", "127.0.0.1:0"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    match = re.search(r"listening on 127\.0\.0\.1:(\d+)", proc.stdout.readline())
    if not match:
        sys.exit("qd4107d did not start: " + proc.stderr.read())
    return proc, int(match.group(1))


def freq(i):
    return f"FREQ {10 + i % 90} MHZ"


def write_then_query_ms(port, steps):
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET", read_termination="\n", write_termination="\n")
    times = []
    for i in range(steps):
        start = time.perf_counter()
        inst.write(freq(i))
        answer = inst.query("FREQ?;:SYST:ERR?")
        times.append(time.perf_counter() - start)
        assert answer.endswith('0,"No error"'), answer
    inst.close()
    rm.close()
    return statistics.median(times) * 1e3


def round_trip_ms(port, steps):
    with socket.create_connection(("127.0.0.1", port)) as s, s.makefile("rb") as answers:
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        times = []
        for i in range(steps):
            start = time.perf_counter()
            s.sendall(f"{freq(i)};*OPC?\n".encode())
            assert answers.readline() == b"1\n"
            times.append(time.perf_counter() - start)
    return statistics.median(times) * 1e3


def pipelined_per_second(port, commands):
    lines = "".join(f"{freq(i)}\n" for i in range(commands)).encode() + b"*OPC?\n"
    with socket.create_connection(("127.0.0.1", port)) as s, s.makefile("rb") as answers:
        start = time.perf_counter()
        s.sendall(lines)
        assert answers.readline() == b"1\n"
        return (commands + 1) / (time.perf_counter() - start)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bench/qd4107d"
    steps = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    # A run-time folder in memory, as a desktop session's $XDG_RUNTIME_DIR is (a disk folder adds the file system's
    # cost of replacing the state file, about 0.15 ms a command on ext4).
    memory = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(prefix="qd4107-bench-", dir=memory) as run_dir:
        proc, port = start_server(binary, run_dir)
        try:
            visa = write_then_query_ms(port, steps)
            trip = round_trip_ms(port, steps * 4)
            rate = pipelined_per_second(port, 10000)
        finally:
            proc.terminate()
            proc.wait(timeout=30)
    print(f"pyvisa write then query: median {visa:.2f} ms a step over {steps} (target < 2 ms)")
    print(f"FREQ f;*OPC?: median {trip * 1e3:.0f} µs (target < 200 µs)")
    print(f"pipelined: {rate:,.0f} commands/s (target > 5,000)")


if __name__ == "__main__":
    main()
