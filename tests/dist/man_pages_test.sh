#!/usr/bin/env bash
# The manual pages made from the programs' help: they render without a
# warning, carry the programs' version, and velmora-cli(1) has a section for
# every command the program lists, the sections a reader looks for, and the
# options in words rather than as the parser prints their types.
#   man_pages_test.sh MAN_DIR VELMORA_CLI [VELMORA]
set -euo pipefail
man_dir=$1
cli=$2
app=${3:-}
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

check_page() {
  local page=$1 program=$2 text warnings
  text=$(zcat "$page")
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot render $page"
  [ -z "$warnings" ] || fail "$page: $warnings"
  grep -qF "\"$("$program" --version | head -n 1)\"" <<<"$text" || fail "$page lacks the version"
  grep -q '^\.SH SYNOPSIS' <<<"$text" || fail "$page lacks a synopsis"
}

check_page "$man_dir/velmora-cli.1.gz" "$cli"
[ -z "$app" ] || check_page "$man_dir/velmora.1.gz" "$app"

commands=$("$cli" --help | awk '/^Subcommands:/ { on = 1; next } on && NF { print $1 } /^$/ { on = 0 }')
[ -n "$commands" ] || fail "no commands in velmora-cli --help"
page=$(zcat "$man_dir/velmora-cli.1.gz")
for command in $commands; do
  grep -q "^\\.SS \"velmora\\\\-cli $command " <<<"$page" || fail "velmora-cli(1) has no section for $command"
done
for section in SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES \
  "SEE ALSO"; do
  grep -q "^\\.SH \"\\?$section\"\\?\$" <<<"$page" || fail "velmora-cli(1) has no $section"
done
text=$(MANWIDTH=80 man -l "$man_dir/velmora-cli.1.gz" 2>/dev/null)
for raw in "INT:INT" "Excludes:" " TEXT" "REQUIRED" "in [1 - 65536]"; do
  ! grep -qF -- "$raw" <<<"$text" || fail "velmora-cli(1) shows the parser's '$raw'"
done
grep -q '^ *--jobs N$' <<<"$text" || fail "velmora-cli(1) lacks '--jobs N'"
grep -qF "From 1 to 65536." <<<"$text" || fail "velmora-cli(1) lacks the range of --jobs in words"
grep -qF "~/.config/velmora/velmora.conf" <<<"$text" || fail "velmora-cli(1) lacks the settings file"
exit $status
