"""cmake --install puts the package where /usr/bin/python3 looks: under
/usr (a Debian package) in lib/python3/dist-packages, under any other
prefix in its local scheme's folder."""

import os
import subprocess
import sys
import sysconfig

import pytest

BUILD = os.environ.get("VELMORA_BUILD_DIR")
CMAKE = os.environ.get("VELMORA_CMAKE", "cmake")

pytestmark = pytest.mark.skipif(not BUILD, reason="needs the build tree (run under CTest)")


def install(destdir, prefix):
    env = dict(os.environ, DESTDIR=str(destdir)) if destdir else dict(os.environ)
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], env=env, check=True, capture_output=True)


def imports_from(folder):
    # Outside the build tree's package: only the installed one can be found.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(folder)
    done = subprocess.run(
        ["/usr/bin/python3", "-c", "import velmora; print(velmora.__file__, velmora.plan(family=2)['model']['Family'])"],
        env=env, cwd="/", capture_output=True, text=True,
    )
    assert done.returncode == 0, done.stderr
    where, family = done.stdout.split()
    assert where.startswith(str(folder)) and family == "2"


@pytest.mark.parametrize("staged", [False, True], ids=["destdir", "staged-prefix"])
def test_a_debian_package_installs_into_dist_packages(tmp_path, staged):
    # CPack stages its files under a prefix that ends in /usr.
    if staged:
        install("", str(tmp_path / "stage" / "usr"))
        folder = tmp_path / "stage" / "usr" / "lib" / "python3" / "dist-packages"
    else:
        install(tmp_path, "/usr")
        folder = tmp_path / "usr" / "lib" / "python3" / "dist-packages"
    assert sorted(p.name.split(".")[0] for p in (folder / "velmora").iterdir()) == ["__init__", "_backend", "_dataset", "_engine"]
    imports_from(folder)
    # The xarray backend's entry point, in the distribution's metadata beside it.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(folder)
    done = subprocess.run(
        ["/usr/bin/python3", "-c", "import xarray, velmora._backend as b; e = xarray.backends.list_engines()['velmora']; print(type(e) is b.VelmoraBackendEntrypoint, b.__file__)"],
        env=env, cwd="/", capture_output=True, text=True,
    )
    assert done.returncode == 0, done.stderr
    found, where = done.stdout.split()
    assert found == "True" and where.startswith(str(folder))


def test_another_prefix_gets_the_local_folder(tmp_path):
    install(tmp_path, "/opt/velmora")
    local = sysconfig.get_path("platlib", "posix_local" if "posix_local" in sysconfig.get_scheme_names() else "posix_prefix",
                               vars={"base": "/opt/velmora", "platbase": "/opt/velmora"})
    folder = tmp_path / local.lstrip("/")
    assert (folder / "velmora" / "__init__.py").is_file()
    imports_from(folder)
