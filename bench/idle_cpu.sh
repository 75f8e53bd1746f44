#!/bin/sh
# Idle CPU of qelm-desktop against MiniBrowser, and its tray API connections: see bench/README.md.
# Usage: bench/idle_cpu.sh [--build-dir DIR] [--window SECONDS] [--settle SECONDS] [--keep]
exec "$(dirname "$0")/run-in-session.sh" idle_cpu.py "$@"
