"""The package's help: numpydoc sections on every public function and
class, and the examples that need no file run as doctests."""

import doctest
import inspect

import pytest

import velmora
from velmora import _backend

PUBLIC = [getattr(velmora, name) for name in velmora.__all__] + [
    velmora.Profiles.to_xarray,
    velmora.Profiles.checksum_errors,
    _backend.VelmoraBackendEntrypoint,
    _backend.VelmoraBackendEntrypoint.open_dataset,
    _backend.VelmoraBackendEntrypoint.guess_can_open,
]


@pytest.mark.parametrize("item", PUBLIC, ids=lambda item: getattr(item, "__qualname__", None) or item.fget.__qualname__)
def test_every_public_name_has_numpydoc_sections(item):
    lines = inspect.getdoc(item).splitlines()
    headings = [a for a, b in zip(lines, lines[1:]) if b and set(b) == {"-"} and len(b) == len(a)]
    if inspect.isfunction(item) or isinstance(item, property):
        function = item if inspect.isfunction(item) else item.fget
        assert {"Returns", "Raises"} <= set(headings), headings
        if inspect.signature(function).parameters.keys() - {"self"}:
            assert "Parameters" in headings, headings
    else:
        assert {"Parameters", "Attributes", "Examples"} & set(headings), headings


def test_the_examples_that_need_no_file_run():
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner()
    for test in finder.find(velmora, "velmora", globs={"velmora": velmora}):
        runner.run(test)
    assert runner.failures == 0 and runner.tries >= 3
