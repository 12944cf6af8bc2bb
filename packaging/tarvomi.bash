# bash completion for tarvomi: its commands, each command's options, and file names.
_tarvomi() {
  local cur prev command
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  command=${COMP_WORDS[1]}
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "make demo info extract play wrap unwrap --help --version" -- "$cur"))
    return
  fi
  case $prev in
    --format) COMPREPLY=($(compgen -W "jpg bmp" -- "$cur")); return ;;
    --size | --frames | --fps | --start | --duration | --background | --source | --digits | \
      --memory-limit | --max-frames) return ;;
  esac
  local options
  case $command in
    make) options="--output --player --ping-pong --background --source --size --fps --start --duration --no-autorotate --max-frames --help" ;;
    demo) options="--output --player --size --frames --ping-pong --help" ;;
    info) options="--json --frames --memory-limit --help" ;;
    extract) options="--output --format --digits --memory-limit --help" ;;
    play) options="--player --help" ;;
    wrap) options="--output --player --help" ;;
    unwrap) options="--output --help" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    # One name a line, so that a name with spaces stays one word; readline quotes it.
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _tarvomi tarvomi
