"""A bench user finding qd4107d on the network with Debian's clients: two hosts of the test's own joined by a veth pair
(addresses in the benchmarking range 198.18.0.0/15, nobody's network), the server with its rpcbind and an Avahi
daemon on one, the clients and their Avahi daemon on the other, each daemon on a D-Bus bus of its own. Nothing is
sent from the machine's own namespaces; the hosts go when the test ends (their PID namespaces take every process
with them)."""

import json
import re
import subprocess

import pytest

from links_rig import Host, Server, start_rpcbind, wait_until

SERVER_IP = "198.18.7.1"
CLIENT_IP = "198.18.7.2"
RAW_PORT = 5025

BUS_CONF = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

AVAHI_CONF = """[server]
host-name={name}
use-ipv4=yes
use-ipv6=no
allow-interfaces={interface}
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
"""


def start_avahi(host, folder, name, interface):
    """A D-Bus system bus of the host's own (in its private /run) and an Avahi daemon on it, run as the test runs."""
    bus, conf = folder / f"bus-{name}.conf", folder / f"avahi-{name}.conf"
    bus.write_text(BUS_CONF)
    conf.write_text(AVAHI_CONF.format(name=name, interface=interface))
    host.run("mkdir", "-p", "/run/dbus", check=True)
    host.popen("dbus-daemon", f"--config-file={bus}", "--nofork", "--nopidfile")
    wait_until(lambda: host.run("test", "-S", "/run/dbus/system_bus_socket").returncode == 0, what="D-Bus")
    host.popen("avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits", "-f", str(conf),
               stderr=subprocess.DEVNULL)
    wait_until(lambda: host.run("avahi-daemon", "-c").returncode == 0, what=f"avahi-daemon on {name}")


@pytest.fixture(scope="module")
def bench(tmp_path_factory):
    folder = tmp_path_factory.mktemp("bench")
    hosts = []
    try:
        server_host, client_host = Host("server"), Host("client")
        hosts += [server_host, client_host]
        server_host.ip("link", "add", "qd-srv", "type", "veth", "peer", "name", "qd-cli", "netns", str(client_host.pid))
        for host, interface, ip in ((server_host, "qd-srv", SERVER_IP), (client_host, "qd-cli", CLIENT_IP)):
            # With its broadcast address: a VXI-11 search broadcasts to it.
            host.ip("addr", "add", f"{ip}/24", "brd", "+", "dev", interface)
            host.ip("link", "set", interface, "up")
        start_rpcbind(server_host.prefix())
        start_avahi(server_host, folder, "qd-server", "qd-srv")
        start_avahi(client_host, folder, "qd-client", "qd-cli")
        server = Server(listen=f"{SERVER_IP}:{RAW_PORT}", prefix=server_host.prefix(),
                        wait_for=(r"vxi-11 on .*registered with rpcbind", r"http on ", r"dns-sd: announced"))
        yield server, client_host
    finally:
        for host in hosts:
            host.close()


def idn(client_host):
    r = client_host.run("lxi", "scpi", "--raw", "-a", SERVER_IP, "*IDN?")
    assert r.returncode == 0, r.stderr
    return r.stdout.strip()


def test_a_vxi11_broadcast_finds_the_server_with_its_identity(bench):
    server, client_host = bench
    found = client_host.run("lxi", "discover", "-t", "2")
    assert f'Found "{idn(client_host)}" on address {SERVER_IP}' in found.stdout, found.stdout + found.stderr
    # The same instrument opens by its standard resource name from the other host.
    script = ("import pyvisa; r = pyvisa.ResourceManager('@py').open_resource("
              f"'TCPIP::{SERVER_IP}::INSTR', read_termination='\\n', write_termination='\\n'); print(r.query('*IDN?'))")
    opened = client_host.run("/usr/bin/python3", "-c", script)
    assert opened.stdout.strip() == idn(client_host), opened.stderr


def test_avahi_shows_the_four_services_on_their_ports(bench):
    server, client_host = bench
    http = server.http_port()
    expected = {"_scpi-raw._tcp": RAW_PORT, "_vxi-11._tcp": 111, "_lxi._tcp": http, "_http._tcp": http}
    manufacturer, model, serial, firmware = idn(client_host).split(",")
    seen, outputs = {}, {}

    def browse():
        for t in expected:
            out = outputs[t] = client_host.run("avahi-browse", "-rtpk", t).stdout
            for line in out.splitlines():
                f = line.split(";")
                if f[0] == "=" and f[7] == SERVER_IP:
                    seen[f[4]] = (f[3], int(f[8]), f[9])
        return len(seen) == len(expected)

    try:
        wait_until(browse, seconds=30, what="the four services")
    except AssertionError:
        raise AssertionError(f"{seen}\n{outputs}\n{server.output()}")
    for t, port in expected.items():
        name, seen_port, txt = seen[t]
        assert seen_port == port, t
        assert "QD4107 Evaluation Board slot 0" in name.replace("\\032", " "), name
        for record in ("txtvers=1", f"Manufacturer={manufacturer}", f"Model={model}", f"SerialNumber={serial}",
                       f"FirmwareVersion={firmware}"):
            assert f'"{record}"' in txt, (t, txt)
    assert '"path=/"' in seen["_http._tcp"][2]
    listed = client_host.run("lxi", "discover", "-m", "-t", "3").stdout
    for service, port in (("scpi-raw", RAW_PORT), ("vxi-11", 111), ("lxi", http)):
        assert f"{service} service on port {port}" in listed, listed


def test_the_identification_names_the_address_the_client_used(bench):
    server, client_host = bench
    script = ("import urllib.request, sys; "
              f"sys.stdout.write(urllib.request.urlopen('http://{SERVER_IP}:{server.http_port()}/lxi/identification',"
              " timeout=10).read().decode())")
    xml = client_host.run("/usr/bin/python3", "-c", script).stdout
    assert f"<InstrumentAddressString>TCPIP::{SERVER_IP}::inst0::INSTR</InstrumentAddressString>" in xml, xml
    assert f"<InstrumentAddressString>TCPIP::{SERVER_IP}::{RAW_PORT}::SOCKET</InstrumentAddressString>" in xml
    assert f"<IPAddress>{SERVER_IP}</IPAddress>" in xml and "InterfaceName=\"qd-srv\"" in xml
    assert "<SubnetMask>255.255.255.0</SubnetMask>" in xml
    assert re.search(r"<MACAddress>([0-9A-F]{2}-){5}[0-9A-F]{2}</MACAddress>", xml) and "00-00-00-00-00-00" not in xml
