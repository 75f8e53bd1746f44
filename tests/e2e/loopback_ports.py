"""The stand-in's loopback ports, as the tests and the benchmarks find them."""

import os
import re
import socket


def free_port():
    """A port of 127.0.0.1 that is free now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


PORT_NAMES = ("QELM_SITE_PORT", "QELM_API_PORT", "QELM_UPDATE_PORT")


def stand_in_port(name):
    """The port the loopback build compiled in under `name` (QELM_SITE_PORT, ...): from the
    environment, else a port free now."""
    if os.environ.get(name):
        return int(os.environ[name])
    return free_port()


def build_ports(build_dir):
    """The three ports the loopback build in `build_dir` compiled in, by name: each from the
    environment when set, else from the build's CMake cache, read once for all three."""
    ports = {name: os.environ[name] for name in PORT_NAMES if os.environ.get(name)}
    if len(ports) < len(PORT_NAMES):
        with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
            cache = f.read()
        for name in PORT_NAMES:
            if name not in ports:
                found = re.search(r"^%s:\w+=(\d+)$" % name, cache, re.M)
                if not found:
                    raise RuntimeError("%s is not a loopback build: its cache has no %s" % (build_dir, name))
                ports[name] = found.group(1)
    return {name: int(port) for name, port in ports.items()}
