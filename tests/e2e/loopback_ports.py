"""The stand-in's loopback ports, as the tests and the benchmarks find them."""

import os
import re
import socket


def free_port():
    """A port of 127.0.0.1 that is free now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stand_in_port(name, cache=None):
    """The port the loopback build compiled in under `name` (QELM_SITE_PORT, ...): from the
    environment, else from the build's CMake cache when one is named, else a port free now."""
    if os.environ.get(name):
        return int(os.environ[name])
    if cache is None:
        return free_port()
    with open(cache, encoding="utf-8") as f:
        return int(re.search(r"^%s:\w+=(\d+)$" % name, f.read(), re.M).group(1))
