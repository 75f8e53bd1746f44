"""Makes python3-dbus and python3-gi importable when the peers run under another Python.

Debian installs both for its own /usr/bin/python3; a Python found first on PATH (a version
manager's, say) lacks them. A peer run as a program is restarted under /usr/bin/python3;
a module imported by a test under a Python of the same minor version gets Debian's package
folder on its path instead.
"""

import os
import sys

SYSTEM_PYTHON = "/usr/bin/python3"
SYSTEM_PACKAGES = "/usr/lib/python3/dist-packages"


def _importable():
    try:
        import dbus  # noqa: F401
        import gi  # noqa: F401
        return True
    except ImportError:
        return False


def ensure(run_as_program):
    if _importable():
        return
    if run_as_program and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) \
            and os.access(SYSTEM_PYTHON, os.X_OK):
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    if os.path.isdir(SYSTEM_PACKAGES) and SYSTEM_PACKAGES not in sys.path:
        sys.path.append(SYSTEM_PACKAGES)
