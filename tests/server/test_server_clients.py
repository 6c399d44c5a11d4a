"""qd4107d on a shared simulated board, driven by clients written elsewhere: pyvisa with its pure-Python backend
(TCPIP::127.0.0.1::<port>::SOCKET) and the LXI tools (`lxi scpi --raw`), and by plain sockets for what those never
send (over-long lines, binary bytes, half lines, floods of connections)."""

import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import time

import pyvisa
import pytest

SERVER = os.environ["QD4107D"]
CTL = os.environ["QD4107CTL"]


class Server:
    """One qd4107d on a private run-time folder (its own simulated boards), on a free loopback port."""

    def __init__(self, *extra):
        self.folder = tempfile.TemporaryDirectory(prefix="qd4107d-test-")
        self.run = os.path.join(self.folder.name, "run")
        self.setups = os.path.join(self.folder.name, "setups")
        self.states = os.path.join(self.folder.name, "states")
        os.makedirs(self.run, mode=0o700)
        os.makedirs(self.setups)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.run, XDG_CONFIG_HOME=self.folder.name, HOME=self.folder.name)
        self.proc = subprocess.Popen(
            # The other links stay off or on free ports here: this test runs in the machine's own namespace, where its
            # rpcbind and port 80 are not the test's (test_server_links.py tests them in namespaces of its own).
            [SERVER, "--sim", "--listen", "127.0.0.1:0", "--setup-dir", self.setups, "--state-dir", self.states,
             "--no-vxi11", "--http-port", "0", *extra],
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        match = re.search(r"listening on 127\.0\.0\.1:(\d+) for board (\d+) .*instance (\d+)", line)
        assert match, line + self.proc.stderr.read()
        self.port = int(match.group(1))
        self.instance = int(match.group(3))

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        code = self.proc.wait(timeout=30)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return code

    def ctl(self, *args):
        return subprocess.run([CTL, "--sim", *args], env=self.env, capture_output=True, text=True, timeout=60)

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        return s


def ask(s, text):
    """Sends one line and reads one answer line."""
    s.sendall(text.encode() + b"\n")
    data = b""
    while not data.endswith(b"\n"):
        chunk = s.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data.decode().rstrip("\n")


@pytest.fixture
def server():
    srv = Server()
    yield srv
    assert srv.stop() == 0


@pytest.fixture
def visa(server):
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(f"TCPIP::127.0.0.1::{server.port}::SOCKET", read_termination="\n",
                            write_termination="\n", timeout=5000)
    yield inst
    inst.close()
    rm.close()


def lxi(server, command):
    r = subprocess.run(["lxi", "scpi", "--raw", "-a", "127.0.0.1", "-p", str(server.port), "-t", "5", command],
                       capture_output=True, text=True, timeout=30)
    assert r.returncode == 0, r.stderr
    return r.stdout.strip()


def test_identity_frequency_and_errors_through_pyvisa(visa):
    maker, model, serial, versions = visa.query("*IDN?").split(",")
    assert (maker, model) == ("Veltrane", "QD4107 Evaluation Board")
    assert serial == "SLOT0-Ezssp-0 (simulated)" and versions.startswith("FW1.0-SW")
    visa.write("FREQ 100 MHZ")
    # The exact frequency of word 1717986918 at 250 MHz.
    assert visa.query("FREQ?") == "99999999.976716935634613037109375"
    assert visa.query("REG3?") == "#H66666666"
    assert visa.query("*OPC?") == "1"
    # After a header the path stays in its subsystem: PHAS here would be SOUR:FREQ:PHAS.
    visa.write(":SOURce:FREQuency:CW 12.5e6;:PHAS 90")
    assert visa.query("freq?;phas?") == "12500000.0116415321826934814453125;90"
    visa.write("FOO:BAR 1")
    assert visa.query("SYST:ERR:COUN?") == "1"
    assert visa.query("*ESR?") == "32"
    assert visa.query("SYSTem:ERRor?") == '-113,"Undefined header"'
    assert visa.query("SYST:ERR:NEXT?") == '0,"No error"'
    visa.write("FREQ 300 MHZ;FREQ 1 VOLT;PROF9:FREQ 1")
    assert visa.query("SYST:ERR?").startswith("-222,")
    assert visa.query("SYST:ERR?") == '-131,"Invalid suffix;VOLT"'
    assert visa.query("SYST:ERR?").startswith("-114,")
    assert visa.query("FREQ?") == "12500000.0116415321826934814453125"


def test_lxi_raw_socket(server):
    assert lxi(server, "*IDN?").startswith("Veltrane,QD4107 Evaluation Board,SLOT0-")
    assert lxi(server, "FREQ 100MHZ;FREQ?") == "99999999.976716935634613037109375"
    # Each connection has its own queue: the error is read in the message that made it.
    assert lxi(server, "BOGUS;SYST:ERR?") == '-113,"Undefined header"'
    assert lxi(server, "SYST:ERR?") == '0,"No error"'


def test_a_frequency_sweep_reads_back_exactly(visa):
    visa.write("FREQ:STAR 10 MHZ;STOP 20 MHZ;STEP 1 KHZ;:SWE:DWEL 4 US;:FREQ:MODE SWE;:SWE:DIR BID")
    assert visa.query("SYST:ERR?") == '0,"No error"'
    assert visa.query("FREQ:STAR?;STOP?;STEP?") == \
        "10000000.00931322574615478515625;20000000.0186264514923095703125;1000.00761449337005615234375"
    assert visa.query("SWE:DWEL?;DIR?;:FREQ:MODE?;:PHAS:MODE?") == "0.000004;BID;SWE;FIX"
    assert visa.query("PROF:SEL?") == "3"
    assert visa.query("REG6?") == "#H147AE1480A3D70A4"
    visa.write("FREQ:MODE CW")
    assert visa.query("FREQ:MODE?") == "CW"


def test_profiles_output_dac_clock_and_registers(visa):
    visa.write("PROF3:FREQ 50 MHZ;PHAS 180 DEG;:PROF:SEL 3;:OUTP OFF")
    assert visa.query("PROF3:FREQ?;PHAS?;:PROF:SEL?;:OUTP?") == "49999999.9883584678173065185546875;180;3;0"
    visa.write("OUTP ON;:DAC:CURR 2 MA")
    assert visa.query("OUTP:STAT?") == "1"
    # The nearest of the DAC's 1024 steps of 0.0206 V / 4620 ohms.
    assert abs(float(visa.query("DAC:CURR?")) - 0.002) < 2.3e-6
    visa.write("DAC:CURR 10 MA")
    assert visa.query("SYST:ERR?").startswith("-222,")
    assert visa.query("ROSC:PLL:LOCK?") in ("0", "1")
    assert visa.query("ROSC:EXT:FREQ?;:ROSC:SYST:FREQ?") == "250000000;250000000"
    visa.write("REG:NAME FTW,#H12345678")
    assert visa.query("REG:NAMED? ftw;:REG3?") == "#H12345678;#H12345678"
    visa.write("REG3 #H1FFFFFFFF;REG40 1")
    assert visa.query("SYST:ERR?").startswith("-222,")
    assert visa.query("SYST:ERR?").startswith("-114,")
    assert visa.query("*TST?") == "0"
    visa.write("*RST")
    assert visa.query("REG3?") == "#H00000000"


def test_status_registers(visa):
    visa.write("*ESE 60;*SRE 32")
    # The answers before it in the same message wait in the output queue: message available.
    assert visa.query("*ESE?;*SRE?;*STB?") == "60;32;16"
    visa.write("FREQ")
    assert visa.query("*STB?") == str(4 + 32 + 64)
    visa.write("*CLS")
    assert visa.query("*STB?;SYST:ERR:COUN?") == "0;0"
    visa.write("*OPC")
    assert visa.query("*ESR?;*ESR?") == "1;0"


def test_setup_files_stay_in_their_folder(visa, server):
    assert visa.query('FREQ 42 MHZ;:MMEM:STOR:STAT "bench.stp";*OPC?') == "1"
    assert os.path.isfile(os.path.join(server.setups, "bench.stp"))
    visa.write('FREQ 1 MHZ;:MMEM:LOAD:STAT "bench.stp"')
    assert visa.query("SYST:ERR?;:FREQ?") == '0,"No error";42000000.015832483768463134765625'
    os.symlink("/etc/passwd", os.path.join(server.setups, "out.stp"))
    for name, code in (("../bench.stp", -257), ("/etc/passwd", -257), ("out.stp", -257), ("missing.stp", -256)):
        visa.write(f'MMEM:LOAD:STAT "{name}"')
        assert visa.query("SYST:ERR?").startswith(f"{code},"), name


def test_bad_input_never_stops_the_server(server):
    with server.connect() as s:
        s.sendall(b"X" * (70 * 1024) + b"\n")
        assert ask(s, "SYST:ERR?").startswith("-363,")
        s.sendall(bytes(range(256)) + b"\n")
        assert ask(s, "SYST:ERR?").startswith("-101,")
    # A half line at disconnect is dropped, never carried out.
    with server.connect() as s:
        s.sendall(b"FREQ 1 MHZ")
    for _ in range(2000):
        c = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        c.close()
    with server.connect() as s:
        assert ask(s, "FREQ?") == "0"
        assert ask(s, "*IDN?").startswith("Veltrane,")


def test_idle_clients_time_out():
    srv = Server("--idle-timeout", "1")
    try:
        with srv.connect() as s:
            assert ask(s, "*OPC?") == "1"
            start = time.monotonic()
            assert s.recv(10) == b""
            assert 0.5 < time.monotonic() - start < 5
    finally:
        assert srv.stop() == 0


def test_loopback_only_by_default_and_the_board_released_on_sigterm(server):
    listening = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for row in f.readlines()[1:]:
                local, state = row.split()[1], row.split()[3]
                if state == "0A" and int(local.split(":")[1], 16) == server.port:
                    listening.append(local.split(":")[0])
    assert listening == ["0100007F"]
    board = json.loads(server.ctl("--json", "list").stdout)["boards"][0]
    assert (board["owner"], board["owner_id"], board["owner_name"]) == ("other", server.instance, "qd4107d"), board
    listed = server.ctl("list").stdout
    assert f"instance {server.instance} (qd4107d)" in listed, listed
    assert server.stop(signal.SIGTERM) == 0
    after = server.ctl("--json", "list")
    assert '"owner": "free"' in after.stdout, after.stdout


MAX_HZ = "249999999.9417923390865325927734375"  # the largest tuning word at 250 MHz
NO_ERROR = 0

# What bench scripts rely on of IEEE 488.2 and SCPI-99, in the order it runs on one fresh server: the line sent, the
# answer expected (None: the line asks nothing; a pattern where the answer names the build), the error then queued.
CONFORMANCE = [
    ("*IDN?", re.compile(r"Veltrane,QD4107 Evaluation Board,SLOT0-Ezssp-0 \(simulated\),FW1\.0-SW.+"), NO_ERROR),
    ("FREQ MAX;FREQ?", MAX_HZ, NO_ERROR),
    ("FREQ? MAX;FREQ? MIN;FREQ? DEF", f"{MAX_HZ};0;0", NO_ERROR),
    ("FREQ:STAR MAX;STAR?;STOP MAX;STOP?;STEP MAX;STEP?", ";".join([MAX_HZ] * 3), NO_ERROR),
    ("PROF3:FREQ MAX;FREQ?", MAX_HZ, NO_ERROR),
    ("PHAS? MAX;PHAS? MIN", "359.97802734375;0", NO_ERROR),
    ("FREQ 249999999.99999", None, -222),  # its nearest word is 2^32
    ("FREQ 250000000", None, -222),
    ("FREQ 1e400", None, -123),
    ("FREQ abc", None, -141),
    ('FREQ "abc"', None, -104),
    ("FREQ 1 MHZ;FREQ?", "999999.9892897903919219970703125", NO_ERROR),
    ("PHAS -90;PHAS?", "270", NO_ERROR),
    ("PHAS 360;PHAS?", "0", NO_ERROR),
    ("PHAS 359.99;PHAS?", "0", NO_ERROR),
    ("OUTP 2;OUTP?", "1", NO_ERROR),
    ("OUTP 0.4;OUTP?", "0", NO_ERROR),
    ("OUTP 0.6;OUTP?", "1", NO_ERROR),
    ("OUTP MAYBE", None, -141),
    ("OUTP OFF;*RST;OUTP?", "0", NO_ERROR),
    ("OUTP ON;*RST;OUTP?", "0", NO_ERROR),
    ("SOUR1:FREQ 1 MHZ;:SOURCE1:FREQ?", "999999.9892897903919219970703125", NO_ERROR),
    ("OUTP1:STAT?", "0", NO_ERROR),
    ("SOUR2:FREQ 1", None, -113),
    ("SYST:VERS?", "1999.0", NO_ERROR),
    ("STAT:OPER?;:STAT:OPER:COND?;:STAT:QUES?;:STAT:QUES:COND?", "0;0;0;0", NO_ERROR),
    ("STAT:OPER:ENAB 8;ENAB?;:STAT:PRES;:STAT:OPER:ENAB?", "8;0", NO_ERROR),
    # The PLL in use and not locked: questionable, latched, summarised in the status byte (16: the answers before).
    ("ROSC:PLL ON;:STAT:QUES:ENAB 32;:STAT:QUES:COND?;*STB?;:STAT:QUES?;*STB?", "32;28;32;20", 102),
    ("ROSC:PLL OFF;:STAT:QUES:COND?;:STAT:QUES:ENAB 0", "0", NO_ERROR),
    ("FREQ?;*STB?", "999999.9892897903919219970703125;16", NO_ERROR),  # message available
    ("*STB?", "0", NO_ERROR),
    ("FREQ:MODE SWE;:FREQ:STAR 10 MHZ;STOP 1 MHZ;STEP 0", None, -221),  # a sweep that cannot run
    ("FREQ:MODE CW;:FREQ:CENT 15 MHZ;SPAN 10 MHZ;STAR?;STOP?",
     "10000000.00931322574615478515625;20000000.0186264514923095703125", NO_ERROR),
    ("SWE:POIN 11;POIN?;:FREQ:STEP?", "11;1000000.047497451305389404296875", NO_ERROR),
    ("SWE:DWEL 1 US;TIME?;TIME 1 MS;DWEL?", "0.00001;0.0001", NO_ERROR),
    ("FREQ:STOP 25 MHZ;:SWE:POIN?;TIME?", "11;0.001", NO_ERROR),  # the points and the time stay
    ("SWE:SPAC LIN;SPAC?", "LIN", NO_ERROR),
    ("LIST:FREQ 1,2,3,4,5,6,7,8,9", None, -223),
    ("*TRG", None, -211),
    ("INIT", None, -221),  # nothing to run in CW
    ("*OPT?", "0", NO_ERROR),
    ("*SAV 3;*RCL 3", None, NO_ERROR),
    ("*RCL 9", None, -256),
    ("MMEM:CAT?", re.compile(r"0,\d+"), NO_ERROR),
]


class SocketLines:
    """A raw socket as the table's transport."""

    def __init__(self, server):
        self.sock = server.connect()
        self.file = self.sock.makefile("r")

    def write(self, line):
        self.sock.sendall(line.encode() + b"\n")

    def read(self):
        return self.file.readline().rstrip("\n")

    def close(self):
        self.file.close()
        self.sock.close()


class VisaLines:
    """pyvisa with its pure-Python backend as the table's transport."""

    def __init__(self, server):
        self.rm = pyvisa.ResourceManager("@py")
        self.inst = self.rm.open_resource(f"TCPIP::127.0.0.1::{server.port}::SOCKET", read_termination="\n",
                                          write_termination="\n", timeout=5000)

    def write(self, line):
        self.inst.write(line)

    def read(self):
        return self.inst.read()

    def close(self):
        self.inst.close()
        self.rm.close()


@pytest.mark.parametrize("transport", [SocketLines, VisaLines], ids=["socket", "pyvisa"])
def test_conformance_table(server, transport):
    client = transport(server)
    try:
        for line, answer, error in CONFORMANCE:
            client.write(line)
            if answer is not None:
                got = client.read()
                ok = answer.fullmatch(got) if isinstance(answer, re.Pattern) else got == answer
                assert ok, f"{line!r} answered {got!r}"
            client.write("SYST:ERR?;*CLS")
            queued = client.read()
            assert int(queued.split(",")[0]) == error, f"{line!r} left {queued!r}"
    finally:
        client.close()


def test_an_answer_not_taken_when_the_next_message_comes_is_interrupted(server):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)  # far less than the first answer
        s.connect(("127.0.0.1", server.port))
        s.settimeout(60)
        big = ";".join(["*IDN?"] * 10000)  # a 60 KB message, a 700 KB answer: more than the sockets hold
        s.sendall(f"{big}\n*IDN?\nSYST:ERR?\n".encode())
        data = b""
        while data.count(b"\n") < 2:
            chunk = s.recv(1 << 20)
            assert chunk, "closed"
            data += chunk
        s.settimeout(0.5)
        with pytest.raises(TimeoutError):
            data += s.recv(1 << 20)
    first, second, rest = data.split(b"\n")
    # The answer being sent went out whole; the one not begun when the next message came was dropped, and said so.
    assert first.startswith(b"Veltrane,") and first.count(b";") == 9999 and rest == b""
    assert second.startswith(b'-410,"Query INTERRUPTED'), second


def test_a_query_without_its_newline_is_told_not_carried_out(server):
    with server.connect() as s:
        s.sendall(b"FREQ 5 MHZ;FREQ?")
        s.shutdown(socket.SHUT_WR)
        data = b""
        while chunk := s.recv(4096):
            data += chunk
    assert data.startswith(b'-420,"Query UNTERMINATED;'), data
    with server.connect() as s:
        assert ask(s, "FREQ?") == "0"


def test_the_33rd_client_hears_why_it_is_closed(server):
    clients = [server.connect() for _ in range(32)]
    try:
        for c in clients:
            assert ask(c, "*OPC?") == "1"
        rm = pyvisa.ResourceManager("@py")
        refused = rm.open_resource(f"TCPIP::127.0.0.1::{server.port}::SOCKET", read_termination="\n",
                                   write_termination="\n", timeout=5000)
        assert refused.query("*IDN?") == '104,"Too many clients;32 clients are connected: try again later"'
        refused.close()
        rm.close()
    finally:
        for c in clients:
            c.close()


def test_help_lists_the_command_tree_as_a_block(visa, server):
    block = visa.query_binary_values("SYST:HELP:HEAD?", datatype="B", container=bytes).decode()
    headers = block.splitlines()
    for header in ("*IDN/qonly/", "*TRG/nquery/", "[:SOURce[1]]:FREQuency[:CW]", "[:SOURce[1]]:FREQuency:CENTer",
                   "[:SOURce[1]]:SWEep:POINts", "[:SOURce[1]]:LIST:FREQuency", ":TRIGger[:SEQuence]:SOURce",
                   ":STATus:QUEStionable:CONDition/qonly/", ":STATus:PRESet/nquery/", ":SYSTem:HELP:HEADers/qonly/"):
        assert header in headers, header
    with server.connect() as s:
        s.sendall(b"SYST:HELP:HEAD?\n")
        data = b""
        while not data.endswith(b"\n") or len(data) < 3 + len(block):
            data += s.recv(65536)
    digits = int(data[1:2])
    assert data[:2 + digits] == f"#{digits}{len(block)}".encode() and data[2 + digits:-1].decode() == block
