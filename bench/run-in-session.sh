#!/bin/sh
# Runs one of the benchmark scripts beside this file in a private network namespace (when it can
# be had: the stand-in's ports, those the build compiled in, then cannot clash with tests running
# at the same time) and a private D-Bus session bus, whose daemon's chatter is dropped.
# Usage: bench/run-in-session.sh SCRIPT.py [ARGS...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
script="$here/$1"
shift
isolate=""
if unshare --net true 2>/dev/null; then
  isolate="unshare --net"
else
  echo "note: no private network namespace here; the build's stand-in ports must be free" >&2
fi
# The script takes its standard error back from descriptor 3.
exec 3>&2
export QELM_BENCH_STDERR_FD=3
exec $isolate dbus-run-session -- /usr/bin/python3 "$script" "$@" 2>/dev/null
