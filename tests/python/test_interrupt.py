"""Ctrl-C while a batch converts stops it between records: KeyboardInterrupt,
the output being written discarded, the ones completed before kept."""

import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import velmora
from conftest import make_recording

SCRIPT = textwrap.dedent(
    """
    import os, signal, sys, threading, time, velmora
    folder, first, data = sys.argv[1], sys.argv[2], open(sys.argv[3], "rb").read()
    fifo = os.path.join(folder, "waiting.hbx")
    os.mkfifo(fifo)

    def feed():
        # open() returns once the batch has opened the recording, so the
        # engine holds SIGINT by then; it waits for the rest when it comes.
        with open(fifo, "wb") as pipe:
            pipe.write(data[: len(data) // 2])
            pipe.flush()
            time.sleep(0.5)
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
            time.sleep(0.5)
            pipe.write(data[len(data) // 2 :])

    threading.Thread(target=feed, daemon=True).start()
    try:
        velmora.convert([first, fifo], keep_order=True)
    except KeyboardInterrupt:
        print("interrupted", sorted(os.listdir(folder)))
    # Python's own handler is back.
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    """
)


def test_ctrl_c_stops_a_batch(tmp_path):
    folder = tmp_path / "batch"
    folder.mkdir()
    first = make_recording(folder / "first.hbx", "--profiles", 5)
    source = make_recording(tmp_path / "source.hbx", "--profiles", 4000)
    done = subprocess.run([sys.executable, "-c", SCRIPT, str(folder), str(first), str(source)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    # The first output stays; the interrupted one left nothing, not even a
    # temporary file.
    assert done.stdout.strip() == "interrupted ['first.adp', 'first.hbx', 'waiting.hbx']"


READ_SCRIPT = textwrap.dedent(
    """
    import os, signal, sys, threading, time, velmora
    fifo, data = sys.argv[1], open(sys.argv[2], "rb").read()
    os.mkfifo(fifo)

    def feed():
        with open(fifo, "wb") as pipe:
            pipe.write(data[: len(data) // 2])
            pipe.flush()
            time.sleep(0.5)
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
            time.sleep(0.5)
            pipe.write(data[len(data) // 2 :])

    threading.Thread(target=feed, daemon=True).start()
    try:
        velmora.read(fifo)
    except KeyboardInterrupt:
        print("interrupted")
    """
)


def test_ctrl_c_stops_a_read(tmp_path):
    recording = make_recording(tmp_path / "run.hbx", "--profiles", 4000)
    subprocess.run([os.environ.get("VELMORA_CLI", "velmora-cli"), "convert", str(recording)], check=True,
                   capture_output=True)
    done = subprocess.run([sys.executable, "-c", READ_SCRIPT, str(tmp_path / "waiting.adp"), str(tmp_path / "run.adp")],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "interrupted"


EXPORT_SCRIPT = textwrap.dedent(
    """
    import os, sys, velmora
    out, recording = sys.argv[1], sys.argv[2]
    try:
        written = velmora.export_netcdf(out, [recording])
        print("written", written["profiles"], sorted(os.listdir(os.path.dirname(out))))
    except KeyboardInterrupt:
        print("interrupted")
    """
)


@pytest.mark.skipif(not velmora._engine.has_netcdf, reason="built without the NetCDF export")
@pytest.mark.skipif(shutil.which("strace") is None, reason="no strace")
@pytest.mark.parametrize("calls, when", [("fsync", 1), ("/^rename", 1), ("fsync", 2)])
def test_ctrl_c_during_the_commit_of_an_export_is_no_interrupt(tmp_path, calls, when):
    # strace puts SIGINT in at the sync of the file, the rename and the sync
    # of the folder, in the main thread, which runs the export; the calls
    # themselves still run. By then the file takes its name.
    folder = tmp_path / "out"
    folder.mkdir()
    out = folder / "out.nc"
    out.write_bytes(b"old")
    recording = make_recording(tmp_path / "run.hbx", "--profiles", 5)
    done = subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, "-e", f"inject={calls}:signal=SIGINT:when={when}",
                           sys.executable, "-c", EXPORT_SCRIPT, str(out), str(recording)],
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0 and "ptrace" in done.stderr:
        pytest.skip("strace cannot trace here")
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "written 5 ['out.nc']"
    assert out.read_bytes()[1:4] == b"HDF"
