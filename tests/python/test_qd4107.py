import ast
import json
import os
import subprocess
import threading
import time
from decimal import Decimal
from fractions import Fraction
from pathlib import Path

import pytest

import qd4107
from conftest import child_env

SYSCLK = 250_000_000


@pytest.mark.parametrize("freq", [10_000_000, 10e6, Decimal("10000000.000"), Fraction(10**7), "10", "10 MHz",
                                  "10000 kHz", "0.01GHz", "1e7 Hz"])
def test_every_kind_of_number_gives_the_same_word(freq):
    assert qd4107.ftw(freq, SYSCLK) == 171798692


HALF_WORD = Fraction(SYSCLK, 2**33)  # 0.02910383045673370361328125 Hz


@pytest.mark.parametrize("freq, word", [
    (Decimal("0.02910383045673370361328125"), 1),  # an exact half rounds up
    (Decimal("0.02910383045673370361328124"), 0),  # every digit counts
    (HALF_WORD - Fraction(1, 3 * 10**30), 0),  # no finite decimal: 40 digits still tell
    (Fraction(10**8, 3), 572662306),
    (0.1, 2),  # a float at its 15 digits, as every double enters the word conversions
])
def test_exact_inputs_round_as_the_tool_rounds(freq, word):
    assert qd4107.ftw(freq, SYSCLK) == word


def test_exact_frequency_phase_and_rates():
    word = qd4107.ftw(100_000_000, SYSCLK)
    assert word == 1717986918
    f = qd4107.frequency(word, SYSCLK)
    assert isinstance(f, Fraction) and f == Fraction(word * SYSCLK, 2**32)
    assert qd4107.pow(180) == qd4107.pow("180 deg") == 8192
    assert qd4107.phase(1) == Fraction(360, 2**14)
    assert qd4107.ramp_rate_word(Fraction(1, 10**6), SYSCLK) == qd4107.ramp_rate_word("1 us", SYSCLK) == 250
    assert qd4107.ramp_rate_time(250, SYSCLK) == pytest.approx(1e-6)
    base, limit, step = qd4107.modulus_words(1, 3)
    assert (limit, step) == (3, 2**32 - 3 * base)


@pytest.mark.parametrize("call, needle", [
    (lambda: qd4107.ftw(300e6, SYSCLK), "out of range: 0 to"),
    (lambda: qd4107.ftw(-1, SYSCLK), "out of range"),
    (lambda: qd4107.ftw(float("nan"), SYSCLK), "not finite"),
    (lambda: qd4107.ftw("ten", SYSCLK), "\"ten\" is not a number"),
    (lambda: qd4107.ftw("10 parsec", SYSCLK), "unknown unit"),
    (lambda: qd4107.ftw(None, SYSCLK), "None is not a number"),
    (lambda: qd4107.pow("1e400"), "too large to be wrapped into 0 to 360"),  # any other angle wraps
    (lambda: qd4107.ramp_rate_word(1, SYSCLK), "out of range"),
    (lambda: qd4107.modulus_words(1, "x"), "whole numbers"),
])
def test_values_the_chip_cannot_take_raise_bad_value(call, needle):
    with pytest.raises(qd4107.BadValue, match=needle) as e:
        call()
    assert isinstance(e.value, qd4107.Error)


@pytest.mark.parametrize("freq, text", [
    (100_000_000, "100"),  # the Single Tone window's 100: word 1717986918, 99.999999976716935634613037109375 MHz
    (Decimal("12345678.9"), "12.3456789"),
    ("0.001", "0.001"),
    (Fraction(249_999_999_942, 1000), "249.999999942"),
])
def test_tone_loads_the_word_and_exact_frequency_the_tool_and_window_load(run_dir, ctl, freq, text):
    with qd4107.open(sim=True) as b:
        t = b.tone(freq, phase=90)
        assert b.read("FTW") == b.read(3) == t.word
        assert (t.phase_word, t.phase, t.profile) == (4096, 90, None)
    tool = json.loads(ctl("--json", "tone", text, "--phase", "90").stdout)
    assert t.word == tool["ftw"]
    assert t.frequency == Fraction(tool["frequency_mhz_exact"]) * 10**6
    assert t.frequency_hz == float(t.frequency)
    if text == "100":
        assert (t.word, t.frequency) == (1717986918, Fraction("99.999999976716935634613037109375") * 10**6)


def test_registers_with_and_without_update_and_the_board_is_released(run_dir):
    with qd4107.open(sim=True) as b:
        b.write("DACCTL", 0x1FF)
        assert b.read(2) == b.dac_word == 0x1FF
        before = b.read("ftw")
        b.write(3, 0xABCDEF01, update=False)
        assert b.read("ftw") == before  # the chip runs on the old word until the pulse
        b.io_update()
        assert b.read("ftw") == 0xABCDEF01
        for bad in (lambda: b.write(3, 1 << 32), lambda: b.read("NOSUCH"), lambda: b.select_profile(8)):
            with pytest.raises(qd4107.BadValue):
                bad()
        assert qd4107.boards(sim=True)[0]["owner"] == "this" or qd4107.boards(sim=True)[0]["owner_id"] == b.identity
    assert b.closed
    with pytest.raises(qd4107.BoardNotFound, match="closed"):
        b.read(3)
    with pytest.raises(RuntimeError):
        with qd4107.open(sim=True):
            raise RuntimeError("script fault")
    assert qd4107.boards(sim=True)[0]["owner"] == "free"


def test_profiles_ramp_modulus_and_clock(run_dir):
    with qd4107.open(sim=True) as b:
        assert b.ext_clock == b.sysclk == SYSCLK  # the PLL bypassed after reset: the external clock
        t = b.tone(5_000_000, profile=3)
        assert b.read("profile3") & 0xFFFFFFFF == t.word
        b.profile = 3
        assert b.profile == 3
        b.ramp_direction = "down"
        assert b.ramp_direction == "down" and b.profile == 2
        low, _ = b.ramp("freq0", 1_000_000)
        high, shown = b.ramp("freq1", "20 MHz")
        assert (high, shown) == (qd4107.ftw(20e6, SYSCLK), "20.000000019")  # shown from the word, as the window shows it
        assert b.ramp("rising_interval", 1e-6)[0] == 250
        with pytest.warns(UserWarning):
            assert b.ramp("falling_interval", 1)[0] == 65535  # clipped as the window clips it, with its note
        b.load_ramp()
        assert b.read(6) == high << 32 | low
        assert b.read(8) == 65535 << 16 | 250
        b.modulus(1, 3)
        assert b.read(6) >> 32 == 3
        b.set_clock(pll_bypass=0, pll_n=4)
        assert b.clock()["pll_n"] == 4
        assert b.sysclk == 4 * SYSCLK and b.pll_locked is False
        with pytest.raises(qd4107.ClockError, match="PLL is not locked"):
            b.tone(1_000_000)
        assert b.tone(1_000_000, check_clock=False).word == qd4107.ftw(1e6, 4 * SYSCLK)
        b.reset()
        assert b.sysclk == SYSCLK


def test_the_external_clock_the_program_stored_is_the_default_as_for_the_tool(run_dir, ctl):
    settings = Path(run_dir) / "config" / "Veltrane" / "QD4107 Evaluation Software.conf"
    settings.parent.mkdir(parents=True)
    settings.write_text("[General]\nIniExtClkValue=25.000000000\n")
    with qd4107.open(sim=True) as b:
        assert b.ext_clock == b.sysclk == 25_000_000
        word = b.tone(10_000_000).word
    assert word == json.loads(ctl("--json", "tone", "10").stdout)["ftw"] == qd4107.ftw(10e6, 25e6)
    with qd4107.open(sim=True, ext_clock="50 MHz") as b:
        assert b.ext_clock == 50_000_000


def test_a_transfer_fault_raises_transfer_failed(run_dir):
    with qd4107.open(sim=True) as b:
        b._fail_nth_transfer(1)
        with pytest.raises(qd4107.TransferFailed, match="a transfer to board 0"):
            b.tone(1_000_000)
        assert b.tone(1_000_000).word == qd4107.ftw(1_000_000, SYSCLK)


def test_setup_saved_from_python_loads_with_the_programs_loader(run_dir, ctl, tmp_path):
    path = tmp_path / "sweep.stp"
    with qd4107.open(sim=True) as b:
        word = b.tone(7_000_000).word
        b.save_setup(path)
        b.reset()
        assert b.read(3) != word
    load = ctl("setup", "load", str(path))
    assert load.returncode == 0, load.stderr
    assert json.loads(ctl("--json", "read", "3").stdout)["registers"][0]["hex"] == f"{word:08X}"
    bad = tmp_path / "bad.stp"
    bad.write_text("not a setup file\n")
    with qd4107.open(sim=True) as b, pytest.raises(qd4107.BadFile, match="line 1"):
        b.load_setup(bad)


def test_two_threads_on_two_boards_both_finish(run_dir, ctl):
    results = {}
    sweeps = {0: [f * 1_000_000 for f in range(1, 41)], 1: [f * 1_000_000 for f in range(40, 0, -1)]}

    def sweep(slot):
        with qd4107.open(board=slot, sim=True) as b:
            results[slot] = [b.tone(f).word for f in sweeps[slot]]

    threads = [threading.Thread(target=sweep, args=(s,)) for s in sweeps]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert results == {s: [qd4107.ftw(f, SYSCLK) for f in sweeps[s]] for s in sweeps}
    assert [b["owner"] for b in qd4107.boards(sim=True)] == ["free", "free"]
    for s in sweeps:  # the last tone of each sweep reached its own chip
        read = json.loads(ctl("--json", "--board", str(s), "read", "FTW").stdout)
        assert int(read["registers"][0]["hex"], 16) == results[s][-1]


def test_a_board_closed_leaves_the_other_reaching_its_chip(run_dir, ctl):
    first = qd4107.open(board=0, sim=True)
    with qd4107.open(board=1, sim=True) as second:
        second.tone(1_000_000)
    word = first.tone(77_000_000).word
    first.close()
    read = json.loads(ctl("--json", "--board", "0", "read", "FTW").stdout)
    assert int(read["registers"][0]["hex"], 16) == word


def test_other_threads_run_while_a_call_waits_on_the_board(run_dir):
    env = dict(child_env(run_dir), QD4107CTL_HOLD_MS="1500")
    holder = subprocess.Popen([os.environ["QD4107CTL"], "--sim", "read", "FTW"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while qd4107.boards(sim=True)[0]["owner"] != "other":
            time.sleep(0.01)
        done = threading.Event()

        def claim():
            with qd4107.open(board=0, sim=True, wait=30):
                done.set()

        thread = threading.Thread(target=claim)
        thread.start()
        ticks = 0
        while not done.is_set() and thread.is_alive():
            ticks += 1
            time.sleep(0.001)
        thread.join()
        assert done.is_set()
        assert ticks > 100  # the waiting call held no lock this thread needed
    finally:
        holder.wait(timeout=60)


def test_a_board_held_by_the_program_raises_board_taken_naming_it(run_dir):
    program = subprocess.Popen([os.environ["QD4107EV"], "-SIMBOARD"], env=child_env(run_dir),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        owner = 0
        for _ in range(600):
            boards = qd4107.boards(sim=True)
            if boards and boards[0]["owner"] == "other":
                owner = boards[0]["owner_id"]
                break
            time.sleep(0.05)
        assert owner, "the program did not claim the board"
        for kwargs in ({"board": 0}, {}):
            with pytest.raises(qd4107.BoardTaken, match=fr"instance {owner} \(QD4107Ev\)"):
                qd4107.open(sim=True, **kwargs)
        assert qd4107.boards(sim=True)[0]["owner_id"] == owner
    finally:
        program.kill()
        program.wait()


def test_a_board_held_from_python_is_shown_running_by_name_to_the_tool(run_dir, ctl):
    with qd4107.open(sim=True) as b:
        listed = json.loads(ctl("--json", "list").stdout)["boards"][0]
        assert (listed["owner"], listed["owner_id"], listed["owner_name"]) == ("other", b.identity, "python")
        assert qd4107.boards(sim=True)[0]["owner_name"] == "python"
        taken = ctl("--board", "0", "--wait", "0", "tone", "1")
        assert taken.returncode == 4 and "board 0" in taken.stderr, taken.stderr
        assert b.tone(2_000_000).word == qd4107.ftw(2e6, SYSCLK)


def test_no_board_in_the_slot(run_dir):
    with pytest.raises(qd4107.BoardNotFound, match="no board in slot"):
        qd4107.open(board=9, sim=True)


def test_the_stubs_name_what_the_module_has():
    stubs = ast.parse((Path(os.environ["QD_SOURCE_DIR"]) / "python" / "qd4107.pyi").read_text())

    def names(body):
        out = set()
        for node in body:
            if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
                out.add(node.name)
            elif isinstance(node, ast.AnnAssign):
                out.add(node.target.id)
        return out

    def public(obj):
        return {n for n in dir(obj) if not n.startswith("_")}

    module_stubs = names(stubs.body)
    classes = {n.name: names(n.body) for n in stubs.body if isinstance(n, ast.ClassDef)}
    assert public(qd4107) - {"Number", "Register", "RampField", "RampDirection"} <= module_stubs
    for cls in ("Board", "Tone"):
        assert public(getattr(qd4107, cls)) == classes[cls] - {"__enter__", "__exit__"}
