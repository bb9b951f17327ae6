#!/usr/bin/env bash
# Writes, from velmora-cli's own --help and each command's --help, either the
# COMMANDS section of its manual page (a help2man include file) or its bash
# completion script. The commands and options exist only in the program;
# whatever it lists when this runs is what the page and the completion hold.
#
#   cli-help.sh man|completion VELMORA_CLI OUTPUT
set -euo pipefail
mode=$1
cli=$2
output=$3

# Under its installed name, so that the usage lines do not show a build path.
help_of() { (exec -a velmora-cli "$cli" "$@" --help); }

# One line per entry of a help text: KIND<TAB>HEAD<TAB>DESCRIPTION, KIND being
# "usage", "about", "positional", "option" or "command" (the section an entry
# is in). Continuation lines join their entry's description.
entries() {
  awk '
    function flush() { if (head != "") printf "%s\t%s\t%s\n", kind, head, text; head = "" }
    /^Usage: / { flush(); sub(/^Usage: /, ""); printf "usage\t%s\t\n", $0; next }
    /^[A-Z][A-Za-z ]*:$/ {
      flush()
      section = $0
      kind = section == "Positionals:" ? "positional" : section == "Subcommands:" ? "command" : "option"
      next
    }
    /^$/ { flush(); next }
    /^  [^ ]/ {
      flush()
      line = substr($0, 3)
      split_at = match(line, /   */)
      if (split_at > 0) { head = substr(line, 1, split_at - 1); text = substr(line, split_at + RLENGTH) }
      else { head = line; text = "" }
      next
    }
    /^    / { t = $0; sub(/^ +/, "", t); text = text == "" ? t : text " " t; next }
    section == "" { printf "about\t%s\t\n", $0 }
  '
}

commands=$(help_of | entries | awk -F'\t' '$1 == "command" { print $2 }' | tr '\n' ' ')
commands=${commands% }
[ -n "$commands" ] || { echo "cli-help.sh: no commands in $cli --help" >&2; exit 1; }

# Roff text: backslashes doubled, dashes as minus signs, no line starting with
# a control character.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

write_man() {
  echo "[COMMANDS]"
  local command usage about kind head text
  for command in $commands; do
    usage=$(help_of "$command" | entries | awk -F'\t' '$1 == "usage" { print $2 }')
    about=$(help_of "$command" | entries | awk -F'\t' '$1 == "about" { print $2 }')
    printf '.SS "%s"\n' "$(printf '%s' "$usage" | roff)"
    printf '%s\n' "$about" | roff
    while IFS=$'\t' read -r kind head text; do
      [ "$kind" = option ] || [ "$kind" = positional ] || continue
      # The names in bold, what the program says after them as it says it.
      printf '.TP\n\\fB%s\\fR%s\n%s\n' "$(printf '%s' "${head%% *}" | roff)" \
        "$(if [ "${head#* }" != "$head" ]; then printf ' %s' "${head#* }" | roff; fi)" \
        "$(printf '%s' "$text" | roff)"
    done < <(help_of "$command" | entries)
  done
}

# The option names of an entry head ("-h,--help", "--jobs INT:INT in [...]"),
# space-separated, and whether it takes a value (an upper-case type after it).
option_names() { awk '{ n = split($1, names, ","); for (i = 1; i <= n; ++i) printf "%s ", names[i] }'; }
takes_value() { awk '{ exit !($2 ~ /^[A-Z][A-Z0-9_]*(:[A-Z0-9_]+)?$/) }'; }

write_completion() {
  local global_options command options values files kind head text
  global_options=$(help_of | entries | awk -F'\t' '$1 == "option" { print $2 }' | option_names)
  cat <<HEAD
# bash completion for velmora-cli, generated from its --help when it was built.
_velmora_cli() {
  local cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD - 1]}
  local command="" i options="" values="" files=none
  for ((i = 1; i < COMP_CWORD; i++)); do
    case \${COMP_WORDS[i]} in
      -*) ;;
      *) command=\${COMP_WORDS[i]}; break ;;
    esac
  done
  case \$command in
    "")
      mapfile -t COMPREPLY < <(compgen -W "$commands $global_options" -- "\$cur")
      return ;;
HEAD
  for command in $commands; do
    options="" values="" files=none
    while IFS=$'\t' read -r kind head text; do
      case $kind in
        option)
          options+=$(printf '%s' "$head" | option_names)
          if printf '%s' "$head" | takes_value; then values+=$(printf '%s' "$head" | option_names); fi ;;
        positional)
          # Recordings are offered by their extensions; any other file by name.
          case $text in
            *ecording*) files=recordings ;;
            *) [ "$files" = recordings ] || files=any ;;
          esac ;;
      esac
    done < <(help_of "$command" | entries)
    printf '    %s) options="%s" values="%s" files=%s ;;\n' "$command" "${options% }" "${values% }" "$files"
  done
  cat <<'TAIL'
    *) return ;;
  esac
  # An option's value: left to readline's own file name completion.
  [[ " $values " == *" $prev "* ]] && return
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  case $files in
    recordings)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.[hH][bB][xXyYzZ]' -- "$cur") ;;
    any) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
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
