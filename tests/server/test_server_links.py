"""qd4107d's links beside the raw socket, driven by clients written elsewhere: pyvisa-py opening TCPIP::127.0.0.1::INSTR
through the test's own rpcbind, the LXI tools' `lxi scpi` (VXI-11 is its default), the VXI-11 calls pyvisa-py has
no method for through its RPC client, and the HTTP responder read with urllib and checked with xmllint. Run in
namespaces of their own (in_private_netns.sh): this rpcbind and these ports are the test's alone."""

import os
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

import pytest
import pyvisa
from pyvisa_py.protocols import rpc, vxi11

from links_rig import Server, start_rpcbind

HERE = os.path.dirname(os.path.abspath(__file__))
LXI = "{http://www.lxistandard.org/InstrumentIdentification/1.0}"
VXI11_LINE = r"vxi-11 on "
HTTP_LINE = r"http on |http: "
DNS_SD_LINE = r"dns-sd: "


@pytest.fixture
def rpcbind():
    proc = start_rpcbind()
    yield proc
    proc.terminate()
    proc.wait(timeout=10)


@pytest.fixture
def server(rpcbind):
    srv = Server("--http-port", "0", wait_for=(VXI11_LINE, HTTP_LINE, DNS_SD_LINE))
    yield srv
    code, err = srv.stop()
    assert code == 0, err


@pytest.fixture
def rm():
    manager = pyvisa.ResourceManager("@py")
    yield manager
    manager.close()


def open_instr(rm, resource="TCPIP::127.0.0.1::INSTR", timeout=5000):
    return rm.open_resource(resource, read_termination="\n", write_termination="\n", timeout=timeout)


def registered_programs():
    return subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True, text=True).stdout


def test_instr_answers_as_the_raw_socket_does(server, rm):
    assert "registered with rpcbind: TCPIP::127.0.0.1::INSTR" in server.lines[0]
    assert "395183    1   tcp" in registered_programs()
    instr = open_instr(rm)
    inst0 = open_instr(rm, "TCPIP::127.0.0.1::inst0::INSTR")
    raw = rm.open_resource(f"TCPIP::127.0.0.1::{server.port}::SOCKET", read_termination="\n",
                           write_termination="\n", timeout=5000)
    for r in (instr, inst0, raw):
        r.write("*IDN?")
    answers = [r.read_raw() for r in (instr, inst0, raw)]
    assert answers[0] == answers[1] == answers[2] and answers[0].startswith(b"Veltrane,QD4107 Evaluation Board,")
    for step in range(100):
        hz = 1_000_000 + step * 997_331
        instr.write(f"FREQ {hz}")
        on_instr = instr.query("FREQ?")
        raw.write(f"FREQ {hz}")
        assert raw.query("FREQ?") == on_instr, hz
    # One command set, one error queue per link.
    instr.write("FREQ 1 VOLT")
    assert raw.query("SYST:ERR?") == '0,"No error"'
    assert inst0.query("SYST:ERR?") == '0,"No error"'
    assert instr.query("SYST:ERR?") == '-131,"Invalid suffix;VOLT"'
    for r in (instr, inst0, raw):
        r.close()


def test_read_timeout_device_clear_and_status_byte(server, rm):
    instr = open_instr(rm, timeout=700)
    start = time.monotonic()
    with pytest.raises(pyvisa.errors.VisaIOError) as error:
        instr.read()
    assert error.value.error_code == pyvisa.constants.StatusCode.error_timeout
    assert 0.6 < time.monotonic() - start < 3
    assert instr.query("SYST:ERR?") == '-420,"Query UNTERMINATED"'
    # Message available shows in the status byte; a device clear drops the unread answer, not the error queue.
    instr.write("*IDN?;FOO")
    assert instr.read_stb() & 0x10
    instr.clear()
    assert instr.read_stb() & 0x10 == 0
    with pytest.raises(pyvisa.errors.VisaIOError):
        instr.read()
    assert instr.query("SYST:ERR?;:SYST:ERR?") == '-113,"Undefined header";-420,"Query UNTERMINATED"'
    # A new message while an answer waits unread interrupts that answer (IEEE 488.2).
    instr.write("*IDN?")
    instr.write("FREQ?")
    assert instr.read() == "0"
    assert instr.query("SYST:ERR?") == '-410,"Query INTERRUPTED"'
    instr.close()


def test_lxi_scpi_over_vxi11(server):
    raw = subprocess.run(["lxi", "scpi", "--raw", "-a", "127.0.0.1", "-p", str(server.port), "*IDN?"],
                         capture_output=True, text=True, timeout=30)
    vxi = subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", "*IDN?"], capture_output=True, text=True, timeout=30)
    assert vxi.returncode == 0, vxi.stderr
    assert vxi.stdout == raw.stdout and vxi.stdout.startswith("Veltrane,")
    assert subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", "FREQ 100MHZ;FREQ?"], capture_output=True, text=True,
                          timeout=30).stdout.strip() == "99999999.976716935634613037109375"


class Core:
    """The core channel through pyvisa-py's RPC client, for the calls its VISA layer never makes."""

    def __init__(self):
        self.client = vxi11.CoreClient("127.0.0.1")

    def link(self, name="inst0", lock=0, lock_timeout=0):
        return self.client.create_link(7, lock, lock_timeout, name)

    def write(self, lid, text, flags=0x08, lock_timeout=0):
        # The client's socket gives up after the I/O time-out: it must outlast a wait for the lock.
        return self.client.device_write(lid, lock_timeout + 3000, lock_timeout, flags, text.encode())

    def read(self, lid, io_timeout=1000):
        return self.client.device_read(lid, 1024, io_timeout, 0, 0, 0)

    def close(self):
        self.client.close()


def test_links_errors_locks_and_abort(server):
    a, b = Core(), Core()
    error, lid, abort_port, max_recv = a.link()
    assert error == 0 and max_recv >= 1024
    # The standard's errors: no such device, no such link, no lock held.
    assert a.link("inst9")[0] == vxi11.ErrorCodes.device_not_accessible
    assert a.client.destroy_link(lid + 1000) == vxi11.ErrorCodes.invalid_link_identifier
    assert a.client.device_unlock(lid) == vxi11.ErrorCodes.no_lock_held_by_this_link
    other = b.link()[1]
    # Another connection's link is not this connection's to use.
    assert a.write(other, "*IDN?\n")[0] == vxi11.ErrorCodes.invalid_link_identifier
    # A lock holds other links off: at once without the wait flag, after the lock time-out with it.
    assert a.client.device_lock(lid, 0, 0) == 0
    assert b.write(other, "*IDN?\n")[0] == vxi11.ErrorCodes.device_locked_by_another_link
    start = time.monotonic()
    assert b.write(other, "*IDN?\n", flags=0x09, lock_timeout=400)[0] == vxi11.ErrorCodes.device_locked_by_another_link
    assert 0.3 < time.monotonic() - start < 3
    # One waiting for the lock gets it once it is released.
    waited = {}
    waiter = threading.Thread(target=lambda: waited.update(r=b.write(other, "*OPC?\n", flags=0x09,
                                                                     lock_timeout=5000)))
    waiter.start()
    time.sleep(0.3)
    assert a.client.device_unlock(lid) == 0
    waiter.join(timeout=10)
    assert waited["r"] == (0, 6)
    assert b.read(other)[2] == b"1\n"
    # The abort channel ends a read that waits.
    aborter = rpc.RawTCPClient("127.0.0.1", vxi11.DEVICE_ASYNC_PROG, vxi11.DEVICE_ASYNC_VERS, abort_port)
    aborter.packer, aborter.unpacker = vxi11.Vxi11Packer(), vxi11.Vxi11Unpacker("")
    result = {}
    reader = threading.Thread(target=lambda: result.update(r=a.read(lid, io_timeout=20000)))
    start = time.monotonic()
    reader.start()
    # An abort ends only a call that waits: sent until the read has begun waiting and ended.
    while reader.is_alive() and time.monotonic() - start < 5:
        time.sleep(0.2)
        assert aborter.make_call(vxi11.DEVICE_ABORT, lid, aborter.packer.pack_device_link,
                                 aborter.unpacker.unpack_device_error) == 0
    reader.join(timeout=10)
    assert result["r"][0] == vxi11.ErrorCodes.abort and time.monotonic() - start < 5
    assert a.client.destroy_link(lid) == 0
    assert b.client.destroy_link(other) == 0
    aborter.close()
    a.close()
    b.close()


def test_link_limit(server):
    clients = [Core() for _ in range(4)]
    lids = [c.link() for c in clients for _ in range(8)]
    assert all(error == 0 for error, *_ in lids)
    assert clients[0].link()[0] == vxi11.ErrorCodes.out_of_resources
    # Links go with their connection.
    clients[1].close()
    assert clients[0].link()[0] == 0
    for c in (clients[0], clients[2], clients[3]):
        c.close()


def get(port, path, method="GET"):
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", method=method)
    with urllib.request.urlopen(request, timeout=10) as reply:
        return reply.status, reply.headers.get("Content-Type"), reply.read().decode()


def test_identification_and_status_page(server, rm):
    port = server.http_port()
    status, kind, xml = get(port, "/lxi/identification")
    assert status == 200 and kind.startswith("text/xml")
    with tempfile.NamedTemporaryFile("w", suffix=".xml") as f:
        f.write(xml)
        f.flush()
        check = subprocess.run(["xmllint", "--noout", "--schema", os.path.join(HERE, "lxi-identification.xsd"),
                                f.name], capture_output=True, text=True)
    assert check.returncode == 0, check.stderr + xml
    root = ET.fromstring(xml)
    fields = [root.findtext(LXI + tag) for tag in ("Manufacturer", "Model", "SerialNumber", "FirmwareRevision")]
    instr = open_instr(rm)
    assert ",".join(fields) == instr.query("*IDN?")
    resources = [e.text for e in root.iter(LXI + "InstrumentAddressString")]
    assert resources == ["TCPIP::127.0.0.1::inst0::INSTR", f"TCPIP::127.0.0.1::{server.port}::SOCKET"]
    assert root.findtext(LXI + "IdentificationURL") == f"http://127.0.0.1:{port}/lxi/identification"
    # The status page shows what the other links set, and nothing over HTTP changes the board.
    instr.write("FREQ 12.5 MHZ;:PROF:SEL 5")
    status, kind, page = get(port, "/")
    assert status == 200 and kind.startswith("text/html")
    assert "12500000.0116415321826934814453125" in page and "<td>5</td>" in page
    for method in ("POST", "PUT", "DELETE"):
        with pytest.raises(urllib.error.HTTPError) as refused:
            get(port, "/", method)
        assert refused.value.code == 405
    assert instr.query("FREQ?;:PROF:SEL?") == "12500000.0116415321826934814453125;5"
    instr.close()


def record(payload):
    return struct.pack(">I", 0x80000000 | len(payload)) + payload


def test_bad_input_on_any_link_never_stops_the_server_or_another_client(server, rm):
    instr = open_instr(rm)
    instr.write("FREQ 7 MHZ")
    before = instr.query("FREQ?")
    core, abort = server.vxi11_ports()
    http = server.http_port()
    garbage = [
        (core, bytes(range(256)) * 8),                              # no record marks at all
        (core, struct.pack(">I", 0x7FFFFFFF) + b"x" * 100),         # a fragment of 2 GiB announced
        (core, record(b"\x00" * 3)),                                 # a record too short for a call
        (core, record(struct.pack(">10I", 1, 0, 2, 0x0607AF, 1, 11, 0, 0, 0, 0) + b"\xff" * 40)),  # bad arguments
        (core, record(struct.pack(">3I", 9, 0, 3))),                 # RPC version 3
        (core, record(struct.pack(">10I", 5, 0, 2, 100000, 2, 3, 0, 0, 0, 0))),  # another program
        (core, record(b"half a call")[:-4]),                         # cut short, then gone
        (abort, bytes(range(256))),
        (http, b"GET /" + b"A" * 70000 + b" HTTP/1.1\r\n\r\n"),
        (http, b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + bytes(200)),  # a TLS hello
    ]
    replies = []
    for port, data in garbage:
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(data)
            s.shutdown(socket.SHUT_WR)
            s.settimeout(5)
            try:
                replies.append(s.recv(4096))
            except (socket.timeout, ConnectionResetError):
                replies.append(b"")
    # Calls that could be read are answered with the RPC errors: GARBAGE_ARGS, RPC_MISMATCH, PROG_UNAVAIL.
    assert struct.unpack(">6I", replies[3][4:28]) == (1, 1, 0, 0, 0, 4)
    assert struct.unpack(">6I", replies[4][4:28]) == (9, 1, 1, 0, 2, 2)
    assert struct.unpack(">6I", replies[5][4:28]) == (5, 1, 0, 0, 0, 1)
    for _ in range(300):
        socket.create_connection(("127.0.0.1", core), timeout=10).close()
    assert server.alive()
    assert instr.query("FREQ?") == before
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
        s.sendall(b"*IDN?\n")
        assert s.recv(4096).startswith(b"Veltrane,")
    assert get(http, "/lxi/identification")[0] == 200
    instr.close()


def test_every_link_on_loopback_by_default_and_each_can_be_turned_off(rpcbind):
    srv = Server("--http-port", "0", wait_for=(VXI11_LINE, HTTP_LINE))
    try:
        core, abort = srv.vxi11_ports()
        ports = {srv.port, core, abort, srv.http_port()}
        listening = {}
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            with open(table) as f:
                for row in f.readlines()[1:]:
                    local, state = row.split()[1], row.split()[3]
                    if state == "0A":
                        listening[int(local.split(":")[1], 16)] = local.split(":")[0]
        assert {listening[p] for p in ports} == {"0100007F"}
    finally:
        assert srv.stop()[0] == 0
    # Unregistered when it ends.
    assert "395183" not in registered_programs()

    off = Server("--no-raw", "--no-vxi11", "--no-http", "--no-dns-sd")
    try:
        time.sleep(0.5)
        assert "no raw socket" in off.output() and "vxi-11" not in off.output() and "http" not in off.output()
        assert "395183" not in registered_programs()
    finally:
        assert off.stop()[0] == 0


def test_without_rpcbind_or_avahi_the_server_says_so_and_serves_on():
    srv = Server("--http-port", "0", listen="0.0.0.0:0", wait_for=(VXI11_LINE, HTTP_LINE, DNS_SD_LINE))
    try:
        assert "not registered with rpcbind (no rpcbind answers on this machine)" in srv.lines[0]
        assert "the Avahi daemon is not running" in srv.lines[2] or "no connection to the Avahi daemon" in srv.lines[2]
        with socket.create_connection(("127.0.0.1", srv.port), timeout=10) as s:
            s.sendall(b"*OPC?\n")
            assert s.recv(16) == b"1\n"
        # Without the registration the identification names only the raw socket.
        root = ET.fromstring(get(srv.http_port(), "/lxi/identification")[2])
        assert [e.text for e in root.iter(LXI + "InstrumentAddressString")] == \
            [f"TCPIP::127.0.0.1::{srv.port}::SOCKET"]
    finally:
        assert srv.stop()[0] == 0


def test_a_port_asked_for_must_be_had(rpcbind):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        for option in ("--vxi11-port", "--http-port"):
            srv = Server(option, str(port), wait_for=())
            assert srv.proc.wait(timeout=30) == 1
            err = srv.stop()[1]
            assert f":{port}" in err and "in use" in err, err
