"""Threads the system refuses to start: a fatal report at start-up, a skipped step later."""

import json
import os
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
from harness import API, Desktop, main, settle, wait_for  # noqa: E402
from tray_client import TrayClient  # noqa: E402

PROGRAM = os.path.join(os.environ.get("QELM_BUILD_DIR", ""), "tests", "e2e", "thread_faults", "qelm-thread-faults-test")


def refusing(*names):
    return {"QELM_REFUSED_THREADS": ",".join(names)}


class ThreadFaults(unittest.TestCase):
    def test_a_refused_thread_during_start_up_ends_with_status_101(self):
        with Desktop(watcher=True) as desktop:
            proc = desktop.launch(env=refusing("single-instance"), binary=PROGRAM)
            self.assertEqual(proc.wait(timeout=60), 101)
            err = desktop.stderr_of(proc)
            self.assertIn("error while running QELM desktop: Resource temporarily unavailable", err)
            self.assertNotIn("terminate called", err)
            self.assertEqual(TrayClient().items(), [])
            self.assertEqual(desktop.requests("api"), [])

    def test_a_refused_worker_skips_the_update_check_and_the_program_goes_on(self):
        with Desktop(watcher=True) as desktop:
            # A newer version is on offer: a check that ran would add the install entry.
            with open(os.path.join(desktop.update_dir, "latest.json"), "w") as f:
                json.dump({"version": "9.9.9", "url": "http://127.0.0.1:1/none", "signature": "none"}, f)
            proc = desktop.launch(env=refusing("async-worker"), binary=PROGRAM)
            item = TrayClient().wait_for_item(timeout=60)
            menu = item.menu()
            desktop.wait_for_first_poll()
            settle(menu)
            # The tray still follows the service.
            request = urllib.request.Request(API + "/__control/tray-state", data=b"yellow", method="PUT")
            urllib.request.urlopen(request, timeout=5).close()
            menu.wait_for(lambda e: any(x.text == "Cancel open wager" for x in e), timeout=15, what="the yellow menu")
            time.sleep(2)
            self.assertIsNone(proc.poll())
            self.assertEqual(desktop.requests("update", "/desktop/latest.json"), [])
            self.assertFalse(any(e.text.startswith("Update available") for e in menu.layout()[1]))
            self.assertNotIn("terminate called", desktop.stderr_of(proc))
            menu.click("Quit")
            self.assertEqual(proc.wait(timeout=15), 0)


if __name__ == "__main__":
    main()
