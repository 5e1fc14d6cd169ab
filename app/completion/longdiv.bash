# bash completion for longdiv: its options, the display names after --display, files after
# -o and --output, directories after --pictures. Installed as
# share/bash-completion/completions/longdiv, which bash-completion loads on first use.

_longdiv() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--display=w" comes as "--display", "=", "w" where = breaks words (the default).
    if [[ $cur == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        cur=${cur#*=}
    fi
    case $prev in
        --display)
            mapfile -t COMPREPLY < <(compgen -W 'window terminal none' -- "$cur")
            return
            ;;
        -o | --output)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        --pictures)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--output --digits --display --pictures --no-wait
            --cycle --quiet --help --version -o -q -h -V' -- "$cur")
    fi
}
complete -F _longdiv longdiv
