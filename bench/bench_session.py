"""Shared machinery of the desktop benchmarks: one private X display, the stand-in service and
the fake desktop peers, and the two browsers measured side by side on the same loopback page.

The browsers are the program (qelm-desktop) and WebKitGTK's own MiniBrowser, both with
WEBKIT_DISABLE_COMPOSITING_MODE=1 (the program sets it for itself) and the same environment.
Each browser gets a HOME of its own, kept for the whole run, so that launches after the
first one start warm, as a user's do. Run under `dbus-run-session` (the .sh wrappers do).
"""

import glob
import http.server
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
PEERS = os.path.join(SOURCE_DIR, "tests", "e2e", "peers")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
from loopback_ports import build_ports, free_port  # noqa: E402
from procfs import process_name, process_tree  # noqa: E402


# The build measured unless --build-dir names another.
DEFAULT_BUILD_DIR = os.environ.get("QELM_BUILD_DIR", os.path.join(SOURCE_DIR, "build-bench"))
# Where the stand-in's site and API move when a Relay takes their ports.
STAND_IN_SITE_PORT = free_port()
STAND_IN_API_PORT = free_port()
# The stand-in page's background (body{background:#0a0a0b}): the page is painted once it shows.
PAGE_BACKGROUND = (0x0a, 0x0a, 0x0b)
SCREEN = (1600, 1000)


def find_minibrowser():
    for pattern in ("/usr/lib/*/webkit2gtk-4.1/MiniBrowser", "/usr/libexec/webkit2gtk-4.1/MiniBrowser"):
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    return None


def add_build_dir_option(parser):
    parser.add_argument("--build-dir", default=DEFAULT_BUILD_DIR)


def build_paths(build_dir):
    program = os.path.join(build_dir, "src", "qelm-desktop")
    stand_in = os.path.join(build_dir, "tests", "stand-in", "qelm-stand-in")
    for path in (program, stand_in):
        if not os.access(path, os.X_OK):
            raise RuntimeError("not built: %s (build the targets qelm-desktop and qelm-stand-in)" % path)
    return program, stand_in


def median(values):
    return statistics.median(values) if values else float("nan")


def ratio(a, b):
    return a / b if b else float("nan")


# --- process trees ---

def start_time(pid):
    """The process's start time in ticks since boot: with the pid, it names one process for sure."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[19])
    except (OSError, IndexError, ValueError):
        return None


def has_children(pid):
    """True once any thread of the process has started a child."""
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return False
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/children" % (pid, tid)) as f:
                if f.read().strip():
                    return True
        except OSError:
            continue
    return False


CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime+stime of the process, plus cutime+cstime of the children it has reaped."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    # After the comm field: state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14).
    return sum(int(fields[i]) for i in (11, 12, 13, 14)) / CLOCK_TICK


WEBKIT_NAMES = ("WebKit", "MiniBrowser", "qelm-desktop")


def foreign_webkit(tree):
    """Pids of WebKit processes outside `tree` (other people's tests, say). They share library
    pages with the tree and so lower its PSS and USS while they run."""
    mine = set(tree)
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) not in mine and process_name(int(entry)).startswith(WEBKIT_NAMES):
            found.append(int(entry))
    return found


def rollup(pid):
    """The fields of /proc/<pid>/smaps_rollup, in kB."""
    values = {}
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 3 and parts[-1] == "kB":
                    values[parts[0].rstrip(":")] = int(parts[-2])
    except OSError:
        pass
    return values


def tree_memory(pid):
    """[(pid, name, Pss kB, Uss kB, Rss kB)] for the whole tree."""
    rows = []
    for p in process_tree(pid):
        r = rollup(p)
        if not r:
            continue
        uss = r.get("Private_Clean", 0) + r.get("Private_Dirty", 0)
        rows.append((p, process_name(p), r.get("Pss", 0), uss, r.get("Rss", 0)))
    return rows


ARENA_ALIGNMENT = 64 << 20   # glibc's per-thread malloc heaps: 64 MiB reservations, so aligned
THREAD_STACK = 8 << 20       # the default thread stack, below a one-page guard


def smaps_by_mapping(pid):
    """Pss (kB) per mapping name of one process: the file's path, [heap], [stack] and so on;
    nameless mappings are told apart as malloc arenas of threads, thread stacks, executable
    memory (JIT code) or other [anon]."""
    vmas = []
    try:
        with open("/proc/%d/smaps" % pid) as f:
            for line in f:
                first = line.split(None, 1)[0]
                if "-" in first and not first.endswith(":"):
                    parts = line.split(None, 5)
                    start, end = (int(x, 16) for x in parts[0].split("-"))
                    vmas.append([start, end, parts[1], parts[5].strip() if len(parts) > 5 else "", 0])
                elif first == "Pss:" and vmas:
                    vmas[-1][4] = int(line.split()[1])
    except OSError:
        return {}
    totals = {}
    for i, (start, end, perms, name, pss) in enumerate(vmas):
        if not name:
            after = vmas[i + 1] if i + 1 < len(vmas) else None
            before = vmas[i - 1] if i > 0 else None
            if "x" in perms:
                name = "[anon: executable, JIT code]"
            elif start % ARENA_ALIGNMENT == 0 and after and not after[3] and after[2].startswith("---") \
                    and after[0] == end and (after[1] - start) == ARENA_ALIGNMENT:
                name = "[anon: malloc arenas of threads]"
            elif end - start == THREAD_STACK and before and not before[3] and before[2].startswith("---") \
                    and before[1] == start and before[1] - before[0] == 4096:
                name = "[anon: thread stacks]"
            else:
                name = "[anon]"
        totals[name] = totals.get(name, 0) + pss
    return totals


def thread_cpu(pid):
    """{(tid, name): seconds on a CPU} of each thread now alive in the process, from schedstat
    (nanoseconds, where stat counts whole clock ticks)."""
    found = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return found
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                found[(int(tid), name)] = int(f.read().split()[0]) / 1e9
        except (OSError, IndexError, ValueError):
            continue
    return found


def thread_names(pid):
    names = []
    for tid in sorted(os.listdir("/proc/%d/task" % pid), key=int):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                names.append(f.read().strip())
        except OSError:
            continue
    return names


# --- the display, the service and the peers ---

class Session:
    def __init__(self, build_dir, keep=False, screen=SCREEN, quiet_page=False, keep_alive_api=False,
                 site_handler=None):
        """quiet_page: the site is served through a Relay that drops the steering script.
        keep_alive_api: the tray API is served through a Relay that keeps connections open.
        site_handler: the site is served through a Relay that lets it answer first (see Relay)."""
        self.screen = screen
        self.site_relay = self.api_relay = None
        self.program, self.stand_in = build_paths(build_dir)
        # The ports this build compiled in (see loopback_ports.build_ports).
        ports = build_ports(build_dir)
        self.site_port = ports["QELM_SITE_PORT"]
        self.api_port = ports["QELM_API_PORT"]
        self.update_port = ports["QELM_UPDATE_PORT"]
        self.site_url = "http://127.0.0.1:%d/" % self.site_port
        self.minibrowser = find_minibrowser()
        if not self.minibrowser:
            raise RuntimeError("MiniBrowser not found (Debian ships it in libwebkit2gtk-4.1-0)")
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise RuntimeError("no session bus: run under dbus-run-session (see bench/README.md)")
        self.keep = keep
        self.tmp = tempfile.mkdtemp(prefix="qelm-bench-")
        self.request_log = os.path.join(self.tmp, "requests.jsonl")
        self._services = []
        self._browsers = []
        self._root = None
        self.display = None
        try:
            self._start_display()
            relay_site = quiet_page or site_handler is not None
            site_port = STAND_IN_SITE_PORT if relay_site else self.site_port
            api_port = STAND_IN_API_PORT if keep_alive_api else self.api_port
            self._start_stand_in(site_port, api_port)
            if relay_site:
                self.site_relay = Relay(self.site_port, site_port, quiet=quiet_page, handler=site_handler)
            if keep_alive_api:
                self.api_relay = Relay(self.api_port, api_port)
            self._start_peer("fake_notifications.py", os.path.join(self.tmp, "notifications.jsonl"))
            self._start_peer("fake_status_notifier_watcher.py", os.path.join(self.tmp, "watcher.jsonl"))
        except BaseException:
            self.close()
            raise

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % self.screen,
                                 "-nolisten", "tcp"], pass_fds=(write_fd,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self._services.append(proc)
        with os.fdopen(read_fd, "rb") as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode()

    def _start_stand_in(self, site_port, api_port):
        updates = os.path.join(self.tmp, "updates")
        os.makedirs(updates)
        proc = subprocess.Popen([self.stand_in, "--site-port", str(site_port), "--api-port", str(api_port),
                                 "--update-port", str(self.update_port), "--log", self.request_log, "--update-dir", updates],
                                stdout=subprocess.PIPE, text=True)
        self._services.append(proc)
        if proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the stand-in service did not start (are ports %d, %d and %d free?)"
                               % (site_port, api_port, self.update_port))

    def _start_peer(self, script, record):
        proc = subprocess.Popen(["/usr/bin/python3", os.path.join(PEERS, script), record], env=self.env("peers"),
                                stdout=subprocess.PIPE, text=True)
        self._services.append(proc)
        if proc.stdout.readline().strip() != "ready":
            raise RuntimeError(script + " did not start")

    def env(self, who):
        """The environment of one browser (or the peers), with a HOME of its own."""
        home = os.path.join(self.tmp, who, "home")
        runtime = os.path.join(self.tmp, who, "runtime")
        if not os.path.isdir(home):
            os.makedirs(home)
            os.makedirs(runtime, mode=0o700)
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "DISPLAY": self.display,
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
        })
        for name in ("WAYLAND_DISPLAY", "APPIMAGE"):
            env.pop(name, None)
        return env

    # --- the browsers ---

    def command(self, who):
        if who == "program":
            return [self.program]
        return [self.minibrowser, self.site_url]

    def launch(self, who):
        """Starts one browser in a process group of its own; returns (Popen, start time)."""
        env = self.env(who)
        cmd = self.command(who)
        start = time.monotonic()
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self._browsers.append(proc)
        return proc, start

    def stop(self, proc):
        """Ends the browser and everything it started (its WebKit processes)."""
        tree = [(p, start_time(p)) for p in process_tree(proc.pid)[1:]] if proc.poll() is None else []
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        # WebKit's helpers end when their UI process goes; whatever is left goes with its group.
        def left():
            return [p for p, t in tree if t is not None and start_time(p) == t]
        wait_until(lambda: not left(), timeout=5, interval=0.02)
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except OSError:
            pass
        for p in left():
            try:
                os.kill(p, signal.SIGKILL)
            except OSError:
                pass
        if proc in self._browsers:
            self._browsers.remove(proc)

    # --- what the service and the screen saw ---

    def log_size(self):
        try:
            return os.path.getsize(self.request_log)
        except OSError:
            return 0

    def requests_since(self, offset):
        if not os.path.exists(self.request_log):
            return []
        with open(self.request_log, "rb") as f:
            f.seek(offset)
            data = f.read()
        # A line may still be half written: only whole lines count.
        lines = data.split(b"\n")[:-1]
        return [json.loads(line) for line in lines if line.strip()]

    def root_window(self):
        if self._root is None:
            import gi
            gi.require_version("Gdk", "3.0")
            from gi.repository import Gdk
            self._gdk = Gdk
            display = Gdk.Display.open(self.display)
            if display is None:
                raise RuntimeError("cannot open display " + self.display)
            self._root = display.get_default_screen().get_root_window()
        return self._root

    def page_painted(self, rows=(400, 550), left=300, width=600):
        """True once the page's background fills most of two lines that both windows cover."""
        hits = total = 0
        for y in rows:
            root = self.root_window()
            pixbuf = self._gdk.pixbuf_get_from_window(root, left, y, width, 1)
            if pixbuf is None:
                return False
            pixels, channels = pixbuf.get_pixels(), pixbuf.get_n_channels()
            for x in range(0, width, 10):
                total += 1
                if tuple(pixels[x * channels:x * channels + 3]) == PAGE_BACKGROUND:
                    hits += 1
        return hits * 2 > total

    def window_of(self, pid):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                             env=self.env("peers"), capture_output=True, text=True).stdout.split()
        return out[-1] if out else None

    def window_size(self, window):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env("peers"),
                             capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))

    def move(self, window, x, y):
        subprocess.run(["xdotool", "windowmove", window, str(x), str(y)], env=self.env("peers"), capture_output=True)

    def resize(self, window, width, height):
        subprocess.run(["xdotool", "windowsize", window, str(width), str(height)], env=self.env("peers"),
                       capture_output=True)

    def close(self):
        for proc in list(self._browsers):
            self.stop(proc)
        for proc in reversed(self._services):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self._services = []
        for relay in (self.site_relay, self.api_relay):
            if relay:
                relay.close()
        self.site_relay = self.api_relay = None
        if self.keep:
            print("kept the run's files in " + self.tmp)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# The stand-in's pages carry a script by which tests steer them: it asks the API port for a
# place to go four times a second. That keeps every browser showing the page busy (some 7 %
# of a core, with run-to-run swings larger than the figures measured beside it).
STEERING_SCRIPT = re.compile(r"<script>(?:(?!</script>).)*?__control/navigation.*?</script>", re.S)


class Relay:
    """An HTTP/1.1 server on `port` that hands each request on to the stand-in at
    `upstream_port` (which still logs it) and answers what the stand-in answered.

    It keeps a client's connection open for as long as the client does, and records the
    client port of each request (`requests`: [(path, port)]). With `quiet`, HTML answers lose
    the stand-in's steering script (`scripts_dropped` counts them). A `handler(method, path,
    body)` may answer a request itself with (status, content type, bytes), or None to pass it on."""

    HOP_HEADERS = {"connection", "keep-alive", "transfer-encoding", "content-length", "content-encoding"}

    def __init__(self, port, upstream_port, quiet=False, handler=None):
        upstream = "http://127.0.0.1:%d" % upstream_port
        relay = self
        self.requests = []
        self.scripts_dropped = 0
        self._lock = threading.Lock()

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def relay(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else None
                with relay._lock:
                    relay.requests.append((self.path.split("?", 1)[0], self.client_address[1]))
                own = handler(self.command, self.path, body) if handler else None
                if own:
                    status, kind, reply = own
                    self.send_response(status)
                    self.send_header("Content-Type", kind)
                    self.send_header("Cache-Control", "no-store")
                    self.send_header("Content-Length", str(len(reply)))
                    self.end_headers()
                    self.wfile.write(reply)
                    return
                headers = {k: v for k, v in self.headers.items()
                           if k.lower() not in self.HOP and k.lower() not in ("host", "accept-encoding")}
                request = urllib.request.Request(upstream + self.path, data=body, headers=headers,
                                                 method=self.command)
                try:
                    with urllib.request.urlopen(request, timeout=10) as response:
                        status, answer, reply = response.status, response.headers, response.read()
                except urllib.error.HTTPError as e:
                    status, answer, reply = e.code, e.headers, e.read()
                kind = answer.get("Content-Type", "")
                if quiet and kind.startswith("text/html"):
                    text, count = STEERING_SCRIPT.subn("", reply.decode("utf-8"))
                    with relay._lock:
                        relay.scripts_dropped += count
                    reply = text.encode("utf-8")
                self.send_response(status)
                for k, v in answer.items():
                    if k.lower() not in self.HOP and k.lower() not in ("date", "server"):
                        self.send_header(k, v)
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            HOP = Relay.HOP_HEADERS
            do_GET = do_PUT = do_POST = relay

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, name="relay-%d" % port, daemon=True)
        self._thread.start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=5)


def prepare():
    """Sets up the benchmark's own process: its standard error back from the wrapper (see
    run-in-session.sh), the loopback interface up in a fresh network namespace, and SIGTERM
    and SIGHUP unwinding like Ctrl-C so that the session's cleanup runs."""
    fd = os.environ.pop("QELM_BENCH_STDERR_FD", "")
    if fd.isdigit():
        os.dup2(int(fd), 2)
        os.close(int(fd))
    _loopback_up()

    def handler(signum, frame):
        raise KeyboardInterrupt
    for s in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, handler)


def _loopback_up():
    import fcntl
    import socket
    import struct
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(sock, SIOCGIFFLAGS, request))[1]
        if not flags & IFF_UP:
            fcntl.ioctl(sock, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


def run(main):
    """Runs a benchmark's main: its status (0 targets met, 1 a target missed), 2 on errors,
    130 when interrupted."""
    try:
        return main()
    except KeyboardInterrupt:
        print("interrupted", file=sys.stderr)
        return 130
    except (RuntimeError, OSError, subprocess.SubprocessError) as e:
        print("error: %s" % e, file=sys.stderr)
        return 2


def wait_until(predicate, timeout, interval=0.005):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)
