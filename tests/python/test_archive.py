"""velmora.archive: the report of velmora-cli archive --json, as Python
objects, and the same outputs."""

import json
import shutil

import pytest

import velmora
from conftest import make_recording, run_cli


def make_tree(root):
    (root / "a" / "b").mkdir(parents=True)
    make_recording(root / "a" / "one.hbx", "--profiles", 6)
    make_recording(root / "a" / "b" / "TWO.HBY", "--profiles", 9, "--bad-checksum-every", 3)
    (root / "a" / "b" / "bad.hbz").write_bytes(b"\x01\x02")
    return root


def cli_lines(*args):
    done = run_cli("archive", "--json", *args)
    return [json.loads(line) for line in done.stdout.splitlines()]


def without_time(summary):
    return {key: value for key, value in summary.items() if key != "seconds"}


def test_the_report_is_the_tools(tmp_path):
    tree = make_tree(tmp_path / "tree")
    copy = tmp_path / "copy"
    shutil.copytree(tree, copy)
    result = velmora.archive([tree], to=tmp_path / "out", jobs=2)
    expected = cli_lines("--to", str(tmp_path / "cli-out"), str(copy))

    def as_cli(obj):
        text = json.dumps(obj).replace(str(tmp_path / "out"), str(tmp_path / "cli-out"))
        return json.loads(text.replace(str(tree), str(copy)))

    assert as_cli(result["recordings"]) == expected[:-1]
    assert without_time(result["summary"]) == without_time(expected[-1]["summary"])
    assert [r["status"] for r in result["recordings"]] == ["converted"] * 3
    for name in ("a/one.adp", "a/b/TWO.adp", "a/b/bad.adp"):
        assert (tmp_path / "out" / name).read_bytes() == (tmp_path / "cli-out" / name).read_bytes()

    # Run again: every output exists and is skipped.
    again = velmora.archive(tree, to=tmp_path / "out")
    assert again["summary"]["skipped"] == 3 and again["summary"]["converted"] == 0


def test_convert_alone_and_the_walk_agree_with_archive(tmp_path):
    tree = make_tree(tmp_path / "tree")
    found = velmora.find_recordings([tree])
    assert found == [str(tree / "a" / "b" / "TWO.HBY"), str(tree / "a" / "b" / "bad.hbz"), str(tree / "a" / "one.hbx")]
    one = velmora.convert_alone(found[2], output=tmp_path / "one.adp")
    assert one["status"] == "converted" and one["measurements"] == 6
    run_cli("convert", found[2], check_status=0)
    assert (tmp_path / "one.adp").read_bytes() == (tree / "a" / "one.adp").read_bytes()
    assert velmora.convert_alone(found[2])["status"] == "skipped"


@pytest.mark.parametrize("jobs, error", [(0, ValueError), (True, TypeError), ("2", TypeError)])
def test_jobs_are_checked(tmp_path, jobs, error):
    with pytest.raises(error, match="jobs"):
        velmora.archive(tmp_path, jobs=jobs)
