"""The Debian package: built from this build with `--target package`, checked as Debian checks
packages, then installed for real with apt-get, run from its desktop entry and purged again."""

import configparser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import APP_IDENTIFIER, SITE, SOURCE_DIR, Desktop, main, set_next_navigation, wait_for  # noqa: E402

BUILD_DIR = os.environ.get("QELM_BUILD_DIR", "")
CMAKE = os.environ.get("QELM_CMAKE", "cmake")
PACKAGE = "qelm-desktop"
PROGRAM = "/usr/bin/qelm-desktop"
ENTRY = "/usr/share/applications/%s.desktop" % APP_IDENTIFIER
# The bundle icons and the theme size each belongs to.
ICONS = {"32x32.png": "32x32", "128x128.png": "128x128", "128x128@2x.png": "256x256", "icon.png": "512x512"}
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
# Waits for a lock another apt run holds instead of failing at once.
APT_OPTIONS = ["-o", "DPkg::Lock::Timeout=120", "-o", "APT::Sandbox::User=root"]


def run(command, timeout=120, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)


def as_root(command):
    return command if os.geteuid() == 0 else ["sudo", "-n"] + command


def cache_value(name):
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise AssertionError(name + " is not in the build's cache")


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", path
    return "%dx%d" % (int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big"))


def read_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


def package_state():
    """dpkg's status of the package ("ii", "rc", ...), "" when none of it is on the system."""
    out = run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", PACKAGE])
    state = out.stdout.strip() if out.returncode == 0 else ""
    # The second letter is the state on disk; "n": not installed (dpkg may still know the name).
    return "" if len(state) < 2 or state[1] == "n" else state


def left_by_a_test():
    """Whether the installed package is the loopback build's, which a test run left behind,
    rather than a package of another build that someone installed on purpose."""
    listed = run(["dpkg-query", "-L", PACKAGE]).stdout.splitlines()
    return ENTRY in listed or package_state().startswith("r")


def purge():
    out = run(as_root(["apt-get", "purge", "-y", "-q"] + APT_OPTIONS + [PACKAGE]), timeout=240, env=APT_ENV)
    if out.returncode != 0:
        # apt-get refuses when dpkg's state is broken (e.g. an install killed half-way); dpkg can still purge.
        run(as_root(["dpkg", "--purge", "--force-remove-reinstreq", PACKAGE]), timeout=240)
    return out


class DebPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        built = run([CMAKE, "--build", BUILD_DIR, "--target", "package"], timeout=420)
        if built.returncode != 0:
            raise AssertionError("the package did not build:\n" + built.stdout[-3000:] + built.stderr[-3000:])
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        cls.version = cache_value("CMAKE_PROJECT_VERSION")
        cls.deb = os.path.join(BUILD_DIR, "%s_%s_%s.deb" % (PACKAGE, cls.version, arch))
        cls.arch = arch
        if not os.path.isfile(cls.deb):
            raise AssertionError("no %s after the build; it made: %s" % (
                cls.deb, [n for n in os.listdir(BUILD_DIR) if n.endswith(".deb")]))
        cls.tmp = tempfile.mkdtemp(prefix="qelm-deb-")
        cls.tree = os.path.join(cls.tmp, "tree")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.tree], check=True, timeout=60)
        listing = run(["dpkg-deb", "-c", cls.deb]).stdout.splitlines()
        # "-rwxr-xr-x root/root 123 date time ./usr/bin/x": mode, owner and path of each member.
        cls.members = {line.split()[-1].lstrip("."): (line.split()[0], line.split()[1]) for line in listing}
        cls.files = {path for path, (mode, _) in cls.members.items() if not mode.startswith("d")}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_package_holds_the_program_entry_icons_and_documents(self):
        icons = {"/usr/share/icons/hicolor/%s/apps/%s.png" % (size, APP_IDENTIFIER) for size in ICONS.values()}
        self.assertEqual(self.files, {PROGRAM, ENTRY, "/usr/share/man/man1/qelm-desktop.1.gz",
                                      "/usr/share/doc/qelm-desktop/copyright",
                                      "/usr/share/doc/qelm-desktop/changelog.gz"} | icons)
        for path, (mode, owner) in self.members.items():
            self.assertEqual(owner, "root/root", path)
            expected = "drwxr-xr-x" if mode.startswith("d") else "-rwxr-xr-x" if path == PROGRAM else "-rw-r--r--"
            self.assertEqual(mode, expected, path)
        for picture, size in ICONS.items():
            with self.subTest(picture=picture):
                installed = os.path.join(self.tree, "usr/share/icons/hicolor", size, "apps", APP_IDENTIFIER + ".png")
                self.assertEqual(png_size(installed), size)
                with open(installed, "rb") as a, open(os.path.join(SOURCE_DIR, "icons", picture), "rb") as b:
                    self.assertEqual(a.read(), b.read())
        # The program is stripped: no debugging sections in what users download.
        sections = run(["readelf", "-S", "-W", os.path.join(self.tree, PROGRAM.lstrip("/"))]).stdout
        self.assertNotIn(".debug_info", sections)

    def test_control_fields_and_dependencies(self):
        self.assertEqual(self.field("Package"), PACKAGE)
        self.assertEqual(self.field("Version"), self.version)
        self.assertEqual(self.field("Architecture"), self.arch)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 1, "an extended description follows the synopsis")
        depends = [alternatives.strip() for alternatives in self.field("Depends").split(",")]
        names = {re.sub(r"\s*\(.*\)", "", alt).strip() for d in depends for alt in d.split("|")}
        # Opened at run time, invisible to the shared-library scan; and the certificate store.
        self.assertIn("libayatana-appindicator3-1 | libappindicator3-1", depends)
        self.assertIn("ca-certificates", names)
        # Every library the program links comes from a package the deb depends on.
        program = os.path.join(self.tree, PROGRAM.lstrip("/"))
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", run(["readelf", "-d", program]).stdout)
        self.assertIn("libwebkit2gtk-4.1.so.0", needed)
        resolved = dict(re.findall(r"^\s*(\S+) => (\S+)", run(["ldd", program]).stdout, re.M))
        for library in needed:
            with self.subTest(library=library):
                path = resolved.get(library)
                self.assertIsNotNone(path, library + " is not found on this system")
                owners = run(["dpkg-query", "-S", os.path.realpath(path)])
                if owners.returncode != 0:  # dpkg may list the library under /lib rather than /usr/lib
                    owners = run(["dpkg-query", "-S", path])
                # "libc6:amd64: /lib/x86_64-linux-gnu/libc.so.6"
                first = owners.stdout.splitlines()[0] if owners.stdout else ""
                packages = {o.split(":")[0].strip() for o in first.split(": ")[0].split(",")}
                self.assertTrue(packages & names, "%s (from %s) is not in Depends" % (library, packages))

    def test_desktop_entry_is_valid_and_names_the_program_and_its_icon(self):
        path = os.path.join(self.tree, ENTRY.lstrip("/"))
        valid = run(["desktop-file-validate", path])
        self.assertEqual(valid.returncode, 0, valid.stdout + valid.stderr)
        self.assertNotIn("error:", valid.stdout)
        entry = read_entry(path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "QELM")
        self.assertEqual(entry["Exec"], "qelm-desktop")
        self.assertEqual(entry["Icon"], APP_IDENTIFIER)
        self.assertEqual(entry["Categories"], "Game;Network;")
        self.assertEqual(entry["StartupWMClass"], "Qelm-desktop")

    def test_lintian_finds_no_error(self):
        checked = run(["lintian", "--fail-on", "error", "--no-tag-display-limit", self.deb], timeout=300)
        # What it still says stays visible in the test's log.
        sys.stderr.write(checked.stdout)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotRegex(checked.stdout, r"(?m)^E: ")

    def test_installed_program_runs_from_its_entry_and_is_told_a_deb(self):
        if os.geteuid() != 0 and run(["sudo", "-n", "true"]).returncode != 0:
            self.skipTest("installing a package needs root or password-less sudo")
        # A run that died before its clean-up may have left the package installed.
        if package_state():
            if not left_by_a_test():
                self.skipTest("%s of another build is installed; this test does not replace it" % PACKAGE)
            purge()
        self.assertEqual(package_state(), "", "the package from an earlier run cannot be removed")
        try:
            # The dependencies are installed already, so apt needs no network; if one is missing, it
            # fails at once rather than retrying.
            installed = run(as_root(["apt-get", "install", "-y", "-q", "-o", "Acquire::Retries=0"] + APT_OPTIONS + [self.deb]),
                            timeout=240, env=APT_ENV)
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            self.assertEqual(package_state(), "ii")
            self.check_the_installed_program()
        finally:
            purged = purge()
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        self.assertEqual(package_state(), "")
        left = sorted(path for path in self.files if os.path.lexists(path))
        self.assertEqual(left, [], "files of the purged package are still there")
        self.assertEqual([n for n in os.listdir("/var/lib/dpkg/info") if n.split(".")[0].split(":")[0] == PACKAGE],
                         [])

    def check_the_installed_program(self):
        entry = read_entry(ENTRY)
        with Desktop() as desktop:
            program = shutil.which(entry["Exec"].split()[0], path=desktop.env()["PATH"])
            self.assertEqual(program, PROGRAM)
            proc = desktop.launch(binary=program)
            window = wait_for(lambda: desktop.visible_windows(), timeout=60, what="the main window")[0]
            wait_for(lambda: [r for r in desktop.requests("site", "/") if r["user_agent"]], timeout=60,
                     what="the site's start page")
            manifest = wait_for(lambda: desktop.requests("update", "/desktop/latest.json"), timeout=60,
                                what="the update check")[0]
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(manifest["target"]).query)
            self.assertEqual(query.get("bundle_type"), ["deb"], manifest["target"])
            # Menus and docks find the running window by the class the entry names.
            wm_class = run(["xprop", "-id", window, "WM_CLASS"], env=desktop.env()).stdout
            self.assertEqual(re.findall(r'"([^"]*)"', wm_class)[-1], entry["StartupWMClass"], wm_class)
            self.assertIsNone(proc.poll())
            self.check_bundle_type(desktop)

    def check_bundle_type(self, desktop):
        """A page asks the kind of package and hears what the updater uses."""
        set_next_navigation(SITE + "/__test/bundle-type")
        report = wait_for(lambda: desktop.requests("site", "/__test/report"), timeout=30, what="the page's report")
        self.assertEqual(json.loads(report[0]["body"]), {"ok": "deb"})


if __name__ == "__main__":
    main()
