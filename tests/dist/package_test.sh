#!/usr/bin/env bash
# Builds the Debian package of BUILD_DIR with cpack, checks that it holds
# every file `cmake --install` installs (under /usr) and the ones a desktop
# needs, that its dependencies were computed, that its version is the
# programs', and that lintian finds no error in it.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in cpack dpkg-deb lintian; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/common.sh installs it)" >&2; exit 1; }
done

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
debs=("$work"/package/*.deb)
((${#debs[@]} == 1)) || { echo "expected one package, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' | sort >"$work/contents"

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# Everything the install rules install, whatever they are by now.
cmake --install "$build" --prefix "$work/stage/usr" >/dev/null
(cd "$work/stage" && find . -type f -o -type l) | sed 's|^\.||' | sort >"$work/installed"
missing=$(comm -23 "$work/installed" "$work/contents")
[ -z "$missing" ] || fail "installed but not packaged: $missing"

for file in /usr/bin/velmora /usr/bin/velmora-cli \
  /usr/share/man/man1/velmora.1.gz /usr/share/man/man1/velmora-cli.1.gz \
  /usr/share/bash-completion/completions/velmora-cli \
  /usr/share/applications/velmora.desktop /usr/share/mime/packages/velmora.xml \
  /usr/share/metainfo/org.velmora.Velmora.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/velmora.svg \
  /usr/share/icons/hicolor/32x32/apps/velmora.png /usr/share/icons/hicolor/16x16/apps/velmora.png \
  /usr/share/doc/velmora/copyright /usr/share/doc/velmora/changelog.gz; do
  grep -qxF "$file" "$work/contents" || fail "not in the package: $file"
done

depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6 libqt6widgets6 qt6-qpa-plugins; do
  [[ ", $depends," =~ ", $library"[\ ,] ]] || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb --field "$deb" Package)" = velmora ] || fail "package name"
[ "$(dpkg-deb --field "$deb" Section)" = science ] || fail "section"
# The package's version is the one the programs print.
version=$("$build/src/cli/velmora-cli" --version)
version=${version#velmora-cli }
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] ||
  fail "version $(dpkg-deb --field "$deb" Version), velmora-cli --version says $version"

# Errors fail; warnings are shown.
lintian_args=()
[ "$(id -u)" -eq 0 ] && lintian_args+=(--allow-root)
lintian_status=0
lintian "${lintian_args[@]}" "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
cat "$work/lintian"
if ((lintian_status != 0)) || grep -q '^E:' "$work/lintian"; then fail "lintian reports errors"; fi
exit $status
