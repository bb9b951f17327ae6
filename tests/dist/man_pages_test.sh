#!/usr/bin/env bash
# The manual pages made from the programs' help: they render without a
# warning, carry the programs' version, and velmora-cli(1) has a section for
# every command the program lists.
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
exit $status
