#!/usr/bin/env bash
# scripts/install_packages.sh while another program holds a lock of the package manager's, played
# by hold_record_lock: the install waits while the lock is held, saying so (but apt's own wait for
# dpkg's lock now and then says nothing, see seen_waiting), then goes on once it is free; held past
# the wait allowed, it fails with its plain message, apt's naming the lock. For the package lists'
# lock (apt-get update) and dpkg's (apt-get install), held by a process apt can name or by one it
# cannot (its shorter message), in English and in French, whose catalogue translates that shorter
# message. Changes nothing: the package asked for is one installed by hand, at its installed
# version. Needs root and apt-get (skipped otherwise: the locks are the machine's own), and the
# French locale (Debian's locales-all).
#
# Usage: install_packages_test.sh SCRIPT HOLD_RECORD_LOCK
set -euo pipefail
script=$1
hold=$2

((EUID == 0)) || { echo "skipped: the package manager's locks are taken as root"; exit 77; }
command -v apt-get >/dev/null || { echo "skipped: no apt-get here"; exit 77; }
source "$(dirname "$0")/package_test_support.sh"
locale -a | grep -ix 'fr_FR.utf-\?8' >/dev/null || fail "no fr_FR.UTF-8 locale here (scripts/test.sh installs locales-all)"
package=$(apt-mark showmanual | sed -n 1p)
[[ -n $package ]] || { echo "skipped: no package installed by hand to ask for"; exit 77; }
installed=$package=$(dpkg-query -W -f='${Version}' "$package")

# hold_lock LOCK KIND: holds LOCK until release_lock, as a process that apt can name (KIND
# named) or cannot (unnamed).
hold_lock() {
    local options=()
    [[ $2 == named ]] || options=(--unnamed)
    coproc holder { exec "$hold" "${options[@]}" "$1"; }
    local said
    read -r said <&"${holder[0]}" || true
    [[ $said == held ]] || fail "could not hold $1"
}

release_lock() {
    [[ -n ${holder_PID:-} ]] || return 0
    kill "$holder_PID" 2>/dev/null || true
    wait "$holder_PID" || true
}
# Never leave a lock held behind, whatever ends the test.
trap 'release_lock; rm -rf "$work"' EXIT

# check CONDITION...: fails the test, showing what the script said, unless CONDITION holds.
check() {
    "$@" || fail "$case_name: $(printf '%q ' "$@")does not hold; the script said:"$'\n'"$(cat "$work/output")"
}

# processes_under PID: PID and the processes it started, with how long each has run and where
# each waits, to show what a script that took too long was doing.
processes_under() {
    ps -eo pid=,ppid=,etimes=,stat=,wchan:32=,args= | awk -v root="$1" '
        { line[$1] = $0; parent[$1] = $2 }
        END {
            for (pid in line) {
                for (p = pid; p != "" && p != root && p != 0; p = parent[p]) {}
                if (p == root) print line[pid]
            }
        }'
}

# seen_waiting LOCK PID: whether the script PID is seen waiting for LOCK: apt has named it. apt names
# it by its path in every language and every form of its message, but dpkg's lock, which apt-get
# install waits for itself, CI has seen it wait for its whole time without a word, now and then:
# for that one, apt-get install running for 2 s, time enough to have tried the lock it tries first.
seen_waiting() {
    says "$1" && return 0
    [[ $1 == */lock-frontend ]] || return 1
    processes_under "$2" | awk '$3 >= 2 && / apt-get / && / install / { found = 1 } END { exit !found }'
}

# says TEXT: whether the script has said TEXT so far.
says() {
    grep -qF -- "$1" "$work/output"
}

for language in C.UTF-8 fr_FR.UTF-8; do
    for holder_kind in named unnamed; do
        for lock in /var/lib/dpkg/lock-frontend /var/lib/apt/lists/lock; do
            case_name="$language, $lock held by a holder apt sees $holder_kind, then freed"
            hold_lock "$lock" "$holder_kind"
            LC_ALL=$language PREMIERS_PACKAGE_LOCK_WAIT=120 "$script" "$installed" </dev/null >"$work/output" 2>&1 &
            install=$!
            # On a machine busy with other builds apt has been seen to take over a minute to wait.
            started=$SECONDS
            until seen_waiting "$lock" $install || ! kill -0 $install 2>/dev/null || ((SECONDS - started > 300)); do
                sleep 0.1
            done
            if ! seen_waiting "$lock" $install; then
                running=$(processes_under $install)
                fail "$case_name: the script was not seen waiting for $lock $((SECONDS - started)) s after it started;" \
                    "it said:"$'\n'"$(cat "$work/output")"$'\n'"it was running:"$'\n'"${running:-nothing, it had ended}"
            fi
            sleep 2
            check kill -0 $install
            [[ $lock != */lists/lock ]] || check says "waiting for it, at most 120 seconds"
            release_lock
            status=0
            wait $install || status=$?
            check test $status -eq 0

            case_name="$language, $lock held by a holder apt sees $holder_kind, past the wait"
            hold_lock "$lock" "$holder_kind"
            status=0
            LC_ALL=$language PREMIERS_PACKAGE_LOCK_WAIT=3 "$script" "$installed" </dev/null >"$work/output" 2>&1 ||
                status=$?
            release_lock
            check test $status -eq 1
            # apt names the lock as "Could not get lock PATH" or, when its last try gives up,
            # "Unable to acquire the dpkg frontend lock (PATH)": either way, the path.
            check says "$lock"
            check says "Could not install $installed: install them by hand"
        done
    done
done
