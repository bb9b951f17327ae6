#!/usr/bin/env bash
# The generated bash completion of velmora-cli in an interactive bash with
# Debian's bash-completion, which loads it on demand as it loads the
# installed one: commands first, each command's options, the files each
# command reads by their extensions, the model's fields after plan --set,
# the families after --family, and no file names where no file goes.
#   completion_test.sh COMPLETION_SCRIPT
set -euo pipefail
script=$(realpath "$1")
loader=/usr/share/bash-completion/bash_completion
if [ ! -r "$loader" ]; then
  echo "bash-completion is not installed (scripts/common.sh installs it)" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/user/completions" "$work/files/folder"
cp "$script" "$work/user/completions/velmora-cli"
touch "$work/files/"{a.hbx,b.HBY,c.hbz,notes.txt,run.adp,out.nc,meta.json}

cat >"$work/cases.sh" <<'CASES'
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
_completion_loader velmora-cli
function=$(complete -p velmora-cli | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || { echo "FAIL: bash-completion found no completion of velmora-cli"; exit 1; }
status=0

# What compopt was asked, which outside a real completion can do nothing.
compopt() { options_asked+=" $*"; }

# complete LINE: what TAB offers at the end of the line, sorted on one line.
# The words as readline splits them: at blanks, with a run of = or : a word
# of its own.
complete_line() {
  local line="velmora-cli $1" word="" kind="" c i
  COMP_WORDS=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    case $c in
      " ") [ -z "$word" ] || COMP_WORDS+=("$word"); word="" kind="" ;;
      [=:])
        [ "$kind" = break ] || { [ -z "$word" ] || COMP_WORDS+=("$word"); word=""; }
        word+=$c kind=break ;;
      *)
        [ "$kind" != break ] || { COMP_WORDS+=("$word"); word=""; }
        word+=$c kind=word ;;
    esac
  done
  COMP_WORDS+=("$word")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=() options_asked=""
  "$function" velmora-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ *$//'
}
expect() {
  local expected=$1 line=$2 actual
  actual=$(complete_line "$line")
  [ "$actual" = "$expected" ] || { echo "FAIL: velmora-cli $line<TAB>: '$actual', expected '$expected'"; status=1; }
}
# And readline gets no leave to fall back on file names.
expect_no_files() {
  complete_line "$1" >/dev/null
  [[ $options_asked == *"+o default"* ]] || { echo "FAIL: velmora-cli $1<TAB> may offer file names"; status=1; }
}

expect "convert" "con"
expect "--help --version" "--"
expect "--no-checksum --no-overwrite --no-progress" "convert --no-"
expect "--json" "scan --j"
expect "--chunk-profiles --clean-temporary" "export --c"
# The files each command reads, by their extensions, and folders.
expect "a.hbx b.HBY c.hbz folder" "convert --down "
expect "a.hbx" "scan a"
expect "a.hbx b.HBY c.hbz folder" "info "
expect "a.hbx b.HBY c.hbz folder run.adp" "dump "
expect "folder run.adp" "verify "
expect "a.hbx b.HBY c.hbz folder run.adp" "export --netcdf out.nc "
expect "a.hbx b.HBY c.hbz folder" "archive "
# Option values.
expect "folder out.nc" "export --netcdf "
expect "folder" "archive --to "
expect "a.hbx b.HBY c.hbz folder meta.json notes.txt out.nc run.adp" "export --metadata "
expect "0 1 2 3 4 5 6" "plan --family "
expect "CellCount= CellSize=" "plan --set Cell"
expect "" "plan --set CellSize="
for line in "plan --set " "plan --set CellSize=" "plan --family " "convert --jobs " "plan --at " \
  "plan "; do
  expect_no_files "$line"
done
[[ " $(complete_line "plan --set ") " == *" VerticalRanges= "* ]] ||
  { echo "FAIL: plan --set does not offer every model field"; status=1; }
[[ " $(complete_line "") " == *" convert "*" plan "* ]] ||
  { echo "FAIL: the commands are not offered"; status=1; }
exit $status
CASES

cd "$work/files"
# An interactive shell, as a user's, without the machine's or the user's
# startup files; bash-completion finds the script among the user's.
status=0
HOME=$work BASH_COMPLETION_USER_DIR=$work/user bash --norc --noprofile -i "$work/cases.sh" \
  >"$work/said" 2>&1 || status=$?
# Less what bash says of a shell without a terminal.
grep -v -e 'no job control' -e 'cannot set terminal process group' "$work/said" || true
exit $status
