#!/bin/bash
# The bash completion of peakpace, driven as bash drives it: commands,
# subcommands, options per command, category numbers and names from the
# program's help, and backup names from the prefix given on the line.
# Usage: test_completion.sh COMPLETION-FILE PEAKPACE
set -u
completion=$1
peakpace=$2
. /usr/share/bash-completion/bash_completion
. "$completion"

failures=0
# complete LINE: the completions for LINE (cursor at its end), one a line.
complete_line()
{
    local line=$1
    # Words as bash splits them: an escaped space stays in its word, raw.
    local marked=${line//\\ /$'\x01'}
    read -r -a COMP_WORDS <<< "$marked"
    COMP_WORDS=("${COMP_WORDS[@]//$'\x01'/\\ }")
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_WORDS[0]=$peakpace
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$peakpace ${line#* }"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _peakpace
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect()
{
    local line=$1 expected=$2 actual
    actual=$(complete_line "$line" | tr '\n' ' ' | sed 's/ $//')
    if [[ $actual != "$expected" ]]; then
        echo "FAIL: '$line' -> '$actual', expected '$expected'"
        failures=$((failures + 1))
    fi
}

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
mkdir -p "$prefix/drive_c/ProgramData/PeakPacePC/Backups"
touch "$prefix/drive_c/ProgramData/PeakPacePC/Backups/2026-12-01_10-00-00.reg" \
      "$prefix/drive_c/ProgramData/PeakPacePC/Backups/2026-12-01_10-00-00.info" \
      "$prefix/drive_c/ProgramData/PeakPacePC/Backups/2026-12-02_09-30-00.reg"

expect "peakpace " "backups ignore prefixes scan startup status"
expect "peakpace st" "startup status"
expect "peakpace backups " "list remove restore"
expect "peakpace startup " "disable enable list"
expect "peakpace scan --r" "--repair"
expect "peakpace status --" "--help --json --version --wineprefix"
expect "peakpace --wineprefix $prefix backups restore " "2026-12-01_10-00-00 2026-12-02_09-30-00"
expect "peakpace --wineprefix=$prefix backups remove 2026-12-02" "2026-12-02_09-30-00"
WINEPREFIX=$prefix expect "peakpace backups restore 2026-12-01" "2026-12-01_10-00-00"
expect "peakpace scan -c 1" "1 10 11 12 13 14"
expect "peakpace scan --category Broken\ U" 'Broken\ Uninstall\ entries'
expect "peakpace --wineprefix /nonexistent backups restore " ""

if ((failures)); then
    echo "$failures completion checks failed"
    exit 1
fi
echo "completion checks passed"
