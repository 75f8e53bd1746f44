#!/usr/bin/python3
"""Idle CPU of the program against WebKitGTK's MiniBrowser, and the program's tray connections.

Both browsers open http://127.0.0.1:47801/ (the stand-in's page) at the same time on one
Xvfb display, side by side at the same window size, and are left alone: the program polls
the tray API every 3 s, MiniBrowser only shows the page. SETTLE seconds after the page
loads, CPU time (utime+stime, and that of reaped children, from /proc/<pid>/stat) summed
over each process tree is taken over WINDOW seconds; the program's extra CPU is the
difference, as % of one core. Threads are sampled meanwhile, to show where it goes. Over
the same window, the stand-in's request log gives the program's tray polls (server "api",
path "/api/desktop/tray") and the TCP connections they came on (distinct client ports),
scaled to 20 polls.

--page: by default (quiet) the page is served without the script by which the tests steer
it: that script asks the API port for a place to go four times a second, which costs each
browser some 7 % of a core and swings by more than the 0.05 % looked for. "stand-in" keeps it.
--api: the stand-in (cpp-httplib) ends a kept-alive connection after 5 requests, so its log
can show no fewer than 4 connections per 20 polls; "keep-alive" puts a relay before it that
keeps connections open for as long as the program does, and counts them itself.

Run through bench/idle_cpu.sh (it supplies the private session bus).
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_session as bs  # noqa: E402

TARGET_EXTRA_CPU_PERCENT = 0.05
TARGET_CONNECTIONS = 1
TRAY_PATH = "/api/desktop/tray"
SCREEN = (2500, 1000)


def tree_cpu(pid):
    """{(pid, start time): (name, cpu seconds)} of the whole tree."""
    return {(p, bs.start_time(p)): (bs.process_name(p), bs.cpu_seconds(p) or 0.0) for p in bs.process_tree(pid)}


def cpu_delta(before, after):
    """{name: seconds} spent between the two samples, by process name; a process that started in
    between counts from zero."""
    spent = {}
    for key, (name, cpu) in after.items():
        spent[name] = spent.get(name, 0.0) + cpu - before.get(key, (name, 0.0))[1]
    return spent


SYSCALLS = {0: "read", 7: "poll", 202: "futex", 230: "nanosleep", 232: "epoll_wait", 271: "ppoll", 281: "epoll_pwait"}


def waiting_in(pid, tid):
    try:
        with open("/proc/%d/task/%d/syscall" % (pid, tid)) as f:
            number = f.read().split()[0]
    except (OSError, IndexError):
        return ""
    return SYSCALLS.get(int(number), number) if number.isdigit() else ""


class ThreadWatch:
    """CPU of every thread of both trees over the window, sampled often enough to see threads
    that start and end within it."""

    def __init__(self, roots):
        self.roots = roots
        self.first, self.last, self.waits = {}, {}, {}
        self.sample(initial=True)

    def sample(self, initial=False):
        alive = set()
        for who, root in self.roots.items():
            for p in bs.process_tree(root):
                process = bs.process_name(p)
                for (tid, name), cpu in bs.thread_cpu(p).items():
                    key = (who, p, process, tid, "main" if tid == p else name)
                    self.first.setdefault(key, cpu if initial else 0.0)
                    self.last[key] = cpu
                    self.waits[key] = waiting_in(p, tid)
                    alive.add(key)
        self.alive = alive

    def busiest(self, who, count=4):
        """[(process name, [(seconds, thread label)])] of one tree, busiest threads first."""
        by_process = {}
        for key, cpu in self.last.items():
            if key[0] != who:
                continue
            spent = cpu - self.first[key]
            if spent <= 0:
                continue
            _, pid, process, tid, name = key
            label = name + ("[%s]" % self.waits[key] if key in self.alive else "*")
            by_process.setdefault((pid, process), []).append((spent, label))
        result = []
        for (pid, process), items in sorted(by_process.items()):
            merged = {}
            for spent, label in items:
                merged[label] = merged.get(label, 0.0) + spent
            result.append((process, sorted(((t, n) for n, t in merged.items()), reverse=True)[:count]))
        return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    bs.add_build_dir_option(parser)
    parser.add_argument("--window", type=float, default=60.0, help="seconds measured (default 60)")
    parser.add_argument("--settle", type=float, default=15.0,
                        help="seconds after the page loads, before measuring (default 15: past the garbage "
                             "collection that follows the load)")
    parser.add_argument("--page", choices=("quiet", "stand-in"), default="quiet",
                        help="quiet (default): the stand-in's page less the script by which tests steer it, "
                             "which polls 4 times a second; stand-in: the page as the stand-in serves it")
    parser.add_argument("--api", choices=("stand-in", "keep-alive"), default="stand-in",
                        help="stand-in (default): the tray API as the stand-in serves it, which ends a kept-alive "
                             "connection after 5 requests; keep-alive: through a relay that keeps connections "
                             "open for as long as the program does, and counts them itself")
    parser.add_argument("--keep", action="store_true", help="keep the run's temporary files")
    args = parser.parse_args()
    if not 1 <= args.window <= 600 or not 0 <= args.settle <= 60:
        parser.error("--window must be within 1..600 s, --settle within 0..60 s")
    bs.prepare()

    quiet = args.page == "quiet"
    keep_alive = args.api == "keep-alive"
    with bs.Session(args.build_dir, keep=args.keep, screen=SCREEN, quiet_page=quiet,
                    keep_alive_api=keep_alive) as session:
        print("MiniBrowser: %s" % session.minibrowser)
        offset = session.log_size()
        program, _ = session.launch("program")
        mini, _ = session.launch("minibrowser")

        def loaded():
            if program.poll() is not None or mini.poll() is not None:
                raise RuntimeError("a browser exited during start-up")
            agents = [r["user_agent"] for r in session.requests_since(offset)
                      if r["server"] == "site" and r["path"] == "/"]
            return any("QELMDesktop" in a for a in agents) and any("QELMDesktop" not in a for a in agents)

        if not bs.wait_until(loaded, timeout=30, interval=0.05):
            raise RuntimeError("the browsers did not both load the page within 30 s")
        # Side by side at the program's size, so that neither covers the other.
        windows = {}
        for who, proc in (("program", program), ("minibrowser", mini)):
            windows[who] = bs.wait_until(lambda: session.window_of(proc.pid), timeout=10, interval=0.1)
        if not all(windows.values()):
            raise RuntimeError("a browser's window was not mapped")
        size = session.window_size(windows["program"])
        session.move(windows["program"], 0, 0)
        session.move(windows["minibrowser"], size[0] + 20, 0)
        session.resize(windows["minibrowser"], *size)
        print("display %s, windows %dx%d side by side; settling %.0f s, then measuring %.0f s idle" %
              (session.display, size[0], size[1], args.settle, args.window))
        sys.stdout.flush()
        time.sleep(args.settle)

        log_start = session.log_size()
        relayed_start = len(session.api_relay.requests) if keep_alive else 0
        before = {"program": tree_cpu(program.pid), "minibrowser": tree_cpu(mini.pid)}
        threads = ThreadWatch({"program": program.pid, "minibrowser": mini.pid})
        t0 = time.monotonic()
        while time.monotonic() - t0 < args.window:
            time.sleep(min(0.5, max(0.0, args.window - (time.monotonic() - t0))))
            threads.sample()
        after = {"program": tree_cpu(program.pid), "minibrowser": tree_cpu(mini.pid)}
        elapsed = time.monotonic() - t0
        if keep_alive:
            polls = [port for path, port in session.api_relay.requests[relayed_start:] if path == TRAY_PATH]
        else:
            polls = [r["remote_port"] for r in session.requests_since(log_start)
                     if r["server"] == "api" and r["path"] == TRAY_PATH]
        if program.poll() is not None or mini.poll() is not None:
            raise RuntimeError("a browser exited while idle")
        if quiet:
            print("page: the stand-in's, its steering script dropped from %d answer(s)" %
                  session.site_relay.scripts_dropped)
            if session.site_relay.scripts_dropped < 2:
                print("  note: the script was not found in both pages; the page may be busy")
        else:
            print("page: the stand-in's, with its steering script")
        print("tray API: " + ("through the keep-alive relay, connections counted by it" if keep_alive
                              else "the stand-in's, connections counted in its request log"))

    spent = {who: cpu_delta(before[who], after[who]) for who in before}
    total = {who: sum(spent[who].values()) for who in spent}
    print("\nCPU over %.1f s idle (s)        program  MiniBrowser" % elapsed)
    for name in sorted(set(spent["program"]) | set(spent["minibrowser"]), key=lambda n: (n.startswith("WebKit"), n)):
        print("  %-28s %10.2f %12.2f" % (name, spent["program"].get(name, 0.0), spent["minibrowser"].get(name, 0.0)))
    print("  %-28s %10.2f %12.2f" % ("whole tree", total["program"], total["minibrowser"]))
    print("  busiest threads (s on a CPU; [the call it waits in], * = ended within the window):")
    for who in ("program", "minibrowser"):
        for process, busy in threads.busiest(who):
            print("    %-11s %-16s %s" % (who, process, ", ".join("%s %.2f" % (n, t) for t, n in busy)))
    extra = (total["program"] - total["minibrowser"]) / elapsed * 100
    print("\nprogram's extra CPU: %+.3f %% of one core (program %.3f %%, MiniBrowser %.3f %%; target <= %.2f %%)  %s" % (
        extra, total["program"] / elapsed * 100, total["minibrowser"] / elapsed * 100, TARGET_EXTRA_CPU_PERCENT,
        "ok" if extra <= TARGET_EXTRA_CPU_PERCENT else "ABOVE"))

    ports = {}
    for port in polls:
        ports[port] = ports.get(port, 0) + 1
    per_20 = len(ports) * 20 / len(polls) if polls else float("nan")
    print("tray polls in the window: %d on %d TCP connection(s) -> %.1f connection(s) per 20 polls "
          "(target %d)  %s" % (len(polls), len(ports), per_20, TARGET_CONNECTIONS,
                                "ok" if per_20 <= TARGET_CONNECTIONS else "ABOVE"))
    if ports:
        print("  requests per connection, in order: %s" % ", ".join(str(n) for n in ports.values()))
        counts = list(ports.values())
        if len(counts) >= 3 and max(counts) > 1 and set(counts[1:-1]) == {max(counts)}:
            print("  each connection carried the same number of polls before a new one was opened: the server "
                  "ends kept-alive connections after %d requests (cpp-httplib's keep-alive limit), the program "
                  "reuses them up to it (--api keep-alive shows what it does with a server that keeps them)" % max(counts))
    ok = extra <= TARGET_EXTRA_CPU_PERCENT and per_20 <= TARGET_CONNECTIONS
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(bs.run(main))
