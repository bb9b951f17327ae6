#!/usr/bin/env bash
# Builds the Debian packages of BUILD_DIR with cpack and checks each one:
# that it holds exactly what `cmake --install` installs of its component
# (under /usr), that its dependencies were computed, that its version is the
# programs', and that lintian --pedantic finds no error and no warning in it
# (its other notes are shown). Then, as root, installs
# them in a throw-away root, uses them and purges them (throwaway_root_test.sh).
#   package_test.sh BUILD_DIR PACKAGE...
set -euo pipefail
build=$1
shift
packages=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in cpack dpkg-deb dpkg-architecture lintian unshare; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/common.sh installs it)" >&2; exit 1; }
done

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# package component: the files of each package, and those it must hold
# whatever the install rules are by now.
declare -A component=([velmora-cli]=cli [python3-velmora]=python [velmora]=app)
declare -A files=(
  [velmora-cli]="/usr/bin/velmora-cli /usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/velmora/velmora-export.so
    /usr/share/man/man1/velmora-cli.1.gz /usr/share/bash-completion/completions/velmora-cli
    /usr/share/mime/packages/velmora.xml"
  [python3-velmora]="/usr/lib/python3/dist-packages/velmora/__init__.py
    /usr/share/doc/python3-velmora/examples/convert_archive.py"
  [velmora]="/usr/bin/velmora /usr/share/man/man1/velmora.1.gz
    /usr/share/applications/velmora.desktop /usr/share/metainfo/org.velmora.Velmora.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/velmora.svg /usr/share/icons/hicolor/32x32/apps/velmora.png
    /usr/share/icons/hicolor/16x16/apps/velmora.png")
# package: what its Depends must name (the computed libraries, and what
# dpkg-shlibdeps cannot see) and must not (another face's stack).
declare -A depends=(
  [velmora-cli]="libc6 libstdc++6 libnetcdf19"
  [python3-velmora]="libc6 libstdc++6 python3-numpy"
  [velmora]="libc6 libstdc++6 libqt6widgets6 qt6-qpa-plugins")
declare -A not_depends=(
  [velmora-cli]="libqt6widgets6 libqt6core6 python3"
  [python3-velmora]="libqt6widgets6 libqt6core6 velmora-cli"
  [velmora]="velmora-cli python3 libnetcdf19")

version=$("$build/src/cli/velmora-cli" --version)
version=${version#velmora-cli }
python_version=$(/usr/bin/python3 -c 'import sys; print(*sys.version_info[:2], sep=".")')
python_next="${python_version%.*}.$((${python_version#*.} + 1))"

lintian_args=()
[ "$(id -u)" -eq 0 ] && lintian_args+=(--allow-root)
for package in "${packages[@]}"; do
  deb=$(echo "$work/package/${package}_${version}_"*.deb)
  [ -f "$deb" ] || { fail "no package $package: $(ls "$work/package")"; continue; }
  [ "$(dpkg-deb --field "$deb" Package)" = "$package" ] || fail "$package: package name"
  [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] ||
    fail "$package: version $(dpkg-deb --field "$deb" Version), velmora-cli --version says $version"

  dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./|/|' | sort >"$work/contents"
  stage=$work/stage-$package
  cmake --install "$build" --prefix "$stage/usr" --component "${component[$package]}" >/dev/null
  (cd "$stage" && find . -type f -o -type l) | sed 's|^\.||' | sort >"$work/installed"
  diff -u "$work/installed" "$work/contents" >"$work/diff" ||
    fail "$package: contents differ from its staged install: $(cat "$work/diff")"
  for file in ${files[$package]} /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz; do
    grep -qxF "$file" "$work/contents" || fail "not in $package: $file"
  done

  # Installed scripts run Debian's interpreter, not the first on the PATH.
  dpkg-deb --extract "$deb" "$work/extract-$package"
  while IFS= read -r file; do
    [ -f "$work/extract-$package$file" ] && [ "$(head -c 2 "$work/extract-$package$file")" = '#!' ] || continue
    shebang=$(head -n 1 "$work/extract-$package$file")
    [[ "$shebang" =~ ^'#!/'(usr/)?bin/[a-z]+[0-9.]*( |$) && "$shebang" != *'/env'* ]] ||
      fail "$package: $file starts with $shebang"
  done <"$work/contents"

  deps=$(dpkg-deb --field "$deb" Depends)
  for name in ${depends[$package]}; do
    [[ ", $deps," =~ ", $name"[\ ,] ]] || fail "$package: Depends lacks $name: $deps"
  done
  for name in ${not_depends[$package]}; do
    [[ ", $deps," =~ ", $name"[\ ,] ]] && fail "$package: Depends has $name: $deps"
  done

  lintian_status=0
  lintian "${lintian_args[@]}" --pedantic --display-info "$deb" >"$work/lintian" 2>&1 ||
    lintian_status=$?
  cat "$work/lintian"
  if ((lintian_status != 0)) || grep -q '^[EW]:' "$work/lintian"; then
    fail "lintian reports errors or warnings in $package"
  fi
done

[ "$(ls "$work/package"/*.deb | wc -l)" -eq ${#packages[@]} ] || fail "other packages: $(ls "$work/package")"
# Every install rule belongs to one of the packages.
cmake --install "$build" --prefix "$work/stage-all/usr" >/dev/null
(cd "$work/stage-all" && find . -type f -o -type l) | sed 's|^\.||' | sort >"$work/installed"
(cd "$work" && find stage-*/ -path 'stage-all/*' -prune -o \( -type f -o -type l \) -print) |
  sed 's|^stage-[^/]*||' | sort >"$work/packaged"
unpackaged=$(comm -23 "$work/installed" "$work/packaged")
[ -z "$unpackaged" ] || fail "installed but in no package: $unpackaged"
[ "$(dpkg-deb --field "$work/package/velmora-cli_${version}_"*.deb Section)" = science ] ||
  fail "velmora-cli: section"

# A throw-away root needs a mount namespace and an overlay over /, which a
# root without those rights (some containers) cannot make.
can_overlay() {
  local probe="$work/probe"
  mkdir -p "$probe/upper" "$probe/work" "$probe/root"
  unshare --mount sh -c "mount -t overlay overlay \
    -o lowerdir=/,upperdir=$probe/upper,workdir=$probe/work $probe/root" 2>/dev/null
}
if [ "$(id -u)" -eq 0 ] && can_overlay; then
  mkdir "$work/root"
  unshare --mount "$(dirname "$0")/throwaway_root_test.sh" "$work/root" \
    "$(dirname "$0")/../../samples/family2_short.hbx" "$work/package"/*.deb ||
    fail "install, use and purge in a throw-away root"
else
  echo "Not root, or no mount namespace with an overlay: the packages are not installed" \
    "in a throw-away root."
fi

[[ " ${packages[*]} " == *" python3-velmora "* ]] || exit $status

# The extension is built for one interpreter version.
deps=$(dpkg-deb --field "$work/package/python3-velmora_${version}_"*.deb Depends)
for bound in "python3 (>= $python_version~)" "python3 (<< $python_next)"; do
  [[ "$deps" == *"$bound"* ]] || fail "python3-velmora: Depends lacks $bound: $deps"
done
[ "$(dpkg-deb --field "$work/package/python3-velmora_${version}_"*.deb Section)" = python ] ||
  fail "python3-velmora: section"
exit $status
