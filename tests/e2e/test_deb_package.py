"""The Debian package, as built from this build with `--target package` (the test fixture
e2e.deb_package_build does that): checked as Debian checks packages (DebPackage); then, as root
only, installed for real with apt-get, run from its desktop entry, updated from its tray to a
signed newer package and offered signed packages it must refuse, and purged again (InstalledDeb)."""

import configparser
import fnmatch
import gzip
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers"))
from harness import (APP_IDENTIFIER, SITE, SOURCE_DIR, UPDATE_KEY, UPDATES, Desktop, main, process_environment,  # noqa: E402
                     set_next_navigation, settle, sign, wait_for)
from tray_client import TrayClient  # noqa: E402

BUILD_DIR = os.environ.get("QELM_BUILD_DIR", "")
PACKAGE = "qelm-desktop"
PROGRAM = "/usr/bin/qelm-desktop"
ENTRY = "/usr/share/applications/%s.desktop" % APP_IDENTIFIER
# The bundle icons and the theme size each belongs to.
ICONS = {"32x32.png": "32x32", "128x128.png": "128x128", "128x128@2x.png": "256x256", "icon.png": "512x512"}
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
# Waits for a lock another apt run holds instead of failing at once.
APT_OPTIONS = ["-o", "DPkg::Lock::Timeout=120", "-o", "APT::Sandbox::User=root"]
OTHER_PACKAGE = "revc-other"  # a package of another name, signed with the same key
NEWER, LATER = "0.2.0", "0.3.0"


def run(command, timeout=120, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)


def cache_value(name):
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise AssertionError(name + " is not in the build's cache")


def built_deb():
    """The package this build made, with its version and architecture."""
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    version = cache_value("CMAKE_PROJECT_VERSION")
    deb = os.path.join(BUILD_DIR, "%s_%s_%s.deb" % (PACKAGE, version, arch))
    if not os.path.isfile(deb):
        raise AssertionError("no %s: the fixture e2e.deb_package_build makes it (cmake --build %s --target package)"
                             % (deb, BUILD_DIR))
    return deb, version, arch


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


def package_state(name=PACKAGE):
    """dpkg's status of the package ("ii", "rc", ...), "" when none of it is on the system."""
    out = run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", name])
    state = out.stdout.strip() if out.returncode == 0 else ""
    # The second letter is the state on disk; "n": not installed (dpkg may still know the name).
    return "" if len(state) < 2 or state[1] == "n" else state


def installed_version(name=PACKAGE):
    return run(["dpkg-query", "-W", "-f=${Version}", name]).stdout.strip() if package_state(name) else ""


def left_by_a_test():
    """Whether the installed package is the loopback build's, which a test run left behind,
    rather than a package of another build that someone installed on purpose."""
    listed = run(["dpkg-query", "-L", PACKAGE]).stdout.splitlines()
    return ENTRY in listed or package_state().startswith("r")


def purge(name=PACKAGE):
    out = run(["apt-get", "purge", "-y", "-q"] + APT_OPTIONS + [name], timeout=240, env=APT_ENV)
    if out.returncode != 0:
        # apt-get refuses when dpkg's state is broken (e.g. an install killed half-way); dpkg can still purge.
        run(["dpkg", "--purge", "--force-remove-reinstreq", name], timeout=240)
    return out


def build_deb(tree, out):
    """dpkg-deb's package of `tree`; quick to make, as a test needs it once."""
    made = run(["dpkg-deb", "--root-owner-group", "-Zgzip", "-z1", "-b", tree, out], timeout=120)
    assert made.returncode == 0, made.stdout + made.stderr
    return out


def repacked(deb, out, version):
    """`deb` with its control file saying `version`: the same program under a newer version."""
    tree = out + ".tree"
    subprocess.run(["dpkg-deb", "-R", deb, tree], check=True, timeout=60)
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control, encoding="utf-8") as f:
        text = re.sub(r"(?m)^Version: .*$", "Version: " + version, f.read())
    with open(control, "w", encoding="utf-8") as f:
        f.write(text)
    build_deb(tree, out)
    shutil.rmtree(tree)
    return out


def other_package(out, name, version):
    """A small package of another name that would install cleanly beside ours."""
    tree = out + ".tree"
    os.makedirs(os.path.join(tree, "DEBIAN"))
    with open(os.path.join(tree, "DEBIAN", "control"), "w") as f:
        f.write("Package: %s\nVersion: %s\nArchitecture: all\nMaintainer: Test <test@qelm.test>\n"
                "Description: another package\n signed with the update key\n" % (name, version))
    os.makedirs(os.path.join(tree, "usr", "share", "doc", name))
    with open(os.path.join(tree, "usr", "share", "doc", name, "README"), "w") as f:
        f.write("not the program\n")
    build_deb(tree, out)
    shutil.rmtree(tree)
    return out


def programs_of(desktop):
    """PIDs of the processes of the installed program that run on `desktop`."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) == PROGRAM and \
                    process_environment(int(entry)).get("HOME") == desktop.home:
                pids.append(int(entry))
        except OSError:
            continue
    return pids


def arguments_of(pid):
    with open("/proc/%d/cmdline" % pid, "rb") as f:
        return [a.decode() for a in f.read().split(b"\0")[:-1]]


def update_entry(entries):
    found = [e for e in entries if e.text.startswith("Update available (v")]
    return found[0] if found else None


class DebPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb, cls.version, cls.arch = built_deb()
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

    def test_changelog_is_the_maintainers_entry_for_this_version(self):
        with gzip.open(os.path.join(self.tree, "usr/share/doc/qelm-desktop/changelog.gz"), "rt", encoding="utf-8") as f:
            changelog = f.read().splitlines()
        self.assertTrue(changelog[0].startswith("%s (%s) " % (PACKAGE, self.version)), changelog[0])
        trailer = next(line for line in changelog if line.startswith(" -- "))
        self.assertEqual(trailer[4:].split("  ")[0], self.field("Maintainer"))

    def test_copyright_paragraphs_name_files_of_the_package(self):
        with open(os.path.join(self.tree, "usr/share/doc/qelm-desktop/copyright"), encoding="utf-8") as f:
            text = f.read()
        patterns = [p for line in re.findall(r"(?m)^Files: (.*)$", text) for p in line.split()]
        self.assertEqual(patterns[0], "*")
        shipped = [path.lstrip("/") for path in self.files]
        for pattern in patterns[1:]:
            with self.subTest(pattern=pattern):
                self.assertTrue(fnmatch.filter(shipped, pattern), "`Files: %s` names no file of the package" % pattern)
        # Every license a paragraph names has its text in a paragraph of its own.
        named = {name for line in re.findall(r"(?m)^License: (.*)$", text) for name in line.split(" and ")}
        texts = set(re.findall(r"(?m)^License: (\S+)\n ", text))
        self.assertEqual(named, texts)

    def test_desktop_entry_is_valid_and_names_the_program_and_its_icon(self):
        path = os.path.join(self.tree, ENTRY.lstrip("/"))
        valid = run(["desktop-file-validate", path])
        self.assertEqual(valid.returncode, 0, valid.stdout + valid.stderr)
        # Not even a hint: one main category, so menus list the program once.
        self.assertEqual(valid.stdout + valid.stderr, "")
        entry = read_entry(path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "QELM")
        self.assertEqual(entry["Exec"], "qelm-desktop")
        self.assertEqual(entry["Icon"], APP_IDENTIFIER)
        self.assertEqual(entry["Categories"], "Game;")
        self.assertEqual(entry["StartupWMClass"], "Qelm-desktop")

    def test_lintian_finds_no_error(self):
        checked = run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", self.deb], timeout=300)
        # What it still says stays visible in the test's log.
        sys.stderr.write(checked.stdout)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotRegex(checked.stdout, r"(?m)^E: ")
        # dpkg's database is read through dpkg's tools only.
        self.assertNotIn("uses-dpkg-database-directly", checked.stdout)


class InstalledDeb(unittest.TestCase):
    """The package installed system-wide: the program from its entry, then its update road."""

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("the real package install needs root (as in CI): it installs and purges "
                                    "%s system-wide" % PACKAGE)
        if not os.path.exists(UPDATE_KEY):
            raise unittest.SkipTest("the loopback build's test key is missing (build with scripts/build-loopback)")
        # A run that died before its clean-up may have left the package installed.
        if package_state():
            if not left_by_a_test():
                raise unittest.SkipTest("%s of another build is installed; this test does not replace it" % PACKAGE)
            purge()
        if package_state(OTHER_PACKAGE):
            purge(OTHER_PACKAGE)
        cls.deb, cls.version, _ = built_deb()
        cls.files = {line.split()[-1].lstrip(".") for line in run(["dpkg-deb", "-c", cls.deb]).stdout.splitlines()
                     if not line.startswith("d")}

    def offer(self, desktop, version, package):
        """Puts `package`, signed with the update key, behind a manifest that offers `version`."""
        served = os.path.join(desktop.update_dir, os.path.basename(package))
        if os.path.abspath(package) != os.path.abspath(served):
            shutil.copyfile(package, served)
        manifest = {"version": version, "pub_date": "2026-12-01T10:00:00Z",
                    "platforms": {"linux-x86_64-deb": {"url": UPDATES + "/desktop/" + os.path.basename(served),
                                                       "signature": sign(served)}}}
        with open(os.path.join(desktop.update_dir, "latest.json"), "w") as f:
            json.dump(manifest, f)
        return "/desktop/" + os.path.basename(served)

    def test_installed_program_updates_itself_and_installs_only_the_offered_package(self):
        self.assertEqual(package_state(), "", "the package from an earlier run cannot be removed")
        try:
            # The dependencies are installed already, so apt needs no network; if one is missing, it
            # fails at once rather than retrying.
            installed = run(["apt-get", "install", "-y", "-q", "-o", "Acquire::Retries=0"] + APT_OPTIONS + [self.deb],
                            timeout=240, env=APT_ENV)
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            self.assertEqual(package_state(), "ii")
            with Desktop(watcher=True) as desktop:
                try:
                    self.check_the_update_road(desktop)
                finally:
                    for pid in programs_of(desktop):
                        os.kill(pid, signal.SIGKILL)
        finally:
            purge(OTHER_PACKAGE)
            purged = purge()
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        self.assertEqual(package_state(), "")
        left = sorted(path for path in self.files if os.path.lexists(path))
        self.assertEqual(left, [], "files of the purged package are still there")
        self.assertEqual([n for n in os.listdir("/var/lib/dpkg/info") if n.split(".")[0].split(":")[0] == PACKAGE],
                         [])

    def check_the_update_road(self, desktop):
        newer = self.offer(desktop, NEWER, repacked(self.deb, os.path.join(desktop.tmp, "%s_%s.deb" % (PACKAGE, NEWER)),
                                                    NEWER))
        # The installed program, started as its desktop entry says, with an argument to carry over.
        entry = read_entry(ENTRY)
        program = shutil.which(entry["Exec"].split()[0], path=desktop.env()["PATH"])
        self.assertEqual(program, PROGRAM)
        proc = desktop.launch(["--from-test"], binary=program)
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

        # The program says the version the package carries, and is offered the newer one.
        item = TrayClient().wait_for_item(timeout=60)
        menu = item.menu()
        entries = menu.wait_for(update_entry, timeout=60, what="the update entry")
        self.assertIn("QELM v" + installed_version(), [e.text for e in entries])
        self.assertEqual(update_entry(entries).text, "Update available (v%s) \u2014 click to install" % NEWER)
        settle(menu)
        menu.click(update_entry(menu.layout()[1]).id)

        # dpkg installs it, the old process ends with 0 and the installed program starts again.
        self.assertEqual(proc.wait(timeout=120), 0)
        self.assertEqual(installed_version(), NEWER)
        self.assertEqual(package_state(), "ii")
        restarted = wait_for(lambda: [p for p in programs_of(desktop) if p != proc.pid], timeout=60,
                             what="a new process of " + PROGRAM)[0]
        self.assertEqual(arguments_of(restarted), [PROGRAM, "--from-test"])
        try:
            address = wait_for(lambda: [a for a in TrayClient().items() if not a.startswith(item.service + "/")],
                               timeout=60, what="the new process's tray item")[0]
        except AssertionError as error:
            raise AssertionError("%s (programs running: %s, tray items: %s, old item: %s)" % (
                error, programs_of(desktop), TrayClient().items(), item.address)) from None
        menu = TrayClient().wait_for_item(timeout=10, index=TrayClient().items().index(address)).menu()
        self.assertIn(newer, [r["path"] for r in desktop.requests("update")])

        # Signed packages that are not the offered update: another package, and an older version of
        # ours under a newer version's manifest. Each is downloaded, refused, and changes nothing.
        other = other_package(os.path.join(desktop.tmp, "%s_%s.deb" % (OTHER_PACKAGE, LATER)), OTHER_PACKAGE, LATER)
        for package in (other, self.deb):
            with self.subTest(package=os.path.basename(package)):
                path = self.offer(desktop, LATER, package)
                menu.wait_for(update_entry, timeout=60, what="the update entry of the new process")
                settle(menu)
                menu.click(update_entry(menu.layout()[1]).id)
                wait_for(lambda: desktop.requests("update", path), timeout=60, what="the download of " + path)
                deadline = time.monotonic() + 5
                while time.monotonic() < deadline:
                    self.assertEqual(programs_of(desktop), [restarted], "the program did not go on running")
                    self.assertEqual(installed_version(), NEWER)
                    self.assertEqual(package_state(OTHER_PACKAGE), "")
                    time.sleep(0.5)

    def check_bundle_type(self, desktop):
        """A page asks the kind of package and hears what the updater uses."""
        set_next_navigation(SITE + "/__test/bundle-type")
        report = wait_for(lambda: desktop.requests("site", "/__test/report"), timeout=30, what="the page's report")
        self.assertEqual(json.loads(report[0]["body"]), {"ok": "deb"})


if __name__ == "__main__":
    main()
