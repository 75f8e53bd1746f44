#!/bin/sh
# The web process's memory while a page's events reach its listener: see bench/README.md.
# Usage: bench/event_memory.sh [--build-dir DIR] [--emits N] [--window N] [--rest SECONDS] [--no-listener] [--keep]
exec "$(dirname "$0")/run-in-session.sh" event_memory.py "$@"
