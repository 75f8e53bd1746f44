"""A local page of the shell: application commands pass unchecked, plugin commands do not."""

import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Desktop, main  # noqa: E402

PROGRAM = os.path.join(os.environ.get("QELM_BUILD_DIR", ""), "tests", "e2e", "local_page", "qelm-local-page-test")


class LocalPage(unittest.TestCase):
    def test_local_caller(self):
        with Desktop(notifications=False) as desktop:
            proc = subprocess.run([PROGRAM], env=desktop.env(), capture_output=True, text=True, timeout=60)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            report = json.loads(proc.stdout.strip().splitlines()[-1])
            self.assertEqual(report["set_tray_state"], {"ok": None})
            self.assertEqual(report["bad_state"], {"error": "invalid args `state` for command `set_tray_state`: "
                                                            "invalid type: integer `5`, expected a string"})
            self.assertEqual(report["other_command"], {"error": "Command other_command not found"})
            self.assertEqual(report["capitalised"], {"error": "Command Plugin:app|version not found"})
            self.assertEqual(report["notify"], {"error": "Command plugin:notification|notify not allowed by ACL"})
            self.assertEqual(report["version"], {"ok": "0.1.0"})  # granted to local pages in "main"
            self.assertEqual(report["tray_state"], "green")
            self.assertEqual(report["asset"], {"status": 200, "options": "nosniff"})


if __name__ == "__main__":
    main()
