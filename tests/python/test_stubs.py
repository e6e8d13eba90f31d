"""The generated type stubs match the committed reference stubs.

The build generates _orvalis.pyi and _ctpsim.pyi from the compiled modules and installs them
beside the modules. Any change of the Python API (a name, a signature, a default, a keyword,
a docstring) changes them, so it has to come with an update of tests/python/stubs/ and shows
up in review. To accept a deliberate change, copy the installed stubs over the references.
"""
import difflib
import importlib
import pathlib

import pytest

REFERENCES = pathlib.Path(__file__).resolve().parent / "stubs"


@pytest.mark.parametrize("module", ["_orvalis", "_ctpsim"])
def test_generated_stub_matches_reference(module):
    installed = pathlib.Path(importlib.import_module(module).__file__).with_name(module + ".pyi")
    assert installed.exists(), f"the build installed no stub beside {module}"
    assert installed.with_name("py.typed").exists()
    reference = (REFERENCES / (module + ".pyi")).read_text()
    generated = installed.read_text()
    if generated != reference:
        diff = "".join(difflib.unified_diff(reference.splitlines(True), generated.splitlines(True),
                                            "reference", "generated"))
        pytest.fail(f"the {module} API changed; if intended, update the reference:\n{diff}")
