#!/usr/bin/env bash
# The generated bash completion of velmora-cli: commands first, each
# command's options, recordings by their extensions, nothing made up for an
# option's value.
#   completion_test.sh COMPLETION_SCRIPT
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir folder
touch a.hbx b.HBY c.hbz notes.txt run.adp

status=0
# complete WORDS...: what TAB offers after the words, the last being the one
# under the cursor; one line, sorted.
complete_words() {
  COMP_WORDS=(velmora-cli "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _velmora_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {
  local expected=$1
  shift
  local actual
  actual=$(complete_words "$@")
  [ "$actual" = "$expected" ] || { echo "FAIL: velmora-cli $*<TAB>: '$actual', expected '$expected'" >&2; status=1; }
}

expect "convert" con
expect "--help --version" --
expect "--no-checksum --no-overwrite" convert --no-
expect "--json" scan --j
expect "--clean-temporary" convert --cl
expect "--chunk-profiles --clean-temporary" export --c
expect "a.hbx b.HBY c.hbz folder" convert --down ""
expect "a.hbx" scan a
# After an option that takes a value readline completes file names itself.
expect "" convert --jobs ""
expect "" plan --at ""
# plan reads no file.
expect "" plan ""
COMP_WORDS=(velmora-cli "")
COMP_CWORD=1
_velmora_cli
for command in convert scan info plan; do
  [[ " ${COMPREPLY[*]} " == *" $command "* ]] || { echo "FAIL: command $command not offered" >&2; status=1; }
done
exit $status
