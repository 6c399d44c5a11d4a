import copy
import json
import logging
import os
import pickle
import re
import subprocess
import tempfile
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
        assert b.write("FTW", "0x12345678") is None and b.read(3) == 0x12345678  # as qd4107ctl write takes it
        assert qd4107.boards(sim=True)[0]["owner"] == "this"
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
        with pytest.raises(qd4107.BoardTaken, match=fr"instance {owner} \(QD4107Ev\) \(force=True takes it over") as e:
            qd4107.open(board=0, sim=True, boards=2)
        assert (e.value.slot, e.value.owner_id, e.value.owner_name) == (0, owner, "QD4107Ev")
        with pytest.raises(qd4107.BoardTaken, match=fr"instance {owner} \(QD4107Ev\) \(board=N, force=True takes one"):
            qd4107.open(sim=True)
        assert [(b["slot"], b["owner_id"]) for b in qd4107.boards(sim=True)] == [(0, owner)]  # no board left behind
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



# ---- bad inputs: every one a qd4107.Error naming the value and the range, with its fields, the board unchanged ----

NAN = float("nan")


def expect(cls, needle, **fields):
    return cls, needle, fields


def written(path, text):
    path.write_text(text)
    return path


# (row, the call on the open board `b` and the test's temp folder `tmp`, (class, message needle, fields))
BAD_INPUTS = [
    # types
    ("read None", lambda b, tmp: b.read(None), expect(qd4107.BadValue, "register None is not a register name")),
    ("read float", lambda b, tmp: b.read(3.0), expect(qd4107.BadValue, "register 3.0 is not")),
    ("read bool", lambda b, tmp: b.read(True), expect(qd4107.BadValue, "register True is not")),
    ("write str register value", lambda b, tmp: b.write("FTW", "12"), expect(qd4107.BadValue, "hex 0x0 to 0xFFFFFFFF")),
    ("write float value", lambda b, tmp: b.write("FTW", 1.5), expect(qd4107.BadValue, "value 1.5 is not a whole")),
    ("write update flag", lambda b, tmp: b.write("FTW", 1, update="yes"), expect(qd4107.BadValue, "update 'yes'")),
    ("tone None", lambda b, tmp: b.tone(None), expect(qd4107.BadValue, "frequency None is not a number")),
    ("tone profile float", lambda b, tmp: b.tone(1e6, profile=2.0), expect(qd4107.BadValue, r"profile 2.0 .*0 to 7")),
    ("profile str", lambda b, tmp: setattr(b, "profile", "1"), expect(qd4107.BadValue, r"profile '1' .*0 to 7")),
    ("output str", lambda b, tmp: setattr(b, "output", "on"), expect(qd4107.BadValue, "output 'on' is not True")),
    ("ramp field", lambda b, tmp: b.ramp(3, 1), expect(qd4107.BadValue, "no ramp field \"3\": freq0, freq1")),
    ("ramp direction", lambda b, tmp: setattr(b, "ramp_direction", "sideways"),
     expect(qd4107.BadValue, "\"sideways\": stop, up, down or both")),
    ("clock field", lambda b, tmp: b.set_clock(pll_m=3), expect(qd4107.BadValue, "no clock field \"pll_m\"")),
    ("ftw None", lambda b, tmp: qd4107.ftw(None, SYSCLK), expect(qd4107.BadValue, "None is not a number")),
    ("ftw text", lambda b, tmp: qd4107.ftw("ten", SYSCLK), expect(qd4107.BadValue, "\"ten\" is not a number")),
    ("ftw unit", lambda b, tmp: qd4107.ftw("10 parsec", SYSCLK), expect(qd4107.BadValue, "unknown unit")),
    ("frequency word float", lambda b, tmp: qd4107.frequency(1.5, SYSCLK),
     expect(qd4107.BadValue, "tuning word 1.5 is not a whole number \\(0 to 4294967295\\)")),
    ("modulus text", lambda b, tmp: qd4107.modulus_words(1, "x"), expect(qd4107.BadValue, "whole numbers")),
    # sizes
    ("read huge address", lambda b, tmp: b.read(2**70), expect(qd4107.BadValue, "address 0 to 16")),
    ("write wider than FTW", lambda b, tmp: b.write(3, 1 << 32), expect(qd4107.BadValue, "0xFFFFFFFF")),
    ("write negative", lambda b, tmp: b.write("FTW", -1), expect(qd4107.BadValue, "-1 is out of range")),
    ("write huge", lambda b, tmp: b.write("FTW", 10**400), expect(qd4107.BadValue, "0x.*…")),
    ("profile 8", lambda b, tmp: b.select_profile(8), expect(qd4107.BadValue, "profile 8 is out of range: 0 to 7")),
    ("tone profile 8", lambda b, tmp: b.tone(1e6, profile=8), expect(qd4107.BadValue, "0 to 7")),
    ("dac word", lambda b, tmp: setattr(b, "dac_word", 1024),
     expect(qd4107.BadValue, "1024 is out of range: 0 to 1023")),
    ("pll_n", lambda b, tmp: b.set_clock(pll_n=32), expect(qd4107.BadValue, "pll_n 32 is out of range: 0 to 31")),
    ("frequency word 2**32", lambda b, tmp: qd4107.frequency(2**32, SYSCLK),
     expect(qd4107.BadValue, "tuning word 4294967296 is out of range: 0 to 4294967295")),
    ("phase word", lambda b, tmp: qd4107.phase(2**14), expect(qd4107.BadValue, "16384 is out of range: 0 to 16383")),
    ("ramp rate word", lambda b, tmp: qd4107.ramp_rate_time(70000, SYSCLK), expect(qd4107.BadValue, "0 to 65535")),
    ("plan harmonics", lambda b, tmp: qd4107.plan(1e6, SYSCLK, harmonics=1), expect(qd4107.BadValue, "2 to 100")),
    # numbers
    ("ftw above the clock", lambda b, tmp: qd4107.ftw(300e6, SYSCLK), expect(qd4107.BadValue, "out of range: 0 to")),
    ("ftw negative", lambda b, tmp: qd4107.ftw(-1, SYSCLK), expect(qd4107.BadValue, "out of range")),
    ("ftw nan", lambda b, tmp: qd4107.ftw(NAN, SYSCLK), expect(qd4107.BadValue, "nan is not finite")),
    ("tone 1e400 text", lambda b, tmp: b.tone("1e400"), expect(qd4107.BadValue, "1e400 MHz is out of range: 0 to 249")),
    ("tone 1e400 Decimal", lambda b, tmp: b.tone(Decimal("1e400")),
     expect(qd4107.BadValue, "1E\\+400 Hz is out of range: 0 to 249")),
    ("tone long text", lambda b, tmp: b.tone("9" * 400), expect(qd4107.BadValue, "9…")),
    ("tone phase 1e400", lambda b, tmp: b.tone(1e6, phase="1e400"), expect(qd4107.BadValue, "wrapped into 0 to 360")),
    ("frequency setter", lambda b, tmp: setattr(b, "frequency", -1), expect(qd4107.BadValue, "-1 Hz is out of range")),
    ("phase setter", lambda b, tmp: setattr(b, "phase", Decimal("1e400")),
     expect(qd4107.BadValue, "wrapped into 0 to 360")),
    ("pow", lambda b, tmp: qd4107.pow("1e400"), expect(qd4107.BadValue, "too large to be wrapped into 0 to 360")),
    ("ramp rate", lambda b, tmp: qd4107.ramp_rate_word(1, SYSCLK), expect(qd4107.BadValue, "out of range")),
    ("modulus pair", lambda b, tmp: b.modulus(3, 2), expect(qd4107.BadValue, "modulus M 3 is out of range: 1 to 1")),
    ("external clock", lambda b, tmp: setattr(b, "ext_clock", "300 MHz"),
     expect(qd4107.BadValue, "300 MHz is out of range: 0.000001 to 250 MHz")),
    # files
    ("setup missing", lambda b, tmp: b.load_setup(tmp / "missing.stp"), expect(qd4107.BadFile, "missing.stp")),
    ("setup malformed", lambda b, tmp: b.load_setup(written(tmp / "bad.stp", "not a setup file\n")),
     expect(qd4107.BadFile, "line 1", line=1)),
    ("setup path None", lambda b, tmp: b.load_setup(None),
     expect(qd4107.BadValue, "setup file None is not a file path")),
    ("setup save into no folder", lambda b, tmp: b.save_setup(tmp / "none" / "a.stp"), expect(qd4107.BadFile, "none")),
    # opening and owners
    ("open board 99", lambda b, tmp: qd4107.open(board=99, sim=True),
     expect(qd4107.BadValue, "board 99 is out of range: 0 to 8")),
    ("open boards without sim", lambda b, tmp: qd4107.open(boards=2), expect(qd4107.BadValue, "sim=True")),
    ("open refclk", lambda b, tmp: qd4107.open(sim=True, refclk=1e9),
     expect(qd4107.BadValue, "reference clock 1000 MHz is out of range")),
    ("open wait", lambda b, tmp: qd4107.open(sim=True, wait=-1), expect(qd4107.BadValue, "wait -1 s is out of range")),
    ("open ext clock", lambda b, tmp: qd4107.open(sim=True, ext_clock=0), expect(qd4107.BadValue, "0.000001 to 250")),
    ("open empty slot", lambda b, tmp: qd4107.open(board=5, sim=True, boards=2),
     expect(qd4107.BoardNotFound, "no board in slot 5")),
    ("open held board", lambda b, tmp: qd4107.open(board=0, sim=True, boards=4, wait=0),
     expect(qd4107.BoardTaken, r"board 0 \(Ezssp-0\) is held by instance \d+ \(python\).*wait=SECONDS waits longer",
            slot=0, owner_name="python")),
    ("open any board", lambda b, tmp: qd4107.open(sim=True, wait=0),
     expect(qd4107.BoardTaken, "held by", slot=0, owner_name="python")),
]


def board_state(b):
    """What a refused call must leave as it was: every register, the clocks, the profile and the simulated boards."""
    registers = [b.read(address) for address in range(17)]
    boards = [(i["slot"], i["owner"], i["owner_id"]) for i in qd4107.boards(sim=True)]
    return registers, b.ext_clock, b.sysclk, b.profile, b.output, boards


@pytest.fixture(scope="module")
def held_board():
    with tempfile.TemporaryDirectory(prefix="qd4107-bad-") as d, pytest.MonkeyPatch.context() as env:
        env.setenv("XDG_RUNTIME_DIR", d)
        env.setenv("XDG_CONFIG_HOME", os.path.join(d, "config"))
        with qd4107.open(sim=True, ext_clock=SYSCLK) as b:
            b.tone(12_345_678, phase=45)
            yield b


@pytest.mark.parametrize("call, want", [row[1:] for row in BAD_INPUTS], ids=[row[0] for row in BAD_INPUTS])
def test_bad_inputs_raise_a_module_error_with_its_fields_and_change_nothing(held_board, tmp_path, call, want):
    cls, needle, fields = want
    before = board_state(held_board)
    with pytest.raises(qd4107.Error, match=needle) as e:
        call(held_board, tmp_path)
    assert type(e.value) is cls
    assert e.value.slot == fields.get("slot")
    if cls is qd4107.BoardTaken:
        assert e.value.owner_id == held_board.identity and e.value.owner_name == fields["owner_name"]
    if cls is qd4107.BadFile:
        assert e.value.line == fields.get("line")
    assert board_state(held_board) == before


def test_errors_are_also_the_builtin_errors_scripts_catch():
    assert issubclass(qd4107.BadValue, ValueError) and issubclass(qd4107.TransferFailed, OSError)
    raised = qd4107.BoardTaken("by hand")  # a script's own has the fields too
    assert (raised.slot, raised.owner_id, raised.owner_name) == (None, None, None)


def test_a_closed_board_raises_board_not_found(run_dir):
    b = qd4107.open(sim=True)
    b.close()
    for call in (lambda: b.read(3), lambda: b.tone(1e6), lambda: b.frequency):
        with pytest.raises(qd4107.BoardNotFound, match="closed"):
            call()
    assert repr(b).endswith(", closed>") and b.close() is None


# ---- the board as an instrument ----

def test_frequency_phase_output_and_profile_read_the_chip_and_set_it(run_dir):
    with qd4107.open(sim=True) as b:
        assert re.fullmatch(rf"<qd4107.Board slot 0 \(Ezssp-0\), simulated, instance {b.identity}, ext_clock 250 MHz>",
                            repr(b))
        b.frequency = "100 MHz"
        b.phase = 90
        assert (b.read("FTW"), b.read("POW") & 0x3FFF) == (1717986918, 4096)
        assert b.frequency == qd4107.frequency(1717986918, SYSCLK) and b.phase == 90
        b.frequency = Fraction(10**7)  # the phase stays
        assert b.read("FTW") == qd4107.ftw(10**7, SYSCLK) and b.phase == 90
        b.write("POW", 8192)  # what another writer leaves is what a read gives
        assert b.phase == 180

        assert b.output is True
        b.output = False
        assert b.read("CFR1") >> 5 & 1 == 1 and b.output is False  # the DAC power-down bit
        b.output = True
        assert b.read("CFR1") >> 5 & 1 == 0

        b.profile = 5
        assert b.profile == 5 and b.ramp_direction == "up"  # the direction is the profile's low bits
        b.ramp_direction = "down"
        assert b.profile == 2


def test_a_tone_compares_hashes_pickles_and_copies_by_value(run_dir):
    with qd4107.open(sim=True) as b:
        t = b.tone(10_000_000, phase=90)
        same = b.tone(10_000_000, phase=90)
        other = b.tone(10_000_000, phase=90, profile=1)
    assert t == same and hash(t) == hash(same) and t is not same
    assert t != other and t != (t.word, t.frequency) and len({t, same, other}) == 2
    for copied in (pickle.loads(pickle.dumps(t)), copy.copy(t), copy.deepcopy(t)):
        assert copied == t and repr(copied) == repr(t)
        assert (copied.word, copied.frequency, copied.phase, copied.profile, copied.sysclk) == \
               (t.word, t.frequency, 90, None, SYSCLK)
    assert repr(t) == f"Tone(word={t.word}, frequency={t.frequency!r}, phase_word=4096, profile=None)"


def test_a_float_at_an_exact_half_counts_at_its_15_digits(run_dir):
    with qd4107.open(sim=True) as b:
        assert b.tone(0.029103830456733704).word == 0
        assert b.tone(HALF_WORD).word == 1


def test_the_frequency_plan_of_a_tone_is_the_tools(run_dir, ctl):
    with qd4107.open(sim=True) as b:
        t = b.tone("83.3")
    plan = t.plan(harmonics=7, band_hz=2_000_000)
    assert plan == qd4107.plan("83.3", SYSCLK, harmonics=7, band_hz="2 MHz")
    tool = json.loads(ctl("--json", "plan", "83.3", "--sys-clock", "250", "--harmonics", "7", "--band", "2").stdout)
    assert (plan["word"], plan["frequency"], plan["sysclk"]) == (tool["ftw"], t.frequency, SYSCLK)
    assert [(i["line"], i["zone"], i["frequency"]) for i in plan["images"]] == \
           [(i["line"], i["zone"], Fraction(i["frequency_mhz_exact"]) * 10**6) for i in tool["images"]]
    assert [i["level_db"] for i in plan["images"]] == pytest.approx([i["level_db"] for i in tool["images"]])
    assert [(h["order"], h["alias"], h["in_band"]) for h in plan["harmonics"]] == \
           [(h["order"], Fraction(h["alias_mhz_exact"]) * 10**6, h["in_band"]) for h in tool["harmonics"]]
    assert plan["closest"] == tool["closest"]["order"]


# ---- simulated boards, logging, numpy ----

def test_simulated_boards_of_a_count_and_reference_clock_as_the_tool_makes_them(run_dir, ctl):
    with qd4107.open(board=1, sim=True, boards=3, refclk=25e6, ext_clock=25e6) as b:
        assert [i["owner"] for i in qd4107.boards(sim=True)] == ["free", "this", "free"]
        b.set_clock(pll_bypass=0, pll_n=10)  # 25 MHz x 10: locked on a 25 MHz oscillator
        assert b.pll_locked and b.sysclk == SYSCLK
        listed = qd4107.sim_boards(5, refclk=250e6)  # 25 MHz x 10 no more
        assert [i["slot"] for i in listed] == [0, 1, 2, 3, 4] and listed[1]["owner"] == "this"
        assert not b.pll_locked
    assert len(json.loads(ctl("--json", "list").stdout)["boards"]) == 5


def test_claims_releases_and_transfer_failures_are_logged(run_dir, caplog):
    caplog.set_level(logging.INFO, logger="qd4107")
    with qd4107.open(sim=True) as b:
        identity = b.identity
        b._fail_nth_transfer(1)
        with pytest.raises(qd4107.TransferFailed):
            b.tone(1_000_000)
    assert [(r.name, r.levelname, r.getMessage()) for r in caplog.records] == [
        ("qd4107", "INFO", f"claimed board 0 (Ezssp-0) as instance {identity}"),
        ("qd4107", "WARNING", "a transfer to board 0 (Ezssp-0) failed while reading CFR2 (0x01)"),
        ("qd4107", "INFO", "released board 0 (Ezssp-0)"),
    ]


def test_what_the_tool_prints_as_a_notice_is_a_warning(run_dir, monkeypatch, tmp_path):
    monkeypatch.setenv("XDG_RUNTIME_DIR", os.path.join(run_dir, "missing"))
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    tool = subprocess.run([os.environ["QD4107CTL"], "--sim", "list"], env=child_env(run_dir) | {
        "XDG_RUNTIME_DIR": os.environ["XDG_RUNTIME_DIR"], "TMPDIR": str(tmp_path)}, capture_output=True, text=True)
    notice = re.search(r"qd4107ctl: (simulated boards: .*cannot be used.*)", tool.stderr).group(1)
    for call in (lambda: qd4107.boards(sim=True), lambda: qd4107.open(sim=True).close()):
        with pytest.warns(UserWarning) as caught:
            call()
        assert [str(w.message) for w in caught] == [notice]


def test_numpy_scalars_and_arrays(run_dir):
    np = pytest.importorskip("numpy")
    with qd4107.open(sim=True) as b:
        b.write(np.int64(3), np.uint32(5))
        assert b.read(np.int16(3)) == 5
        b.profile = np.int8(4)
        assert b.profile == 4 and b.tone(np.float64(1e6), phase=np.float32(90)).word == qd4107.ftw(1e6, SYSCLK)
        b.output = np.bool_(False)
        assert b.output is False
        with pytest.raises(qd4107.BadValue, match="register 3.0 is not"):
            b.read(np.float64(3))
    freqs = np.array([[1e6, 2e6], [3e6, 4e6]])
    words = qd4107.ftw(freqs, SYSCLK)
    assert words.shape == (2, 2) and words.tolist() == [[qd4107.ftw(f, SYSCLK) for f in row] for row in freqs.tolist()]
    exact = qd4107.frequency(words, SYSCLK)
    assert exact.tolist() == [[qd4107.frequency(w, SYSCLK) for w in row] for row in words.tolist()]
    assert qd4107.pow(np.array([0, 90, 180])).tolist() == [0, 4096, 8192]
    assert qd4107.phase(np.arange(3)).tolist() == [0, Fraction(45, 2048), Fraction(45, 1024)]
    with pytest.raises(qd4107.BadValue, match=r"300000000 Hz is out of range.*\(element 1 of the array\)"):
        qd4107.ftw(np.array([1e6, 3e8]), SYSCLK)
