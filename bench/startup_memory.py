#!/usr/bin/python3
"""Start-up time and memory of the program against WebKitGTK's MiniBrowser on the same page.

Both browsers open http://127.0.0.1:47801/ (the stand-in service) on one Xvfb display, in
turns, N times each after one uncounted warm-up launch. For every launch:
  request  time from exec to the stand-in logging the GET / of the page;
  painted  time from exec to the page's background filling the window (mapped with content);
  spawned  time from exec to the first WebKit helper process (the part before it is the
           browser's own start-up);
  PSS      summed over the process tree (UI process, WebKitWebProcess, WebKitNetworkProcess)
           from /proc/<pid>/smaps_rollup after IDLE seconds; USS (private pages) beside it.
           WebKit processes of others (tests running meanwhile) share library pages and so
           lower both: a run that meets them is marked * and left out of the memory medians.
MiniBrowser's window is resized to the program's size before the idle wait, so both keep
backing stores of the same size. Medians and the ratios program/MiniBrowser are printed,
then where the program's memory goes beyond MiniBrowser's, per process and per mapping.

Run through bench/startup_memory.sh (it supplies the private session bus).
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_session as bs  # noqa: E402

WHO = ("program", "minibrowser")
# Highest ratio program/MiniBrowser allowed, per measure.
TARGETS = {"painted": 0.95, "spawned": 1.00, "pss": 1.00}
FOREIGN_WAIT = 3.0  # seconds a measurement waits for WebKit processes of others to end


def launch_and_measure(session, who, idle, window_size, detail=False):
    # The X server may show the last window for a moment after its process is gone.
    if not bs.wait_until(lambda: not session.page_painted(), timeout=5, interval=0.02):
        raise RuntimeError("the page is still on screen from the previous launch")
    offset = session.log_size()
    proc, start = session.launch(who)
    seen = {}

    def progress():
        now = time.monotonic()
        if "spawned" not in seen and bs.has_children(proc.pid):
            seen["spawned"] = now - start
        if "request" not in seen and any(r["server"] == "site" and r["path"] == "/"
                                         for r in session.requests_since(offset)):
            seen["request"] = now - start
        if "painted" not in seen and session.page_painted():
            seen["painted"] = now - start
        if proc.poll() is not None:
            raise RuntimeError("%s exited with %s during start-up" % (who, proc.returncode))
        return len(seen) == 3

    try:
        if not bs.wait_until(progress, timeout=30, interval=0.005):
            raise RuntimeError("%s did not load the page within 30 s (seen: %s)" % (who, seen))
        window = session.window_of(proc.pid)
        size = session.window_size(window) if window else (0, 0)
        if who == "minibrowser" and window_size and window:
            session.resize(window, *window_size)
        time.sleep(idle)
        # WebKit processes of others share pages with this tree: wait a little for them to go.
        bs.wait_until(lambda: not bs.foreign_webkit(bs.process_tree(proc.pid)), timeout=FOREIGN_WAIT, interval=0.5)
        if proc.poll() is not None:
            raise RuntimeError("%s exited while idle" % who)
        shared = bool(bs.foreign_webkit(bs.process_tree(proc.pid)))
        result = dict(seen, size=size, memory=bs.tree_memory(proc.pid), shared=shared)
        if detail:
            result["mappings"] = {p: bs.smaps_by_mapping(p) for p, *_ in result["memory"]}
            result["threads"] = {p: bs.thread_names(p) for p, *_ in result["memory"]}
        return result
    finally:
        session.stop(proc)


def role(name):
    """Groups processes of both trees by the part they play."""
    if name.startswith("WebKitWebProces"):
        return "web process"
    if name.startswith("WebKitNetworkPr"):
        return "network process"
    if name.startswith("WebKitGPUProces"):
        return "GPU process"
    return "UI process"


def short(name):
    return {"web process": "web", "network process": "net", "GPU process": "gpu"}.get(role(name), "ui")


def by_role(memory, column):
    totals = {}
    for row in memory:
        totals[role(row[1])] = totals.get(role(row[1]), 0) + row[column]
    return totals


def mapping_group(name):
    """Shortens a mapping's name: libraries by file name, the rest as the kernel names them."""
    if name is None:
        return "[anon]"
    if name.startswith("/"):
        base = os.path.basename(name)
        return base.split(".so")[0] + ".so" if ".so" in base else base
    return name


def mapping_totals(result, wanted_role):
    totals = {}
    for pid, name, *_ in result["memory"]:
        if role(name) != wanted_role:
            continue
        for mapping, pss in result["mappings"].get(pid, {}).items():
            key = mapping_group(mapping)
            totals[key] = totals.get(key, 0) + pss
    return totals


def print_analysis(program, mini):
    print("\nWhere the program's memory differs (last run counted, PSS in kB):")
    p_roles, m_roles = by_role(program["memory"], 2), by_role(mini["memory"], 2)
    for r in sorted(set(p_roles) | set(m_roles)):
        print("  %-16s program %8d   MiniBrowser %8d   difference %+8d" %
              (r, p_roles.get(r, 0), m_roles.get(r, 0), p_roles.get(r, 0) - m_roles.get(r, 0)))
    for r in ("UI process", "web process", "network process"):
        p_maps, m_maps = mapping_totals(program, r), mapping_totals(mini, r)
        diffs = sorted(((p_maps.get(k, 0) - m_maps.get(k, 0), k) for k in set(p_maps) | set(m_maps)),
                       key=lambda d: -abs(d[0]))
        shown = [(d, k) for d, k in diffs if abs(d) >= 200][:12]
        if not shown:
            continue
        print("  %s, largest differences by mapping (program - MiniBrowser):" % r)
        for d, k in shown:
            print("    %+8d  %-40s (program %d, MiniBrowser %d)" % (d, k, p_maps.get(k, 0), m_maps.get(k, 0)))
    for label, result in (("program", program), ("MiniBrowser", mini)):
        ui = [pid for pid, name, *_ in result["memory"] if role(name) == "UI process"][:1]
        if ui:
            names = result["threads"].get(ui[0], [])
            counts = {}
            for n in names:
                counts[n] = counts.get(n, 0) + 1
            print("  %s UI process threads (%d): %s" % (label, len(names), ", ".join(
                "%s x%d" % (n, c) if c > 1 else n for n, c in sorted(counts.items()))))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    bs.add_build_dir_option(parser)
    parser.add_argument("--runs", type=int, default=5, help="measured launches of each browser (default 5)")
    parser.add_argument("--idle", type=float, default=5.0, help="seconds idle before memory is read (default 5)")
    parser.add_argument("--page", choices=("stand-in", "quiet"), default="stand-in",
                        help="stand-in (default): the page as the stand-in serves it; quiet: less the script by "
                             "which tests steer it (see idle_cpu.py)")
    parser.add_argument("--keep", action="store_true", help="keep the run's temporary files")
    args = parser.parse_args()
    if args.runs < 1 or args.runs > 20:
        parser.error("--runs must be within 1..20")
    bs.prepare()

    results = {who: [] for who in WHO}
    with bs.Session(args.build_dir, keep=args.keep, quiet_page=args.page == "quiet") as session:
        print("MiniBrowser: %s" % session.minibrowser)
        print("display %s, %d runs each after a warm-up, %.0f s idle before memory" %
              (session.display, args.runs, args.idle))
        warm = launch_and_measure(session, "program", 0.5, None)
        window_size = warm["size"]
        launch_and_measure(session, "minibrowser", 0.5, window_size)
        print("program window %dx%d; MiniBrowser's is resized to it" % window_size)
        print("\n%-4s %-12s %10s %10s %10s %10s %10s  %s" % ("run", "browser", "spawned s", "request s", "painted s",
                                                          "PSS MiB", "USS MiB", "PSS by process (MiB)"))
        for i in range(args.runs):
            order = WHO if i % 2 == 0 else WHO[::-1]
            for who in order:
                r = launch_and_measure(session, who, args.idle, window_size, detail=True)
                results[who].append(r)
                print("%-4s %-12s %10.3f %10.3f %10.3f %10.1f %10.1f  %s" % (
                    "%d%s" % (i + 1, "*" if r["shared"] else ""), who, r["spawned"], r["request"], r["painted"],
                    sum(m[2] for m in r["memory"]) / 1024,
                    sum(m[3] for m in r["memory"]) / 1024,
                    " ".join("%s:%.1f" % (short(m[1]), m[2] / 1024) for m in r["memory"])))
                sys.stdout.flush()

    def med(who, key):
        return bs.median([r[key] for r in results[who]])

    # Memory read while others' WebKit processes ran is low by what they shared: such runs
    # count only when too few others are left.
    clean = {who: [r for r in results[who] if not r["shared"]] for who in WHO}
    memory_runs = {who: clean[who] if len(clean[who]) >= (args.runs + 1) // 2 else results[who] for who in WHO}

    def med_mem(who, column):
        return bs.median([sum(m[column] for m in r["memory"]) for r in memory_runs[who]]) / 1024

    if any(r["shared"] for who in WHO for r in results[who]):
        print("* WebKit processes of others ran when this run's memory was read (its PSS and USS are low "
              "by what they shared); memory medians use %s" % (
                  "the other runs" if all(memory_runs[w] is clean[w] for w in WHO) else "all runs, too few were clean"))
    print("\nMedians of %d runs                program  MiniBrowser   ratio  target" % args.runs)
    verdicts = []
    for label, p, m, target in (
            ("exec to GET / (s)", med("program", "request"), med("minibrowser", "request"), None),
            ("exec to page painted (s)", med("program", "painted"), med("minibrowser", "painted"), TARGETS["painted"]),
            ("PSS of process tree (MiB)", med_mem("program", 2), med_mem("minibrowser", 2), TARGETS["pss"]),
            ("USS of process tree (MiB)", med_mem("program", 3), med_mem("minibrowser", 3), None),
            ("exec to first WebKit child (s)", med("program", "spawned"), med("minibrowser", "spawned"),
             TARGETS["spawned"])):
        q = bs.ratio(p, m)
        mark = ""
        if target is not None:
            verdicts.append(q <= target)
            mark = "<= %.2f  %s" % (target, "ok" if q <= target else "ABOVE")
        print("  %-30s %10.3f %12.3f %7.3f  %s" % (label, p, m, q, mark))
    print_analysis(memory_runs["program"][-1], memory_runs["minibrowser"][-1])
    return 0 if all(verdicts) else 1


if __name__ == "__main__":
    sys.exit(bs.run(main))
