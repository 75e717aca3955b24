#!/usr/bin/env bash
# The wine server every test under wine shares. "start" makes wine's prefix, or brings it up to
# date, waits until the server wine started for that has written it and ended, then starts one
# server kept up until "stop" ends it: tests run side by side then never race to make the prefix
# or to start a server while another one is ending.
#
# Usage: wine_server.sh start|stop WINESERVER WINE_COMMAND...
# where WINE_COMMAND is the words that start wine (env WINEPREFIX=... wine), whose environment
# the server gets too.
set -euo pipefail
action=$1
server=$2
shift 2
environment=("${@:1:$#-1}")
wine=${*: -1}

case $action in
start)
    # A server left up by an interrupted test run is ended first, and so is the one a build's
    # discovery of the unit tests started.
    "${environment[@]}" "$server" -k 2>/dev/null || true
    "${environment[@]}" "$wine" wineboot -i
    "${environment[@]}" "$server" -w
    # It goes to the background on its own; its output goes nowhere, so that ctest does not wait
    # for it to close.
    "${environment[@]}" "$server" -p </dev/null >/dev/null 2>&1
    # The first program under a server starts wine's services, which live as long as the server
    # and keep the standard error they were given: here, nothing a test or ctest reads to its end.
    "${environment[@]}" "$wine" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    # Already ended when ctest repeats the tests (--repeat), each run ending the fixture.
    "${environment[@]}" "$server" -k 2>/dev/null || true
    ;;
*)
    echo "usage: $0 start|stop WINESERVER WINE_COMMAND..." >&2
    exit 2
    ;;
esac
