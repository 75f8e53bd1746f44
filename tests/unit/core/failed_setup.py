"""A test suite whose set-up fails is a failed run in ctest, never a skipped one.

The stand-in update suite starts the stand-in in its set-up; with the suite's update port
held, the stand-in cannot start and the set-up's assertion fails. ctest, run on this folder
as a user runs it, must then report the suite's tests failed and end with a failure; with
the port free, the same run passes.
Usage: failed_setup.py CTEST BINARY_DIR
"""

import os
import re
import socket
import subprocess
import sys

SUITE = "StandInUpdates"


def run_suite(ctest, folder, env):
    # --test-dir keeps this run's Testing/ files in the folder, apart from the outer run's.
    return subprocess.run([ctest, "--test-dir", folder, "-R", r"^%s\." % SUITE, "--timeout", "60"],
                          env=env, capture_output=True, text=True, timeout=240)


def outcomes(output):
    """{test name: ctest's word for it} from ctest's progress lines."""
    found = {}
    for name, words in re.findall(r"Test +#\d+: (%s\.\S+) \.*\s*(.*?)\s+[\d.]+ sec" % SUITE, output):
        found[name] = words.strip("* ")
    return found


def main():
    ctest, folder = sys.argv[1:3]
    with socket.socket() as held:
        held.bind(("127.0.0.1", 0))
        held.listen()
        update_port = held.getsockname()[1]
        failing = run_suite(ctest, folder, dict(os.environ, QELM_TEST_BASE_PORT=str(update_port - 2)))
    passing = run_suite(ctest, folder, {k: v for k, v in os.environ.items() if k != "QELM_TEST_BASE_PORT"})

    problems = []
    failed = outcomes(failing.stdout)
    if failing.returncode == 0 or len(failed) != 3 or set(failed.values()) != {"Failed"}:
        problems.append("with the update port %d held: status %d, tests %s" % (update_port, failing.returncode, failed))
    passed = outcomes(passing.stdout)
    if passing.returncode != 0 or len(passed) != 3 or set(passed.values()) != {"Passed"}:
        problems.append("with the port free: status %d, tests %s" % (passing.returncode, passed))
    if problems:
        print("\n".join(problems))
        print("--- the run with the port held:\n" + failing.stdout + failing.stderr)
        return 1
    print("held port: %s; free port: %s" % (failed, passed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
