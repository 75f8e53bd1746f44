"""Test harness: the real binary on a private X display and session bus, beside the stand-in service.

Each test file runs under its own `dbus-run-session` (see CMakeLists.txt). A Desktop starts
Xvfb, the stand-in service and the fake desktop peers, gives the program a private HOME,
and stops everything it started when it is closed.
"""

import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from loopback_ports import stand_in_port
from procfs import process_environment, process_name, process_tree  # noqa: F401 (re-exported)

BINARY = os.environ.get("QELM_BINARY", "")
STAND_IN = os.environ.get("QELM_STAND_IN", "")
SOURCE_DIR = os.environ.get("QELM_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
PEERS = os.path.join(SOURCE_DIR, "tests", "e2e", "peers")


# The ports the build compiled in (handed over by ctest), else ports free now.
SITE_PORT = stand_in_port("QELM_SITE_PORT")
API_PORT = stand_in_port("QELM_API_PORT")
UPDATE_PORT = stand_in_port("QELM_UPDATE_PORT")
SITE = "http://127.0.0.1:%d" % SITE_PORT
API = "http://127.0.0.1:%d" % API_PORT
UPDATES = "http://127.0.0.1:%d" % UPDATE_PORT
APP_IDENTIFIER = "test.qelm.desktop"
# The loopback build's update key (scripts/build-loopback makes it), which the program trusts.
UPDATE_KEY = os.path.join(os.environ.get("QELM_BUILD_DIR", ""), "test-keys", "update.key")


def wait_for(predicate, timeout=20.0, interval=0.1, what="condition"):
    """Polls `predicate` until it returns a truthy value; fails the test after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def settle(menu, quiet=1.0, timeout=15.0):
    """Waits until the tray menu's layout has stopped changing for `quiet` seconds, so that a
    click reaches the entry it names rather than one of a menu that is being replaced."""
    deadline = time.monotonic() + timeout
    revision, since = menu.layout()[0], time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.1)
        current = menu.layout()[0]
        if current != revision:
            revision, since = current, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return
    raise AssertionError("the tray menu kept changing")


def set_next_navigation(address):
    """The site's pages pick this up and assign it to their location, as a link click would."""
    request = urllib.request.Request(API + "/__control/navigation", data=address.encode(), method="PUT")
    urllib.request.urlopen(request, timeout=5).close()


def read_json_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def sign(path):
    """The base64 of the minisign signature file of `path`, made by the real minisign tool."""
    subprocess.run(["minisign", "-S", "-s", UPDATE_KEY, "-m", path, "-x", path + ".minisig"], check=True,
                   stdin=subprocess.DEVNULL, capture_output=True)
    with open(path + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


class Desktop:
    def __init__(self, notifications=True, watcher=False, window_manager=False, update_dir=None):
        self.tmp = tempfile.mkdtemp(prefix="qelm-e2e-")
        self.home = os.path.join(self.tmp, "home")
        self.config_home = os.path.join(self.home, ".config")
        self.runtime_dir = os.path.join(self.tmp, "runtime")
        self.fake_bin = os.path.join(self.tmp, "bin")
        for d in (self.home, self.config_home, self.fake_bin):
            os.makedirs(d, exist_ok=True)
        os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
        self.request_log = os.path.join(self.tmp, "requests.jsonl")
        self.notification_log = os.path.join(self.tmp, "notifications.jsonl")
        self.watcher_log = os.path.join(self.tmp, "watcher.jsonl")
        self.update_dir = update_dir or os.path.join(self.tmp, "updates")
        os.makedirs(self.update_dir, exist_ok=True)
        self._processes = []
        self.programs = []
        try:
            self._isolate_activated_services()
            self._start_display()
            if window_manager:
                self._start_window_manager()
            self._start_stand_in()
            if notifications:
                self._start_peer("fake_notifications.py", self.notification_log)
            if watcher:
                self._start_peer("fake_status_notifier_watcher.py", self.watcher_log)
        except BaseException:
            self.close()
            raise

    # --- environment ---

    def env(self, extra=None):
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "DISPLAY": self.display,
            "PATH": self.fake_bin + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "LIBGL_ALWAYS_SOFTWARE": "1",
        })
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("APPIMAGE", None)
        if extra:
            env.update(extra)
        return env

    def _isolate_activated_services(self):
        """Services the bus starts on demand (the accessibility bus among them) get this desktop's
        HOME and runtime folder, so no two test sessions share a socket in root's own HOME."""
        subprocess.run(["dbus-update-activation-environment",
                        "HOME=" + self.home, "XDG_RUNTIME_DIR=" + self.runtime_dir,
                        "XDG_CACHE_HOME=" + os.path.join(self.home, ".cache"),
                        "XDG_CONFIG_HOME=" + self.config_home], check=True, capture_output=True)

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self._processes.append(proc)
        number = b""
        with os.fdopen(read_fd, "rb") as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode()

    def _start_window_manager(self):
        wm = shutil.which("openbox") or shutil.which("xfwm4") or shutil.which("metacity")
        if not wm:
            raise unittest.SkipTest("no window manager installed")
        self._processes.append(subprocess.Popen([wm], env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(),
                                        capture_output=True, text=True).stdout.find("window id") >= 0,
                 what="the window manager")

    def _start_stand_in(self):
        proc = subprocess.Popen([STAND_IN, "--site-port", str(SITE_PORT), "--api-port", str(API_PORT), "--update-port", str(UPDATE_PORT),
                                 "--log", self.request_log, "--update-dir", self.update_dir],
                                stdout=subprocess.PIPE, stderr=sys.stderr, text=True)
        self._processes.append(proc)
        if proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the stand-in service did not start")

    def _start_peer(self, script, record):
        proc = subprocess.Popen([sys.executable, os.path.join(PEERS, script), record], env=self.env(),
                                stdout=subprocess.PIPE, stderr=sys.stderr, text=True)
        self._processes.append(proc)
        if proc.stdout.readline().strip() != "ready":
            raise RuntimeError(script + " did not start")

    # --- the program ---

    def launch(self, args=(), env=None, wrapper=(), binary=None):
        # Standard error goes to a file: a full pipe would stall the program.
        err_path = os.path.join(self.tmp, "program-%d.err" % len(self.programs))
        with open(err_path, "w") as err:
            proc = subprocess.Popen(list(wrapper) + [binary or BINARY] + list(args), env=self.env(env),
                                    stdout=subprocess.DEVNULL, stderr=err, text=True)
        proc.err_path = err_path
        self.programs.append(proc)
        return proc

    @staticmethod
    def stderr_of(proc):
        with open(proc.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self, proc, sig=signal.SIGTERM):
        if proc.poll() is None:
            proc.send_signal(sig)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def write_flag(self, content):
        d = os.path.join(self.config_home, APP_IDENTIFIER)
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "start-minimized"), "wb") as f:
            f.write(content)

    # --- what a user or a peer can see ---

    def wait_for_first_poll(self):
        """Until the program has asked the tray API once (its answer then reaches the tray)."""
        wait_for(lambda: self.requests("api", "/api/desktop/tray"), timeout=30, what="the first tray poll")

    def requests(self, server=None, path=None):
        return [r for r in read_json_lines(self.request_log)
                if (server is None or r["server"] == server) and (path is None or r["path"] == path)]

    def notifications(self):
        return [n for n in read_json_lines(self.notification_log) if n.get("method") == "Notify"]

    def visible_windows(self, name="QELM"):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"], env=self.env(),
                             capture_output=True, text=True).stdout
        return [w for w in out.split() if w]

    @staticmethod
    def descendants(pid):
        """PIDs of every process below `pid`."""
        return process_tree(pid)[1:]

    def close(self):
        for proc in self.programs:
            for child in self.descendants(proc.pid) if proc.poll() is None else []:
                try:
                    os.kill(child, signal.SIGKILL)
                except OSError:
                    pass
            self.stop(proc)
            # What the program said, for the log of a failed test.
            err = self.stderr_of(proc)
            lines = [l for l in err.splitlines() if l.strip() and "dbus-daemon" not in l]
            if lines:
                sys.stderr.write("--- program %d (exit %s) stderr:\n%s\n" % (proc.pid, proc.returncode, "\n".join(lines[-20:])))
        for proc in reversed(self._processes):
            self.stop(proc)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main():
    if not BINARY or not STAND_IN:
        print("QELM_BINARY and QELM_STAND_IN must be set", file=sys.stderr)
        sys.exit(2)
    unittest.main(verbosity=2)
