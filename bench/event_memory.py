#!/usr/bin/python3
"""The web process's memory while a page's events reach its listener.

The program opens the stand-in's page and is steered to a page of the site's origin that this
script serves itself (through a relay on the site's port). That page listens to one event
and, when told to, emits it EMITS times (WINDOW emits in flight at a time) through the page
API: each emit goes through the command bridge and comes back to the listener as a callback.
The page counts what its listener hears. With --no-listener it emits without listening: the
emits' own cost, with no callback delivered.

The anonymous memory (Anonymous of /proc/<pid>/smaps_rollup) of the program's
WebKitWebProcess is read at rest before the emits, every 0.1 s while they run (its peak),
and REST seconds after the last one. Targets: peak at most +60 MiB, after at most +30 MiB.

Run through bench/event_memory.sh (it supplies the private session bus).
"""

import argparse
import json
import os
import sys
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_session as bs  # noqa: E402

TARGET_PEAK_MIB = 60
TARGET_AFTER_MIB = 30
PAGE_PATH = "/__bench/events"
EVENT = "bench-event"

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>QELM</title></head><body><script>
(async function () {
  var I = window.__DESKTOP_INTERNALS__;
  var query = new URLSearchParams(location.search);
  var total = Number(query.get("emits")), inFlight = Number(query.get("window"));
  function report(body) { return fetch("/__bench/report", { method: "POST", body: JSON.stringify(body) }); }
  function pause(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
  if (!I) { await report({ stage: "error", error: "the page has no command bridge" }); return; }
  var heard = 0, wrong = 0;
  var handler = I.transformCallback(function (e) {
    heard++;
    if (e.event !== "%(event)s" || typeof e.payload.i !== "number") wrong++;
  });
  try {
    if (query.get("listen") !== "0")
      await I.invoke("plugin:event|listen", { event: "%(event)s", target: { kind: "Any" }, handler: handler });
  } catch (e) { await report({ stage: "error", error: "listen: " + String(e) }); return; }
  await report({ stage: "ready" });
  while ((await fetch("/__bench/go", { cache: "no-store" }).then(function (r) { return r.text(); })) !== "go")
    await pause(100);
  var started = performance.now(), sent = 0, failed = 0;
  async function emitter() {
    while (sent < total) {
      var i = sent++;
      try { await I.invoke("plugin:event|emit", { event: "%(event)s", payload: { i: i, text: "event " + i } }); }
      catch (e) { failed++; }
      if (i %% 20000 === 0) report({ stage: "progress", sent: i, heard: heard });
    }
  }
  var emitters = [];
  for (var k = 0; k < inFlight; k++) emitters.push(emitter());
  await Promise.all(emitters);
  var expected = query.get("listen") === "0" ? 0 : total - failed;
  for (var waited = 0; heard < expected && waited < 100; waited++) await pause(100);
  await report({ stage: "done", heard: heard, wrong: wrong, failed: failed,
                 seconds: (performance.now() - started) / 1000 });
})();
</script></body></html>""" % {"event": EVENT}


class BenchPage:
    """The site relay's own answers: the page, its go signal and its reports."""

    def __init__(self):
        self.reports = []
        self.go = False
        self.changed = threading.Condition()

    def __call__(self, method, path, body):
        route = path.split("?", 1)[0]
        if method == "GET" and route == PAGE_PATH:
            return 200, "text/html; charset=utf-8", PAGE.encode()
        if method == "GET" and route == "/__bench/go":
            return 200, "text/plain", b"go" if self.go else b"wait"
        if method == "POST" and route == "/__bench/report":
            with self.changed:
                self.reports.append(json.loads(body or b"{}"))
                self.changed.notify_all()
            return 204, "text/plain", b""
        return None

    def wait_for(self, stage, timeout, check=lambda: None):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for r in self.reports:
                    if r.get("stage") == "error":
                        raise RuntimeError("the page: " + r.get("error", "?"))
                    if r.get("stage") == stage:
                        return r
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(min(left, 0.1))
                check()


def web_process(pid):
    for p in bs.process_tree(pid)[1:]:
        if bs.process_name(p).startswith("WebKitWebProces"):
            return p
    return None


def anonymous_kib(pid):
    value = bs.rollup(pid).get("Anonymous")
    if value is None:
        raise RuntimeError("the web process is gone")
    return value


def mib(kib):
    return kib / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    bs.add_build_dir_option(parser)
    parser.add_argument("--emits", type=int, default=200000, help="events emitted (default 200000)")
    parser.add_argument("--window", type=int, default=16, help="emits in flight at a time (default 16)")
    parser.add_argument("--settle", type=float, default=10.0,
                        help="seconds between the page's load and the reading before (default 10)")
    parser.add_argument("--rest", type=float, default=10.0,
                        help="seconds after the last event, before the reading after (default 10)")
    parser.add_argument("--timeout", type=float, default=900.0, help="seconds the emits may take (default 900)")
    parser.add_argument("--no-listener", action="store_true",
                        help="emit without listening: what the emits alone cost, no callback delivered")
    parser.add_argument("--keep", action="store_true", help="keep the run's temporary files")
    args = parser.parse_args()
    if not 1 <= args.emits <= 10000000 or not 1 <= args.window <= 256:
        parser.error("--emits must be within 1..10000000, --window within 1..256")
    bs.prepare()

    page = BenchPage()
    with bs.Session(args.build_dir, keep=args.keep, site_handler=page) as session:
        offset = session.log_size()
        program, _ = session.launch("program")

        def alive():
            if program.poll() is not None:
                raise RuntimeError("the program exited with %s" % program.returncode)

        def loaded():
            alive()
            return any(r["server"] == "site" and r["path"] == "/" for r in session.requests_since(offset))

        if not bs.wait_until(loaded, timeout=30, interval=0.05):
            raise RuntimeError("the program did not load the page within 30 s")
        address = "%s%s?emits=%d&window=%d&listen=%d" % (session.site_url.rstrip("/"), PAGE_PATH, args.emits, args.window,
                                                      0 if args.no_listener else 1)
        request = urllib.request.Request("http://127.0.0.1:%d/__control/navigation" % session.api_port,
                                         data=address.encode(), method="PUT")
        urllib.request.urlopen(request, timeout=5).close()
        if not page.wait_for("ready", 30, alive):
            raise RuntimeError("the bench page did not become ready within 30 s")
        web = web_process(program.pid)
        if web is None:
            raise RuntimeError("no WebKitWebProcess under the program")
        print("%d emits to %s, %d in flight; settling %.0f s" % (
            args.emits, "no listener" if args.no_listener else "one listener", args.window, args.settle))
        sys.stdout.flush()
        time.sleep(args.settle)

        before = anonymous_kib(web)
        peak = before
        start = time.monotonic()
        page.go = True
        done = None
        last_print = start
        while done is None:
            if time.monotonic() - start > args.timeout:
                raise RuntimeError("the emits did not end within %.0f s" % args.timeout)
            done = page.wait_for("done", 0.1, alive)
            peak = max(peak, anonymous_kib(web))
            if time.monotonic() - last_print >= 10:
                last_print = time.monotonic()
                progress = [r for r in page.reports if r.get("stage") == "progress"]
                print("  %5.0f s: %s emitted, anonymous %.1f MiB (peak %.1f)" % (
                    last_print - start, progress[-1]["sent"] if progress else 0, mib(anonymous_kib(web)), mib(peak)))
                sys.stdout.flush()
        rest_end = time.monotonic() + args.rest
        while time.monotonic() < rest_end:
            alive()
            peak = max(peak, anonymous_kib(web))
            time.sleep(0.1)
        after = anonymous_kib(web)

    print("\n%d emits (%d failed) in %.1f s (%.0f per second); the listener heard %d (%d malformed)" % (
        args.emits, done["failed"], done["seconds"], args.emits / done["seconds"] if done["seconds"] else 0,
        done["heard"], done["wrong"]))
    print("web process anonymous memory (MiB): before %.1f, peak %.1f (%+.1f, target <= +%d), "
          "%.0f s after %.1f (%+.1f, target <= +%d)" % (
              mib(before), mib(peak), mib(peak - before), TARGET_PEAK_MIB, args.rest, mib(after),
              mib(after - before), TARGET_AFTER_MIB))
    complete = done["heard"] == (0 if args.no_listener else args.emits) and not done["wrong"] and not done["failed"]
    ok = complete and mib(peak - before) <= TARGET_PEAK_MIB and mib(after - before) <= TARGET_AFTER_MIB
    print("peak %s, after %s, delivery %s" % (
        "ok" if mib(peak - before) <= TARGET_PEAK_MIB else "ABOVE",
        "ok" if mib(after - before) <= TARGET_AFTER_MIB else "ABOVE", "complete" if complete else "INCOMPLETE"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(bs.run(main))
