"""The Debian package (VORNAK_DEB, built by "cpack -G DEB" in the linux tree).

Its fields and files; desktop-file-validate, appstreamcli and lintian on it;
and, as root, apt-get install of the file, the launcher started by its
desktop entry's command showing its frame on a private X server, and apt-get
remove leaving none of its files, and purge leaving nothing known to dpkg. The package is removed again at
the end, whatever happened.
"""

import configparser
import glob
import os
import shlex
import subprocess
import tempfile
import unittest

from PIL import Image

import pkgcheck
from pkgcheck import harness, run

APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]


class DebPackageTest(unittest.TestCase):
    # The brand's package name and the name its desktop entry shows.
    PACKAGE, NAME = "vornak-launcher", "Vornak Launcher"

    @classmethod
    def setUpClass(cls):
        cls.deb = os.environ.get("VORNAK_DEB")
        cls.version = os.environ.get("VORNAK_VERSION")
        if not cls.deb or not cls.version:
            raise AssertionError("VORNAK_DEB and VORNAK_VERSION not set")
        if not os.path.isfile(cls.deb):
            raise AssertionError("%s does not exist: run cpack -G DEB in the build tree" % cls.deb)
        cls.name = run(["dpkg-deb", "-f", cls.deb, "Package"]).stdout.strip()
        cls.tmp = tempfile.TemporaryDirectory(prefix="vornak-deb-")
        cls.root = cls.tmp.name
        res = run(["dpkg-deb", "-x", cls.deb, cls.root])
        if res.returncode != 0:
            raise AssertionError("dpkg-deb -x failed: " + res.stdout)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def files(self):
        return sorted(os.path.relpath(os.path.join(d, f), self.root)
                      for d, _, fs in os.walk(self.root) for f in fs)

    def desktop_entry(self, root):
        path = os.path.join(root, "usr/share/applications", self.name + ".desktop")
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(path, encoding="utf-8")
        return path, parser["Desktop Entry"]

    def test_fields_and_files(self):
        fields = {}
        for key in ("Package", "Version", "Architecture", "Maintainer", "Description", "Depends"):
            fields[key] = run(["dpkg-deb", "-f", self.deb, key]).stdout.strip()
        self.assertEqual(fields["Package"], self.PACKAGE)
        self.assertEqual(fields["Version"], self.version)
        self.assertEqual(fields["Architecture"], run(["dpkg", "--print-architecture"]).stdout.strip())
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        self.assertGreater(len(fields["Description"].splitlines()), 1, "no long description")
        # Computed from the program's libraries, and the browser engine that
        # the program loads at run time: without it a player sees no page.
        depends = [d.split()[0] for d in fields["Depends"].split(", ")]
        for lib in ("libc6", "libgtk-3-0", "libpng16-16", "libwebkit2gtk-4.1-0"):
            self.assertIn(lib, depends)

        # The icon at every size the program's icon holds, pixel for pixel.
        ico = Image.open(os.path.join(os.environ.get("VORNAK_BRAND", pkgcheck.BRAND), "icon.ico"))
        sizes = sorted(ico.info["sizes"])
        icons = ["usr/share/icons/hicolor/%dx%d/apps/%s.png" % (w, h, self.name) for w, h in sizes]
        metainfo = glob.glob(os.path.join(self.root, "usr/share/metainfo/*.metainfo.xml"))
        self.assertEqual(len(metainfo), 1, self.files())
        expected = sorted(["usr/games/" + self.name,
                           "usr/share/applications/%s.desktop" % self.name,
                           os.path.relpath(metainfo[0], self.root),
                           "usr/share/doc/%s/copyright" % self.name,
                           "usr/share/doc/%s/changelog.gz" % self.name] + icons)
        self.assertEqual(self.files(), expected)
        for (w, h), icon in zip(sizes, icons):
            ico.size = (w, h)
            png = Image.open(os.path.join(self.root, icon))
            self.assertEqual(png.size, (w, h))
            self.assertTrue(list(png.convert("RGBA").getdata()) == list(ico.convert("RGBA").getdata()),
                            "%s differs from the program's icon" % icon)

        with open(metainfo[0], encoding="utf-8") as f:
            text = f.read()
        self.assertIn('<release version="%s"' % self.version, text)
        self.assertRegex(text, r'<screenshot type="default">\s*<caption>[^<]+</caption>\s*'
                               r'<image>https?://[^<]+</image>')
        self.assertIn("<launchable type=\"desktop-id\">%s.desktop</launchable>" % self.name, text)
        _, entry = self.desktop_entry(self.root)
        for key in ("Name", "GenericName", "Comment", "Icon"):
            self.assertTrue(entry.get(key), key)
        self.assertEqual(entry.get("Name"), self.NAME)
        self.assertEqual(entry.get("Icon"), self.name)
        self.assertEqual(entry.get("Categories"), "Game;")

    def test_validators_and_lintian(self):
        desktop, _ = self.desktop_entry(self.root)
        res = run(["desktop-file-validate", desktop])
        self.assertEqual((res.returncode, res.stdout), (0, ""), "desktop-file-validate")
        metainfo = glob.glob(os.path.join(self.root, "usr/share/metainfo/*.metainfo.xml"))
        res = run(["appstreamcli", "validate", "--no-net"] + metainfo)
        self.assertEqual(res.returncode, 0, "appstreamcli validate:\n" + res.stdout)
        res = run(["lintian", "--tag-display-limit", "0", self.deb])
        print("lintian:\n" + res.stdout)
        errors = [l for l in res.stdout.splitlines() if l.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertEqual(res.returncode, 0, res.stdout)

    def test_install_start_from_desktop_entry_and_remove(self):
        if os.geteuid() != 0:
            self.skipTest("installing the package needs root")
        out = os.environ.get("VORNAK_PACKAGE_OUT") or self.root
        out = os.path.join(out, "deb")
        os.makedirs(out, exist_ok=True)
        res = run(APT + ["install", os.path.abspath(self.deb)], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        try:
            self.assertEqual(res.returncode, 0, res.stdout)
            owned = run(["dpkg-query", "-L", self.name]).stdout.split("\n")
            files = [p for p in owned if os.path.isfile(p)]
            self.assertEqual(sorted(p.lstrip("/") for p in files), self.files())

            # The installed desktop entry's command, as a desktop would run it.
            _, entry = self.desktop_entry("/")
            command = [a for a in shlex.split(entry["Exec"]) if not a.startswith("%")]
            self.assertEqual(command, ["/usr/games/" + self.name])
            session = harness.XSession(out).start()
            try:
                launcher = harness.Launcher(session, command[0], "linux", out_dir=out).start()
                try:
                    pkgcheck.wait_frame_picture(self, session, launcher, command[0])
                    self.assertTrue(launcher.running(), "the launcher ended by itself")
                finally:
                    launcher.stop()
            finally:
                session.stop()

            res = run(APT + ["remove", self.name])
            self.assertEqual(res.returncode, 0, res.stdout)
            self.assertEqual([p for p in files if os.path.lexists(p)], [], "left behind by remove")
            self.assertFalse(os.path.exists("/usr/share/doc/" + self.name))
        finally:
            # apt-get no longer knows a removed package that came from a file.
            res = run(["dpkg", "--purge", self.name])
        self.assertEqual(res.returncode, 0, res.stdout)
        status = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", self.name],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.assertIn(status.stdout.strip(), ("", "un"), "still known to dpkg after purge")


if __name__ == "__main__":
    unittest.main(verbosity=2)
