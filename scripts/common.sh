# Shared by the project's scripts: installs what is missing and builds.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Qt 6 Widgets for the dialog application; its offscreen tests and pictures
# draw text with fontconfig, which needs at least one font. The manual pages,
# the desktop files and the Debian package are made and checked with
# help2man, appstream, desktop-file-utils, shared-mime-info, gio, man,
# dpkg-dev (with file, for the package's dependencies) and lintian. The
# NetCDF export links the netCDF C library; its tests read the exported files
# with readers of Debian's own (ncdump, and Python's netCDF4 and xarray of
# /usr/bin/python3). The Python module: pybind11 and numpy for that python3;
# pytest, xarray and dask.distributed for its tests and the archive example.
# strace injects signals and failures into the commit steps in the tests.
# bash-completion loads the generated completion in its test, as it does
# for a user of the package, which recommends it.
PACKAGES=(cmake ninja-build g++ libgtest-dev libcli11-dev qt6-base-dev qt6-qpa-plugins fontconfig
          fonts-dejavu-core help2man appstream desktop-file-utils shared-mime-info libglib2.0-bin
          man-db dpkg-dev file lintian libnetcdf-dev netcdf-bin python3 python3-numpy
          python3-netcdf4 python3-xarray pybind11-dev python3-dev python3-pytest python3-distributed
          libdeflate-dev strace nlohmann-json3-dev bash-completion)

install_missing() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get install -y -qq "${missing[@]}" ||
    { "${sudo[@]}" apt-get update -qq && "${sudo[@]}" apt-get install -y -qq "${missing[@]}"; }
}

# build DIR [cmake options...]
build() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DVELMORA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir"
}
