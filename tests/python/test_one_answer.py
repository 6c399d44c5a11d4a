"""One input, one answer: the same text through the real qd4107ctl, qd4107d over a socket and the Python module gives
the same word or the same kind of refusal, and a refusal leaves the board as it was. Each front end works on
simulated boards of its own at 250 MHz, so that none waits for another."""

import json
import os
import re
import socket
import subprocess
import tempfile
import warnings

import pytest

import qd4107
from conftest import child_env

CTL = os.environ["QD4107CTL"]
SERVER = os.environ["QD4107D"]
REFUSED = "refused"
HALF = "0.02910383045673370361328125"  # half a tuning-word step at 250 MHz, in Hz

# (what is set, the text as typed, the word every front end makes of it or REFUSED)
ROWS = [
    ("freq", "100 MHz", 1717986918),
    ("freq", "100000 kHz", 1717986918),
    ("freq", "1e8 Hz", 1717986918),
    ("freq", "0.1 GHz", 1717986918),
    ("freq", HALF + " Hz", 1),  # an exact half: up
    ("freq", HALF[:-1] + "4 Hz", 0),  # a hair below it
    ("freq", HALF + "0000000001 Hz", 1),  # a hair above it
    ("freq", "58.20766094257123768329620361328125 MHz", 1000000001),  # a half beyond 15 digits
    ("freq", "58.20766094257123768329620361328124999 MHz", 1000000000),
    ("freq", "249.99999997089616954326629638671874 MHz", 4294967295),  # the largest word
    ("freq", "249.99999997089616954326629638671875 MHz", REFUSED),  # rounds to 2^32
    ("freq", "250 MHz", REFUSED),
    ("freq", "0e100001 Hz", 0),  # a zero whatever its exponent
    ("freq", "1e-330 Hz", 0),  # below every step
    ("freq", "1e-100001 Hz", 0),
    ("freq", "-1 Hz", REFUSED),
    ("freq", "1e400 Hz", REFUSED),
    ("freq", "100 V", REFUSED),
    ("phase", "90 deg", 4096),
    ("phase", "0.010986328125 deg", 1),  # half a step: up
    ("phase", "0.054931640625 deg", 3),  # 2.5 steps: up, not to even
    ("phase", "359.978 deg", 16383),
    ("phase", "359.9781 deg", 16383),  # any angle is wrapped into 0 <= deg < 360 first
    ("phase", "359.99 deg", 0),  # rounds to 360, which is 0
    ("phase", "360 deg", 0),
    ("phase", "-90 deg", 12288),
    ("phase", "-0.010986328125 deg", 0),  # 359.989013671875: half a step below 360, up
    ("phase", "730 deg", 455),
    ("phase", "1e400 deg", REFUSED),
    ("clock", "25 MHz", 25),
    ("clock", "1e-40 MHz", REFUSED),
    ("clock", "300 MHz", REFUSED),
    ("profile", "3", 3),
    ("profile", "8", REFUSED),
    ("profile", "-1", REFUSED),
    ("modulus", "1,3", (0x55555555, 3, 1)),
    ("modulus", "1.5,2", REFUSED),
    ("modulus", "-1,2", REFUSED),
    ("modulus", "3,2", REFUSED),
    ("modulus", "2,2", REFUSED),
    ("modulus", "0,0", REFUSED),
    ("modulus", "1099511627776,2199023255552", REFUSED),
]


def rows(kind):
    return [(text, want) for k, text, want in ROWS if k == kind]


class Tool:
    def __init__(self, run_dir):
        self.env = child_env(run_dir)
        self.clock_set = 250.0

    def run(self, *args):
        return subprocess.run([CTL, "--sim", "--json", *args], env=self.env, capture_output=True, text=True,
                              timeout=60)

    def outcome(self, r, key):
        doc = json.loads(r.stdout)
        if not doc["ok"]:
            assert doc["error"]["kind"] == "bad_value", doc
            return REFUSED
        return key(doc)

    def register(self, name):
        return int(json.loads(self.run("read", name).stdout)["registers"][0]["hex"], 16)

    def state(self, kind):
        if kind == "profile":
            return json.loads(self.run("profile").stdout)["profile"]
        return self.clock_set if kind == "clock" else [self.register(r) for r in WRITTEN[kind]]

    def profile(self, text):
        return self.outcome(self.run("profile", "--", text), lambda d: d["profile"])

    def freq(self, text):
        return self.outcome(self.run("tone", "--", text), lambda d: d["ftw"])

    def phase(self, text):
        return self.outcome(self.run("tone", "0", "--phase", text), lambda d: d["pow"])

    def clock(self, text):
        # The tool takes its external clock for one run: the clock that run had is what it set.
        r = self.run("--ext-clock", text, "tone", "0", "--no-clock-check")
        return self.outcome(r, lambda d: d["external_clock_mhz"])

    def modulus(self, text):
        r = self.run("modulus", "--", *text.split(","))
        return self.outcome(r, lambda d: (d["base_ftw"], d["limit"], d["step"]))


class Instrument:
    """qd4107d on boards of its own, asked over a plain socket: the answer, or the error the queue holds."""

    def __init__(self, run_dir):
        self.proc = subprocess.Popen([SERVER, "--sim", "--listen", "127.0.0.1:0"], env=child_env(run_dir),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        match = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
        assert match, line + self.proc.stderr.read()
        self.sock = socket.create_connection(("127.0.0.1", int(match.group(1))), timeout=10)
        self.file = self.sock.makefile("r")

    def ask(self, line):
        self.sock.sendall(line.encode() + b"\n")
        return self.file.readline().rstrip("\n")

    def set(self, command, answer):
        self.sock.sendall(command.encode() + b"\n")
        error = self.ask("SYST:ERR?")
        code = int(error.split(",")[0])
        if code != 0:
            # Data errors: the value's form (-1xx) or its range (-2xx); never a transfer or other device error.
            assert -300 < code < -100, error
            return REFUSED
        return answer()

    def register(self, name):
        return int(self.ask(f"REG:NAME? {name}")[2:], 16)

    def state(self, kind):
        if kind == "profile":
            return self.ask("PROF:SEL?")
        return self.ask("ROSC:EXT:FREQ?") if kind == "clock" else [self.register(r) for r in WRITTEN[kind]]

    def profile(self, text):
        return self.set(f"PROF:SEL {text}", lambda: int(self.ask("PROF:SEL?")))

    def freq(self, text):
        return self.set(f"FREQ {text}", lambda: self.register("FTW"))

    def phase(self, text):
        return self.set(f"PHAS {text}", lambda: self.register("POW") & 0x3FFF)

    def clock(self, text):
        return self.set(f"ROSC:EXT:FREQ {text}", lambda: float(self.ask("ROSC:EXT:FREQ?")) / 1e6)

    def modulus(self, text):
        def words():
            limit_base = self.register("DRGLIMIT")
            return (limit_base & 0xFFFFFFFF, limit_base >> 32, self.register("DRGSTEP") & 0xFFFFFFFF)

        return self.set(f"MOD:RAT {text}", words)

    def close(self):
        self.sock.close()
        self.proc.terminate()
        assert self.proc.wait(timeout=30) == 0
        self.proc.stdout.close()
        self.proc.stderr.close()


class Module:
    def __init__(self):
        self.board = qd4107.open(sim=True, ext_clock=250e6)

    def state(self, kind):
        if kind == "profile":
            return self.board.profile
        return self.board.ext_clock if kind == "clock" else [self.board.read(r) for r in WRITTEN[kind]]

    def profile(self, text):
        # The module takes a profile as the int it is.
        return self.outcome(lambda: (self.board.select_profile(int(text)), self.board.profile)[1])

    def outcome(self, call):
        try:
            return call()
        except qd4107.BadValue:
            return REFUSED

    def freq(self, text):
        return self.outcome(lambda: self.board.tone(text).word)

    def phase(self, text):
        return self.outcome(lambda: self.board.tone(0, phase=text).phase_word)

    def clock(self, text):
        def set_clock():
            self.board.ext_clock = text
            return float(self.board.ext_clock) / 1e6

        return self.outcome(set_clock)

    def modulus(self, text):
        m, n = text.split(",")

        def words():
            self.board.modulus(m, n)
            limit_base = self.board.read("DRGLIMIT")
            return (limit_base & 0xFFFFFFFF, limit_base >> 32, self.board.read("DRGSTEP") & 0xFFFFFFFF)

        return self.outcome(words)

    def close(self):
        self.board.close()


@pytest.fixture(scope="module")
def front_ends():
    folders = [tempfile.TemporaryDirectory(prefix=f"qd4107-one-{n}-") for n in ("tool", "server", "python")]
    with pytest.MonkeyPatch.context() as env:
        env.setenv("XDG_RUNTIME_DIR", folders[2].name)
        env.setenv("XDG_CONFIG_HOME", os.path.join(folders[2].name, "config"))
        ends = {"qd4107ctl": Tool(folders[0].name), "qd4107d": Instrument(folders[1].name), "python": Module()}
        yield ends
        ends["qd4107d"].close()
        ends["python"].close()
    for f in folders:
        f.cleanup()


# What a row of each kind sets, which a refusal must leave as it was: registers, or the external clock.
WRITTEN = {"freq": ["FTW"], "phase": ["POW"], "modulus": ["DRGLIMIT", "DRGSTEP"]}


@pytest.mark.parametrize("kind, text, want", ROWS, ids=[f"{k}:{t}" for k, t, _ in ROWS])
def test_every_front_end_gives_the_same_answer(front_ends, kind, text, want):
    for name, end in front_ends.items():
        before = end.state(kind)
        got = getattr(end, kind)(text)
        assert got == want, f"{name}: {kind} {text!r} gave {got!r}, not {want!r}"
        if want == REFUSED:
            assert end.state(kind) == before, f"{name} changed the board for {text!r}"


def setup_file_with_disagreeing_columns(folder):
    """A setup file the program saves, with the hex column of register 3 edited so that it disagrees."""
    path = os.path.join(folder, "edited.stp")
    r = subprocess.run([CTL, "--sim", "setup", "save", path], env=child_env(folder), capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    with open(path) as f:
        lines = f.read().split("\n")
    number = next(i for i, line in enumerate(lines) if line.startswith('"03"'))
    fields = lines[number].split(",")
    fields[2] = '"DEADBEEF"'
    lines[number] = ",".join(fields)
    with open(path, "w") as f:
        f.write("\n".join(lines))
    return path, number + 1


def test_a_setup_file_whose_columns_disagree_loads_with_the_same_warning_everywhere(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(tmp_path))
    path, line = setup_file_with_disagreeing_columns(str(tmp_path))
    said = f"line {line}: the binary value"
    env = child_env(str(tmp_path))

    tool = subprocess.run([CTL, "--sim", "--json", "setup", "load", path], env=env, capture_output=True, text=True)
    assert tool.returncode == 0 and said in json.loads(tool.stdout)["warnings"][0] and said in tool.stderr

    with qd4107.open(sim=True, ext_clock=250e6) as b, warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        b.load_setup(path)
    assert any(said in str(w.message) for w in caught), [str(w.message) for w in caught]

    server = subprocess.Popen([SERVER, "--sim", "--listen", "127.0.0.1:0", "--setup-dir", str(tmp_path)], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        port = int(re.search(r":(\d+) for board", server.stdout.readline()).group(1))
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s, s.makefile("r") as answers:
            s.sendall(b'MMEM:LOAD:STAT "edited.stp";:SYST:ERR?\n')
            error = answers.readline()
        assert error.startswith("103,") and said in error, error
    finally:
        server.terminate()
        server.wait(timeout=30)
        server.stdout.close()
        server.stderr.close()


def test_a_damaged_state_file_is_refused_by_every_front_end(tmp_path, monkeypatch):
    env = child_env(str(tmp_path))
    state = os.path.join(str(tmp_path), "qd4107-simboards")

    def damage():
        with open(state, "w") as f:
            f.write("not a state\n")

    damage()
    tool = subprocess.run([CTL, "--sim", "tone", "10"], env=env, capture_output=True, text=True)
    assert tool.returncode == 6 and state + ".corrupt" in tool.stderr, tool.stderr

    damage()
    server = subprocess.run([SERVER, "--sim", "--listen", "127.0.0.1:0"], env=env, capture_output=True, text=True,
                            timeout=30)
    assert server.returncode == 6 and state + ".corrupt" in server.stderr, server.stderr

    damage()
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(tmp_path))
    with pytest.raises(qd4107.BadFile, match=re.escape(state + ".corrupt")):
        qd4107.open(sim=True)
    with open(state + ".corrupt") as f:
        assert f.read() == "not a state\n"
