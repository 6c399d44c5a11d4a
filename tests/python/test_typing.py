"""The stubs and the module agree (stubtest), every function's signature can be read at run time, and the README's
examples type-check with mypy --strict against the stubs."""

import inspect
import os
import re
import subprocess
from pathlib import Path

import qd4107

SOURCE = Path(os.environ["QD_SOURCE_DIR"])
STUBS = Path(qd4107.__file__).parent  # the build folder: the module and qd4107.pyi beside it

# What stubtest reports that no stub can say, each with why.
STUBTEST_NOISE = """
# pybind11: its classes have the metaclass pybind11_type, and a class without a constructor gets one that takes
# anything and raises TypeError.
qd4107.Board
qd4107.Tone
qd4107.Board.__init__
qd4107.Tone.__init__
# mypy 1.0's stubtest: a TypedDict's metaclass at run time is typing's own, which it takes for a custom metaclass.
qd4107.BoardInfo
qd4107.ClockFields
qd4107.FreqPlan
qd4107.PlanHarmonic
qd4107.PlanImage
"""


def run_mypy(module, folder, *args):
    env = dict(os.environ, MYPYPATH=str(STUBS))
    return subprocess.run(["/usr/bin/python3", "-m", module, *args], env=env, cwd=folder, capture_output=True,
                          text=True, timeout=600)


def test_stubtest_finds_the_stubs_and_the_module_agree(tmp_path):
    allowlist = tmp_path / "allowlist"
    allowlist.write_text(STUBTEST_NOISE)
    # An entry that no longer matches anything fails too: the list stays what pybind11 and stubtest make.
    r = run_mypy("mypy.stubtest", tmp_path, "qd4107", "--allowlist", str(allowlist), "--concise")
    assert r.returncode == 0, r.stdout + r.stderr


def callables():
    for name, obj in vars(qd4107).items():
        if inspect.isroutine(obj) and not name.startswith("_"):
            yield name, obj
    for cls in (qd4107.Board, qd4107.Tone):
        for name, obj in vars(cls).items():
            if inspect.isroutine(obj) and (not name.startswith("_") or name in ("__enter__", "__exit__", "__eq__")):
                yield f"{cls.__name__}.{name}", obj


def test_every_function_and_method_has_a_signature():
    names = []
    for name, obj in callables():
        names.append(name)
        assert inspect.signature(obj) is not None, name
    assert {"open", "ftw", "Board.tone", "Tone.plan"} <= set(names)
    assert str(inspect.signature(qd4107.open)) == \
        "(board=None, sim=False, ext_clock=None, *, force=False, wait=5.0, boards=None, refclk=None)"
    assert str(inspect.signature(qd4107.Board.set_clock)) == "(self, *, update=True, **fields)"


def readme_examples():
    """The Python blocks of the README's section on the module."""
    text = (SOURCE / "README.md").read_text()
    section = text[text.index("## Python module\n"):]
    section = section[:section.index("\n## ", 1)]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def test_the_readme_examples_type_check_strictly(tmp_path):
    mypy_cache = tmp_path / "cache"
    examples = readme_examples()
    assert len(examples) >= 3
    files = []
    for i, code in enumerate(examples):
        files.append(tmp_path / f"example_{i}.py")
        files[-1].write_text(code)
    # And what the stubs must refuse.
    wrong = tmp_path / "wrong.py"
    wrong.write_text("import qd4107\nb = qd4107.open(sim=True)\nb.frequency = [1]\nw: str = qd4107.ftw(1, 2)\n")
    r = run_mypy("mypy", tmp_path, "--strict", "--cache-dir", str(mypy_cache), *map(str, files))
    assert r.returncode == 0, r.stdout + r.stderr
    r = run_mypy("mypy", tmp_path, "--strict", "--cache-dir", str(mypy_cache), str(wrong))
    assert r.stdout.count("error:") == 2, r.stdout
