#!/usr/bin/env bash
# Writes, from velmora-cli's own --help and each command's --help, either the
# generated sections of its manual page (a help2man include file) or its bash
# completion script. The commands and options exist only in the program;
# whatever it lists when this runs is what the page and the completion hold.
# The model's field names, which plan --set takes, come from plan --json.
#
#   cli-help.sh man|completion VELMORA_CLI OUTPUT
set -euo pipefail
mode=$1
cli=$2
output=$3

# Under its installed name, so that the usage lines do not show a build path.
help_of() { (exec -a velmora-cli "$cli" "$@" --help); }

# One line per entry of a help text: KIND<TAB>HEAD<TAB>DESCRIPTION, KIND being
# "usage", "about", "positional", "option", "command" (the section an entry
# is in) or "footer" (a line of the text after the sections, an empty one
# between its paragraphs). Continuation lines join their entry's description.
entries() {
  awk '
    function flush() { if (head != "") printf "%s\t%s\t%s\n", kind, head, text; head = "" }
    /^Usage: / { flush(); sub(/^Usage: /, ""); printf "usage\t%s\t\n", $0; next }
    section == "footer" { printf "footer\t%s\t\n", $0; next }
    /^[A-Z][A-Za-z ]*:$/ {
      flush()
      section = $0
      kind = section == "Positionals:" ? "positional" : section == "Subcommands:" ? "command" : "option"
      next
    }
    /^$/ { flush(); blank = 1; next }
    /^  [^ ]/ {
      flush()
      line = substr($0, 3)
      split_at = match(line, /   */)
      if (split_at > 0) { head = substr(line, 1, split_at - 1); text = substr(line, split_at + RLENGTH) }
      else { head = line; text = "" }
      next
    }
    /^    / { t = $0; sub(/^ +/, "", t); text = text == "" ? t : text " " t; next }
    section == "" { printf "about\t%s\t\n", $0; next }
    blank { section = "footer"; printf "footer\t%s\t\n", $0 }
  '
}

commands=$(help_of | entries | awk -F'\t' '$1 == "command" { print $2 }' | tr '\n' ' ')
commands=${commands% }
[ -n "$commands" ] || { echo "cli-help.sh: no commands in $cli --help" >&2; exit 1; }

# Roff text: backslashes doubled, dashes as minus signs, no line starting with
# a control character.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

# An entry in words: NAMES, METAVAR and DESCRIPTION separated by the unit
# separator (a tab would not keep an empty field apart). The type that
# CLI11 prints after the names becomes a placeholder (one the description
# names, else N for a number, FILE for a file, VALUE), and its range,
# "REQUIRED" and "Excludes:" become sentences of the description.
in_words() {
  awk -F'\t' '
    function placeholder(type, text,   m) {
      if (type !~ /^(TEXT|INT|UINT|FLOAT|NUMBER)$/) return type
      if (match(text, /(^|[ (])[A-Z][A-Z0-9]+([=:.-][A-Za-z0-9]+)+/)) {
        m = substr(text, RSTART, RLENGTH)
        sub(/^[ (]/, "", m)
        return m
      }
      if (type ~ /INT$/ || text ~ /integer|[0-9]+ to [0-9]+/) return "N"
      if (text ~ /(^|[^A-Za-z])[Ff]ile([^A-Za-z]|s|$)/) return "FILE"
      return "VALUE"
    }
    {
      head = $1; text = $2
      names = head; sub(/ .*/, "", names)
      rest = substr(head, length(names) + 1)
      extra = ""
      if (match(rest, / in \[[-0-9.]+ - [-0-9.]+\]/)) {
        range = substr(rest, RSTART + 5, RLENGTH - 6)
        low = range; sub(/ - .*/, "", low)
        high = range; sub(/.* - /, "", high)
        if (index(" " text " ", " " low " ") == 0 || index(text, high) == 0)
          extra = extra " From " low " to " high "."
        rest = substr(rest, 1, RSTART - 1) substr(rest, RSTART + RLENGTH)
      }
      if (match(rest, / Excludes: .*/)) {
        extra = extra " Not with " substr(rest, RSTART + 11) "."
        rest = substr(rest, 1, RSTART - 1)
      }
      if (rest ~ / REQUIRED/ && kind != "positional") extra = extra " Required."
      gsub(/ REQUIRED| \.\.\./, "", rest)
      type = rest; sub(/^ /, "", type); sub(/:.*/, "", type)
      metavar = type == "" || kind == "positional" ? "" : placeholder(type, text)
      if (text != "" && text !~ /\.$/) text = text "."
      printf "%s\037%s\037%s%s\n", names, metavar, text, extra
    }
  ' kind="$1"
}

# The options of one help text as roff: the names in bold, the placeholder
# in italics, the description in words.
write_options() {
  local names metavar text
  while IFS=$'\037' read -r names metavar text; do
    printf '.TP\n\\fB%s\\fR' "$(printf '%s' "$names" | sed 's/,/, /g' | roff)"
    [ -z "$metavar" ] || printf ' \\fI%s\\fR' "$(printf '%s' "$metavar" | roff)"
    printf '\n%s\n' "$(printf '%s' "$text" | roff)"
  done
}

write_man() {
  local command usage about help
  local -A help_entries  # each command's help, asked for once
  for command in $commands; do help_entries[$command]=$(help_of "$command" | entries); done
  echo "[SYNOPSIS]"
  for command in $commands; do
    usage=$(awk -F'\t' '$1 == "usage" { print $2 }' <<<"${help_entries[$command]}")
    printf '.B velmora\\-cli %s\n' "$command"
    # "\&" before a bracket that starts a line: help2man would take the
    # line for the name of a section.
    printf '\\&%s\n.br\n' "$(printf '%s' "${usage#velmora-cli "$command"}" | sed 's/^ //' | roff |
      sed -E 's/([A-Z]{2,})/\\fI\1\\fR/g')"
  done
  printf '.B velmora\\-cli\n\\-\\-help | \\-\\-version\n'
  echo
  echo "[=OPTIONS]"
  help_of | entries | awk -F'\t' '$1 == "option" { print $2 "\t" $3 }' | in_words option |
    write_options
  echo
  echo "[COMMANDS]"
  for command in $commands; do
    help=${help_entries[$command]}
    usage=$(awk -F'\t' '$1 == "usage" { print $2 }' <<<"$help")
    about=$(awk -F'\t' '$1 == "about" { print $2 }' <<<"$help")
    printf '.SS "%s"\n' "$(printf '%s' "$usage" | roff)"
    printf '%s\n' "$about" | roff
    # What the command writes, as its help says after the options: its
    # paragraphs as the page's.
    awk -F'\t' '$1 == "footer" { print $2 }' <<<"$help" | roff |
      awk '/^$/ { gap = 1; next } { if (gap || !seen) print ".PP"; gap = 0; seen = 1; print }'
    awk -F'\t' '$1 == "positional" { print $2 "\t" $3 }' <<<"$help" | in_words positional |
      write_options
    awk -F'\t' '$1 == "option" { print $2 "\t" $3 }' <<<"$help" | in_words option |
      write_options
  done
}

# The option names of an entry head ("-h,--help", "--jobs INT:INT in [...]"),
# space-separated, and whether it takes a value (an upper-case type after it).
option_names() { awk '{ n = split($1, names, ","); for (i = 1; i <= n; ++i) printf "%s ", names[i] }'; }
takes_value() { awk '{ exit !($2 ~ /^[A-Z][A-Z0-9_]*(:[A-Z0-9_]+)?$/) }'; }

# What an option's value is, from its description: a folder (DIR), a file
# of the extension it names (OUT.nc), a model field (FIELD=VALUE), one of a
# few numbers ("0 to 6"), any file; or nothing to offer.
value_kind() {
  local head=$1 text=$2 low high
  if [[ " $head " == *" DIR "* ]]; then
    echo dirs
  elif [[ $text =~ [A-Z]+\.([a-z0-9]+)\) ]]; then
    echo "ext:${BASH_REMATCH[1]}"
  elif [[ $text == *FIELD=VALUE* ]]; then
    echo fields
  elif [[ $text =~ (^|[^0-9])([0-9]+)\ to\ ([0-9]+)([^0-9]|$) ]] &&
    low=${BASH_REMATCH[2]} high=${BASH_REMATCH[3]} && ((high - low <= 16)); then
    echo "numbers:$low:$high"
  elif [[ $text =~ (^|[^A-Za-z])[Ff]iles?([^A-Za-z]|$) ]]; then
    echo files
  else
    echo none
  fi
}

write_completion() {
  local global_options command options values files kind head text fields value_cases
  global_options=$(help_of | entries | awk -F'\t' '$1 == "option" { print $2 }' | option_names)
  fields=$( (exec -a velmora-cli "$cli" plan --json --at 2000-01-01T00:00:00) |
    sed -e 's/.*"model":{//' -e 's/}.*//' | grep -o '"[A-Za-z0-9_]*":' | tr -d '":' | tr '\n' ' ')
  fields=${fields% }
  [ -n "$fields" ] || { echo "cli-help.sh: no model fields in plan --json" >&2; exit 1; }
  cat <<HEAD
# bash completion for velmora-cli, generated from its --help when it was built.
_velmora_cli_fields="$fields"

# Offers what an option's value may be; nothing at all (not even file
# names) for a value it cannot guess.
_velmora_cli_value() {
  local kind=\$1 cur=\$2
  compopt +o default +o bashdefault 2>/dev/null
  case \$kind in
    dirs) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "\$cur") ;;
    ext:*)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "\$cur"; compgen -f -X "!*.\${kind#ext:}" -- "\$cur") ;;
    files) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "\$cur") ;;
    fields)
      # FIELD= and then the value, which is the user's.
      [[ \$cur == *=* ]] && return
      compopt -o nospace 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -W "\$_velmora_cli_fields" -S = -- "\$cur") ;;
    numbers:*)
      local range=\${kind#numbers:}
      mapfile -t COMPREPLY < <(compgen -W "\$(seq "\${range%:*}" "\${range#*:}")" -- "\$cur") ;;
  esac
}

_velmora_cli() {
  local cur prev words cword
  # With Debian's bash-completion, FIELD=VALUE and times stay one word.
  if declare -F _init_completion >/dev/null; then
    _init_completion -n =: || return
  else
    cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD - 1]}
    words=("\${COMP_WORDS[@]}") cword=\$COMP_CWORD
  fi
  local command="" i options="" files=none
  for ((i = 1; i < cword; i++)); do
    case \${words[i]} in
      -*) ;;
      *) command=\${words[i]}; break ;;
    esac
  done
  case \$command in
    "")
      mapfile -t COMPREPLY < <(compgen -W "$commands $global_options" -- "\$cur")
      return ;;
HEAD
  for command in $commands; do
    options="" files=none value_cases=""
    while IFS=$'\t' read -r kind head text; do
      case $kind in
        option)
          options+=$(printf '%s' "$head" | option_names)
          if printf '%s' "$head" | takes_value; then
            value_cases+="      $(printf '%s' "$head" | option_names | sed 's/ $//; s/ /|/g')) _velmora_cli_value $(value_kind "$head" "$text") \"\$cur\"; return ;;"$'\n'
          fi ;;
        positional)
          # Recordings and converted files by their extensions; any other
          # file by name.
          case $text in
            *ecording*onverted*|*onverted*ecording*) files=both ;;
            *ecording*) files=recordings ;;
            *onverted*) files=profiles ;;
            *) files=any ;;
          esac ;;
      esac
    done < <(help_of "$command" | entries)
    printf '    %s)\n      options="%s" files=%s\n      case $prev in\n%s      esac ;;\n' \
      "$command" "${options% }" "$files" "$value_cases"
  done
  cat <<'TAIL'
    *) return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  local recordings='!*.[hH][bB][xXyYzZ]' profiles='!*.[aA][dD][pP]'
  case $files in
    recordings) mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X "$recordings" -- "$cur") ;;
    profiles) mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X "$profiles" -- "$cur") ;;
    both)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X "$recordings" -- "$cur"
        compgen -f -X "$profiles" -- "$cur") ;;
    any) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    none) compopt +o default +o bashdefault 2>/dev/null ;;
  esac
}
complete -o bashdefault -o default -F _velmora_cli velmora-cli
TAIL
}

case $mode in
  man) write_man >"$output.tmp" ;;
  completion) write_completion >"$output.tmp" ;;
  *) echo "cli-help.sh: mode man or completion" >&2; exit 2 ;;
esac
mv "$output.tmp" "$output"
