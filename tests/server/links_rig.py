"""What the tests of the server's links share: a qd4107d on its own simulated board, the lines it writes on its links,
and hosts of their own for the discovery tests (network, mount and PID namespaces made by the test, joined with
nsenter, emptied by the kernel when their first process ends)."""

import os
import re
import signal
import subprocess
import tempfile
import time

SERVER = os.environ["QD4107D"]


class Server:
    """One qd4107d on a private run-time folder (its own simulated boards); `prefix` runs it elsewhere (nsenter)."""

    def __init__(self, *extra, listen="127.0.0.1:0", prefix=(), wait_for=()):
        self.folder = tempfile.TemporaryDirectory(prefix="qd4107d-links-")
        run = os.path.join(self.folder.name, "run")
        os.makedirs(run, mode=0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=run, XDG_CONFIG_HOME=self.folder.name, HOME=self.folder.name)
        self.log = open(os.path.join(self.folder.name, "out.txt"), "w+")
        self.proc = subprocess.Popen([*prefix, SERVER, "--sim", "--listen", listen, *extra], env=self.env,
                                     stdout=self.log, stderr=subprocess.PIPE, text=True)
        first = self.wait_line(r"qd4107d: (listening on|no raw socket)")
        match = re.search(r"listening on \S+:(\d+) ", first)
        self.port = int(match.group(1)) if match else None
        # The link lines come in order, all before the server serves.
        self.lines = [self.wait_line(p) for p in wait_for]

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def wait_line(self, pattern, seconds=30):
        """The first line of the output matching `pattern`, waited for."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for line in self.output().splitlines():
                if re.search(pattern, line):
                    return line
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError(f"no line /{pattern}/ in:\n{self.output()}\n{self.stop_now()}")

    def vxi11_ports(self):
        match = re.search(r"vxi-11 on \S+:(\d+) \(abort channel (\d+)\)", self.output())
        return int(match.group(1)), int(match.group(2))

    def http_port(self):
        return int(re.search(r"http on \S+:(\d+):", self.output()).group(1))

    def alive(self):
        return self.proc.poll() is None

    def stop_now(self):
        if self.proc.poll() is None:
            self.proc.kill()
        return self.proc.communicate(timeout=30)[1]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(timeout=30)
        err = self.proc.stderr.read()
        self.proc.stderr.close()
        self.log.close()
        return code, err


def wait_until(check, seconds=10, what="the condition"):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.05)
    raise AssertionError(f"{what} did not come within {seconds} s")


def start_rpcbind(prefix=()):
    """rpcbind in the foreground, answering once `rpcinfo -p` lists it."""
    proc = subprocess.Popen([*prefix, "rpcbind", "-f"], stderr=subprocess.PIPE)
    wait_until(lambda: subprocess.run([*prefix, "rpcinfo", "-p", "127.0.0.1"], capture_output=True).returncode == 0,
               what="rpcbind")
    return proc


class Host:
    """A machine of the test's own: network, mount (an empty /run) and PID namespaces, held by a first process that
    the kernel takes everything else in them down with."""

    def __init__(self, name):
        self.name = name
        self.anchor = subprocess.Popen(
            ["unshare", "--net", "--mount", "--pid", "--fork", "--kill-child", "--mount-proc",
             "--propagation", "private", "--", "sh", "-c",
             "mount -t tmpfs -o mode=0755 tmpfs /run && ip link set lo up && echo up && exec sleep 900"],
            stdout=subprocess.PIPE, text=True)
        assert self.anchor.stdout.readline().strip() == "up"
        # The namespaces' first process is the child of unshare.
        wait_until(lambda: self._child() is not None, what=f"host {name}")
        self.pid = self._child()

    def _child(self):
        try:
            with open(f"/proc/{self.anchor.pid}/task/{self.anchor.pid}/children") as f:
                children = f.read().split()
        except OSError:
            return None
        return int(children[0]) if children else None

    def prefix(self):
        return ["nsenter", "-t", str(self.pid), "--net", "--mount", "--pid", "--"]

    def run(self, *args, **kwargs):
        kwargs.setdefault("capture_output", True)
        kwargs.setdefault("text", True)
        kwargs.setdefault("timeout", 60)
        return subprocess.run([*self.prefix(), *args], **kwargs)

    def ip(self, *args):
        """`ip` in the host's network namespace, with the test's process numbers (for `netns PID`)."""
        r = subprocess.run(["nsenter", "-t", str(self.pid), "--net", "--", "ip", *args], capture_output=True,
                           text=True, timeout=60)
        assert r.returncode == 0, r.stderr

    def popen(self, *args, **kwargs):
        return subprocess.Popen([*self.prefix(), *args], **kwargs)

    def close(self):
        self.anchor.kill()
        self.anchor.wait(timeout=30)
