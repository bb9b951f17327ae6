#!/usr/bin/env bash
# What a desktop learns from the installed files: the desktop entry and the
# metainfo pass their validators, the MIME types name recordings and
# converted files by extension and by content, and a file manager offers
# velmora for recordings ("Open with") but not for converted files.
#   desktop_files_test.sh BUILD_DIR VELMORA_CLI SAMPLES_DIR
set -euo pipefail
build=$1
cli=$2
samples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in desktop-file-validate update-desktop-database appstreamcli update-mime-database gio; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/common.sh installs it)" >&2; exit 1; }
done

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

share=$work/usr/share
cmake --install "$build" --prefix "$work/usr" >/dev/null

desktop=$share/applications/velmora.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=velmora %F' "$desktop" || fail "the desktop entry does not open files"
appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml || fail "appstreamcli validate"

# A desktop of its own: only the installed files, no user settings.
update-mime-database "$share/mime" >/dev/null 2>&1 || fail "update-mime-database"
update-desktop-database "$share/applications" || fail "update-desktop-database"
desktop_env=(env "PATH=$work/usr/bin:$PATH" "XDG_DATA_DIRS=$share:/usr/share"
  "XDG_DATA_HOME=$work/home" "XDG_CONFIG_HOME=$work/home")
type_of() { "${desktop_env[@]}" gio info -a standard::content-type "$1" | awk '/content-type:/ { print $2 }'; }

mkdir -p "$work/files"
cd "$work/files"
cp "$samples/family2_short.hbx" run.hbx
cp "$samples/family6_arrays.hby" run.hby
cp "$samples/family5_long.hbz" run.hbz
cp "$samples/family2_short.hbx" RUN.HBX
"$cli" convert --overwrite run.hbx >/dev/null
cp run.hbx recording   # no extension: known by its first blocks
cp run.adp converted
# A recording without its hardware block starts with the head block.
tail -c +49 run.hbx >no-hardware
printf 'not a recording at all, just some text\n' >text.hbx.txt

while read -r file expected; do
  actual=$(type_of "$file")
  [ "$actual" = "$expected" ] || fail "$file is $actual, expected $expected"
done <<'CASES'
run.hbx application/x-velmora-hbx
run.hby application/x-velmora-hby
run.hbz application/x-velmora-hbz
RUN.HBX application/x-velmora-hbx
run.adp application/x-velmora-adp
recording application/x-velmora-recording
no-hardware application/x-velmora-recording
converted application/x-velmora-adp
text.hbx.txt text/plain
CASES

for type in application/x-velmora-hbx application/x-velmora-hby application/x-velmora-hbz \
  application/x-velmora-recording; do
  [[ $("${desktop_env[@]}" gio mime "$type") == *velmora.desktop* ]] || fail "velmora does not open $type"
done
if [[ $("${desktop_env[@]}" gio mime application/x-velmora-adp) == *velmora.desktop* ]]; then
  fail "velmora offered for converted files, which it does not read"
fi
exit $status
