"""The README's notebook lines, run as a doctest over a generated recording."""

import doctest
import os
import re

from conftest import SAMPLES, make_recording

README = os.path.join(SAMPLES, "..", "README.md")


def test_the_notebook_lines_of_the_readme(tmp_path, monkeypatch):
    with open(README, encoding="utf-8") as file:
        blocks = [b for b in re.findall(r"```python\n(.*?)```", file.read(), re.S) if ">>> " in b]
    assert blocks
    monkeypatch.chdir(tmp_path)
    make_recording(tmp_path / "run7.hbx", "--beams", 3, "--cells", 20, "--profiles", 12,
                   "--start", "2026-03-01T00:00:00", "--interval", 600)
    for number, block in enumerate(blocks):
        test = doctest.DocTestParser().get_doctest(block, {}, f"README block {number}", README, 0)
        runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
        runner.run(test)
        assert runner.failures == 0 and runner.tries > 0
