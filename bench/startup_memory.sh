#!/bin/sh
# Start-up time and memory of qelm-desktop against MiniBrowser: see bench/README.md.
# Usage: bench/startup_memory.sh [--build-dir DIR] [--runs N] [--idle SECONDS] [--keep]
exec "$(dirname "$0")/run-in-session.sh" startup_memory.py "$@"
