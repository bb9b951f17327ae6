#!/usr/bin/env bash
# Installs the packages into a throw-away copy of this system (an overlay
# over / in a mount namespace of its own, so that nothing reaches the real
# one), uses each face, purges them and checks that nothing of them is left.
#   unshare --mount throwaway_root_test.sh WORK_DIR RECORDING DEB...
set -euo pipefail
work=$1
recording=$2
shift 2
root=$work/root
mkdir -p "$work/upper" "$work/overlay-work" "$root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/overlay-work" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mkdir -p "$root/tmp/debs"
cp "$@" "$root/tmp/debs/"
cp "$recording" "$root/tmp/recording.hbx"
packages=()
for deb in "$@"; do packages+=("$(dpkg-deb --field "$deb" Package)"); done
has() { [[ " ${packages[*]} " == *" $1 "* ]]; }

status=0
fail() { echo "FAIL: $*" >&2; status=1; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
# What a package may leave elsewhere is dpkg's own record, logs and caches
# rebuilt by triggers.
snapshot() {
  in_root find /usr /etc /opt /srv /var -xdev \
    \( -path /var/lib/dpkg -o -path /var/log -o -path /var/cache -o -path /var/tmp \) -prune -o -print |
    sort
}

snapshot >"$work/before"
in_root sh -c 'dpkg -i /tmp/debs/*.deb' >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }

# The export loads its module from where the package put it.
in_root velmora-cli export /tmp/recording.hbx --netcdf /tmp/recording.nc >/dev/null ||
  fail "velmora-cli does not export"
if has velmora; then
  in_root env QT_QPA_PLATFORM=offscreen velmora --version >/dev/null || fail "velmora does not run"
fi
if has python3-velmora; then
  in_root /usr/bin/python3 -c 'import velmora, sys; sys.exit(velmora.__version__ == "")' ||
    fail "the module does not import"
  site=$(in_root /usr/bin/python3 -c 'import velmora, os; print(os.path.dirname(velmora.__file__))')
  [ "$site" = /usr/lib/python3/dist-packages/velmora ] || fail "the module imports from $site"
  ls "$root$site/__pycache__/"*.pyc >/dev/null 2>&1 || fail "the module was not byte-compiled"
  in_root /usr/share/doc/python3-velmora/examples/convert_archive.py --help >/dev/null ||
    fail "the archive example does not run"
fi

in_root dpkg --purge "${packages[@]}" >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log" >&2; exit 1; }
snapshot >"$work/after"
diff -u "$work/before" "$work/after" >"$work/diff" || fail "the purge left: $(cat "$work/diff")"
exit $status
