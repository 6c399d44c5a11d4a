import os
import subprocess
import tempfile

import pytest


def child_env(run_dir):
    """The environment of a program or tool run beside the module: same private runtime folder, no preloads."""
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    env["XDG_RUNTIME_DIR"] = run_dir
    env["XDG_DATA_HOME"] = os.path.join(run_dir, "data")
    env["XDG_CONFIG_HOME"] = os.path.join(run_dir, "config")
    env["QT_QPA_PLATFORM"] = "offscreen"
    return env


@pytest.fixture
def run_dir(monkeypatch):
    """A runtime folder of the test's own, so its simulated boards meet no others, and settings of its own, so that
    no clock the user's program stored counts."""
    with tempfile.TemporaryDirectory(prefix="qd4107-py-") as d:
        monkeypatch.setenv("XDG_RUNTIME_DIR", d)
        monkeypatch.setenv("XDG_CONFIG_HOME", os.path.join(d, "config"))
        yield d


@pytest.fixture
def ctl(run_dir):
    """Runs qd4107ctl on the same simulated boards; returns the completed process."""

    def run(*args):
        return subprocess.run([os.environ["QD4107CTL"], "--sim", *args], env=child_env(run_dir),
                              capture_output=True, text=True, timeout=60)

    return run
