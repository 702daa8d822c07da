# bash completion for vagapedia, vagapedia-builder and vagapedia-dump           -*- shell-script -*-
# Installed under each program's name in bash-completion's folder, so that whichever program is
# completed first loads it; it registers all three. Titles come from the guide the same command
# line would open, through the viewer's own `--complete PREFIX`.

# The word as the program will get it: backslashes and quotes taken off, nothing expanded (no
# variable, no command, no tilde but a leading ~/).
_vagapedia_dequote()
{
    local in=$1 out= c q= i
    for ((i = 0; i < ${#in}; i++)); do
        c=${in:i:1}
        if [[ $q == "'" ]]; then
            if [[ $c == "'" ]]; then q=; else out+=$c; fi
        elif [[ $q == '"' ]]; then
            if [[ $c == '"' ]]; then
                q=
            elif [[ $c == '\' && ${in:i+1:1} == [\$\`\"\\] ]]; then
                ((i++))
                out+=${in:i:1}
            else
                out+=$c
            fi
        elif [[ $c == '\' ]]; then
            ((i++))
            out+=${in:i:1}
        elif [[ $c == "'" || $c == '"' ]]; then
            q=$c
        else
            out+=$c
        fi
    done
    [[ $out == '~' || $out == '~/'* ]] && out=$HOME${out:1}
    printf '%s' "$out"
}

# The options of a program, from its usage: every -x and --name it lists (the hidden --complete
# is not there).
_vagapedia_options()
{
    "$1" --help 2>/dev/null | grep -oE -- '(^|[[ |])--?[A-Za-z][-A-Za-z]*' | grep -oE -- '--?[A-Za-z][-A-Za-z]*' | sort -u
}

_vagapedia()
{
    local cur prev words cword split
    _init_completion -s -n : || return

    case $prev in
        -g | --guide)
            _filedir -d
            return
            ;;
    esac
    $split && return

    local i guide=() options=1
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --) options= ;;
            --search) [[ $options ]] && return ;;  # its words are a search's: nothing to complete
            -g | --guide) [[ $options ]] && guide=(-g "$(_vagapedia_dequote "${words[i + 1]}")") ;;
        esac
    done
    if [[ $options && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_vagapedia_options "$1")" -- "$cur"))
        return
    fi
    local prefix title
    prefix=$(_vagapedia_dequote "$cur")
    COMPREPLY=()
    local q=${cur:0:1}
    while IFS= read -r title; do
        case $q in
            \')  # inside single quotes: a quote closes, is escaped and opens again
                title=${title//\'/\'\\\'\'}
                COMPREPLY+=("'$title'")
                ;;
            \")  # inside double quotes: \ " $ and ` escaped
                title=${title//\\/\\\\}
                title=${title//\"/\\\"}
                title=${title//\$/\\\$}
                title=${title//\`/\\\`}
                COMPREPLY+=("\"$title\"")
                ;;
            *) COMPREPLY+=("$(printf '%q' "$title")") ;;
        esac
    done < <("$1" "${guide[@]}" --complete "$prefix" 2>/dev/null)
    __ltrim_colon_completions "$cur"
} &&
    complete -F _vagapedia vagapedia

_vagapedia_builder()
{
    local cur prev words cword split
    _init_completion -s || return
    case $prev in
        --encoding)
            COMPREPLY=($(compgen -W 'utf-8 cp437 cp1252 latin1' -- "$cur"))
            return
            ;;
    esac
    $split && return
    [[ $cur == -* ]] && COMPREPLY=($(compgen -W "$(_vagapedia_options "$1")" -- "$cur"))
} &&
    complete -F _vagapedia_builder vagapedia-builder

_vagapedia_dump()
{
    local cur prev words cword split
    _init_completion -s || return
    case $prev in
        -g | --guide | html)
            _filedir -d
            return
            ;;
    esac
    $split && return
    local i
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == search ]] && return  # the words of a search
    done
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_vagapedia_options "$1")" -- "$cur"))
    else
        COMPREPLY=($(compgen -W 'print check search html' -- "$cur"))
    fi
} &&
    complete -F _vagapedia_dump vagapedia-dump

# ex: filetype=sh
