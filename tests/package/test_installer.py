"""The Windows installers.

I686InstallerTest (VORNAK_WIN32_INSTALLER): the product's installer is a
32-bit PE that carries exactly the Vornak.exe built beside it, under the
name its version record gives (OriginalFilename), with that program's
version and names.

Win64InstallerTest (VORNAK_WIN64_INSTALLER) and Win32InstallerTest
(VORNAK_WIN32_INSTALLER): in a fresh 64-bit Wine prefix on a private X
server, a silent install puts the program, the shortcuts and the entry in
the installed programs in place with the right values; the installed
launcher shows its frame; the browser control's document mode for the
program's name is set in the registry view that the program reads and in no
other; the silent uninstaller takes all of it away again, and of the shared
document-mode key only the launcher's value.

The 32-bit installer and its program run there as on 64-bit Windows: under
32-bit Wine (WoW64), in "Program Files (x86)", with the 32-bit registry view
(Software\Wow6432Node). A 64-bit prefix is the one place where "the 32-bit
view and no other" can be told apart: a 32-bit prefix has only one view.

Logs and screenshots go to VORNAK_PACKAGE_OUT (default: a temp directory).
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import pkgcheck
from pkgcheck import harness, poll

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
EMULATION_KEY = r"HKLM\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"
IE11_EDGE = ("REG_DWORD", "0x2af9")   # 11001
# Other programs' document modes in the key the launcher shares, one in
# each registry view: {view: {program: (type, value)}}.
OTHER_MODES = {64: {"Other.exe": ("REG_DWORD", "0x2af8")},
               32: {"Other32.exe": ("REG_DWORD", "0x1f40")}}


def installer_and_exe(var):
    installer = os.environ.get(var)
    if not installer:
        raise AssertionError("%s not set" % var)
    # The installer target writes the installer beside the program it carries.
    exe = os.path.join(os.path.dirname(installer), "Vornak.exe")
    for path in (installer, exe):
        if not os.path.isfile(path):
            raise AssertionError("%s does not exist: build the installer target first" % path)
    with open(installer, "rb") as f:
        installer_data = f.read()
    with open(exe, "rb") as f:
        exe_data = f.read()
    return installer, installer_data, exe_data


def installed_name(exe_data):
    """The program's file name once installed: its version record's."""
    return pkgcheck.version_strings(exe_data, ("OriginalFilename",))["OriginalFilename"]


def out_dir(name):
    base = os.environ.get("VORNAK_PACKAGE_OUT") or tempfile.mkdtemp(prefix="vornak-package-")
    path = os.path.join(base, name)
    os.makedirs(path, exist_ok=True)
    return path


class Prefix(harness.WinePrefix):
    """The e2e harness's prefix with a home of its own and without Wine's
    menu builder, so that installing shortcuts touches nothing outside it."""

    def __init__(self, path, home):
        super().__init__(path)
        self.home = home

    def env(self, session):
        env = super().env(session)
        env["HOME"] = self.home
        env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
        return env


class I686InstallerTest(unittest.TestCase):
    def test_is_a_32_bit_pe_carrying_the_product(self):
        installer, data, exe = installer_and_exe("VORNAK_WIN32_INSTALLER")
        self.assertEqual(pkgcheck.pe_header(data), pkgcheck.PE_I386 + (pkgcheck.SUBSYSTEM_GUI,))
        self.assertEqual(pkgcheck.pe_header(exe), pkgcheck.PE_I386 + (pkgcheck.SUBSYSTEM_GUI,))

        # 7-Zip reads the installer's compressed data as NSIS writes it.
        seven = shutil.which("7zz") or shutil.which("7z")
        self.assertTrue(seven, "7-Zip (Debian package 7zip) is needed")
        with tempfile.TemporaryDirectory() as tmp:
            res = subprocess.run([seven, "x", "-y", "-o" + tmp, installer],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertEqual(res.returncode, 0, res.stdout)
            files = sorted(os.path.relpath(os.path.join(d, f), tmp)
                           for d, _, fs in os.walk(tmp) for f in fs)
            name = installed_name(exe)
            self.assertIn(name, files)
            with open(os.path.join(tmp, name), "rb") as f:
                self.assertTrue(f.read() == exe, "the installer carries another " + name)

        # The installer's own version record repeats the program's.
        program = pkgcheck.version_strings(exe)
        self.assertEqual(len(program), 4, program)
        self.assertEqual(pkgcheck.version_strings(data), program)


class WinePrefixTest:
    """A fresh 64-bit prefix on a private X server, for installers (NAME:
    the folder of its logs), and the ways to look into it."""

    @classmethod
    def setUpClass(cls):
        cls.out = out_dir(cls.NAME)
        cls.session = harness.XSession(cls.out, window_manager=False).start()
        try:
            prefix = os.path.join(cls.out, "wineprefix")
            shutil.rmtree(prefix, ignore_errors=True)
            cls.home = os.path.join(cls.out, "home")
            os.makedirs(cls.home, exist_ok=True)
            cls.wine = Prefix(prefix, cls.home)
            cls.wine.start(cls.session, cls.out)
        except BaseException:
            cls.session.stop()
            raise
        cls.drive_c = os.path.join(prefix, "drive_c")

    @classmethod
    def tearDownClass(cls):
        cls.wine.stop(cls.session)
        cls.session.stop()

    def wine_run(self, args, name, timeout=180):
        # Wine's output goes to a file: its helper processes outlive the program.
        path = os.path.join(self.out, name + ".log")
        with open(path, "wb") as log:
            res = subprocess.run([harness.WINE64] + args, env=self.wine.env(self.session),
                                 stdout=log, stderr=subprocess.STDOUT, timeout=timeout)
        with open(path, errors="replace") as log:
            return res.returncode, log.read()

    def reg_values(self, key, view):
        """{name: (type, value)} of a key's strings and numbers in the 32- or
        64-bit registry view, or None if the key is not there. Exported to
        a file (UTF-16): "reg query" prints in Wine's ANSI code page, which
        loses a Chinese name."""
        export = os.path.join(self.out, "reg-export.reg")
        if os.path.exists(export):
            os.remove(export)
        rc, _ = self.wine_run(["reg", "export", key, self.windows(export), "/y", "/reg:%d" % view],
                              "reg-export")
        if rc != 0:
            return None
        with open(export, encoding="utf-16") as f:
            lines = f.read().splitlines()
        values = {}
        headers = [i for i, line in enumerate(lines) if line.startswith("[")]
        for line in lines[headers[0] + 1:headers[1] if len(headers) > 1 else None]:
            m = re.match(r'^"((?:[^"\\]|\\.)*)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))$', line)
            if m:
                name, text, number = (re.sub(r"\\(.)", r"\1", g) if g is not None else None
                                      for g in m.groups())
                values[name] = ("REG_SZ", text) if number is None else ("REG_DWORD", hex(int(number, 16)))
        return values

    def windows(self, unix_path):
        """A Unix path as the prefix's programs name it (drive Z:)."""
        return "Z:" + unix_path.replace("/", "\\")

    def document_modes(self, view):
        """{program: (type, value)} of the browser control's document modes."""
        return self.reg_values(EMULATION_KEY, view)

    def unix(self, windows_path):
        drive, _, rest = windows_path.partition(":\\")
        self.assertEqual(drive.upper(), "C", windows_path)
        return os.path.join(self.drive_c, *rest.split("\\"))


class WineInstallerTest(WinePrefixTest):
    """One installer in a fresh 64-bit prefix. A subclass says which:
    INSTALLER_ENV names it, MACHINE is its PE machine, PROGRAM_FILES the
    folder its program goes under and VIEW the registry view it writes (and
    its program reads)."""

    @classmethod
    def setUpClass(cls):
        cls.installer, cls.installer_data, cls.exe_data = installer_and_exe(cls.INSTALLER_ENV)
        super().setUpClass()

    def uninstall_entry(self):
        """{name: (type, value)} of the launcher's uninstall key, or None."""
        return self.reg_values(UNINSTALL_KEY + "\\" + self.program["ProductName"], self.VIEW)

    def left_behind(self):
        """Files and folders in the prefix whose name says Vornak, or holds
        the program's name or its file's."""
        marks = ("vornak", self.program["ProductName"].lower(), self.exe_name.lower())
        return [os.path.join(d, n) for d, dirs, files in os.walk(self.drive_c)
                for n in dirs + files if any(m in n.lower() for m in marks)]

    def check_installed(self, paths):
        """Further checks of the installed Vornak.exe and Uninstall.exe, by a subclass."""

    def test_silent_install_start_and_uninstall(self):
        self.assertEqual(pkgcheck.pe_header(self.installer_data),
                         self.MACHINE + (pkgcheck.SUBSYSTEM_GUI,))
        self.program = pkgcheck.version_strings(self.exe_data)
        self.exe_name = installed_name(self.exe_data)
        name, version = self.program["ProductName"], self.program["ProductVersion"]
        self.assertEqual(self.left_behind(), [], "the fresh prefix already holds the launcher")
        for view, modes in OTHER_MODES.items():
            for program, (kind, value) in modes.items():
                rc, log = self.wine_run(["reg", "add", EMULATION_KEY, "/v", program, "/t", kind,
                                         "/d", str(int(value, 16)), "/f", "/reg:%d" % view], "reg-add")
                self.assertEqual(rc, 0, log)

        # -- silent install
        rc, log = self.wine_run([self.installer, "/S"], "install")
        self.assertEqual(rc, 0, log)
        folder = self.PROGRAM_FILES + "\\" + name
        exe = folder + "\\" + self.exe_name
        uninstaller = folder + "\\Uninstall.exe"
        self.assertEqual(sorted(os.listdir(self.unix(folder))), sorted(["Uninstall.exe", self.exe_name]))
        with open(self.unix(exe), "rb") as f:
            self.assertTrue(f.read() == self.exe_data, "the installed program differs from the build")
        self.check_installed([self.unix(exe), self.unix(uninstaller)])

        shortcuts = [os.path.join(self.drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu",
                                  "Programs", name + ".lnk"),
                     os.path.join(self.drive_c, "users", "Public", "Desktop", name + ".lnk")]
        for lnk in shortcuts:
            with self.subTest(shortcut=lnk):
                link = pkgcheck.read_lnk(lnk)
                self.assertEqual((link["target"].lower(), link["arguments"]), (exe.lower(), ""))
                self.assertEqual(link["workdir"].lower(), folder.lower())
                self.assertEqual((link["icon"][0].lower(), link["icon"][1]), (exe.lower(), 0))

        entry = self.uninstall_entry()
        self.assertIsNotNone(entry, "no uninstall entry")
        size_kb = sum(os.path.getsize(self.unix(p)) for p in (exe, uninstaller)) // 1024
        estimated = int(entry.get("EstimatedSize", ("", "-1"))[1], 0)
        self.assertLessEqual(abs(estimated - size_kb), 1, "EstimatedSize %d KB" % estimated)
        expected = {
            "DisplayName": ("REG_SZ", name),
            "Publisher": ("REG_SZ", self.program["CompanyName"]),
            "DisplayVersion": ("REG_SZ", version),
            "DisplayIcon": ("REG_SZ", exe + ",0"),
            "InstallLocation": ("REG_SZ", folder),
            "UninstallString": ("REG_SZ", '"%s"' % uninstaller),
            "QuietUninstallString": ("REG_SZ", '"%s" /S' % uninstaller),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        }
        for key, value in expected.items():
            self.assertEqual(entry.get(key), value, key)

        # The newest document mode for the program, in the view it reads
        # and in no other.
        for view, modes in OTHER_MODES.items():
            if view == self.VIEW:
                modes = dict(modes, **{self.exe_name: IE11_EDGE})
            self.assertEqual(self.document_modes(view), modes, "registry view %d" % view)

        # -- the installed launcher starts and shows its frame
        launcher = harness.Launcher(self.session, exe, "wine", wine=self.wine, out_dir=self.out)
        launcher.start()
        try:
            pkgcheck.wait_frame_picture(self, self.session, launcher, self.unix(exe))
        finally:
            launcher.stop()

        # -- silent uninstall, as the system runs it: the uninstaller goes on
        # from a copy in the temp folder after the first process ends.
        rc, log = self.wine_run([uninstaller, "/S"], "uninstall")
        self.assertEqual(rc, 0, log)
        gone = poll(lambda: not self.left_behind() and not os.path.exists(self.unix(folder)), 60, 0.5)
        self.assertTrue(gone, "left behind: %r" % self.left_behind())
        for lnk in shortcuts:
            self.assertFalse(os.path.exists(lnk), lnk)
        self.assertIsNone(self.uninstall_entry(), "the uninstall entry is still there")
        for view, modes in OTHER_MODES.items():
            self.assertEqual(self.document_modes(view), modes,
                             "the uninstaller must take exactly the launcher's document mode")


class Win64InstallerTest(WineInstallerTest, unittest.TestCase):
    NAME = "win64"
    INSTALLER_ENV = "VORNAK_WIN64_INSTALLER"
    MACHINE = pkgcheck.PE_AMD64
    PROGRAM_FILES = "C:\\Program Files"
    VIEW = 64


class Win32InstallerTest(WineInstallerTest, unittest.TestCase):
    NAME = "win32"
    INSTALLER_ENV = "VORNAK_WIN32_INSTALLER"
    MACHINE = pkgcheck.PE_I386
    PROGRAM_FILES = "C:\\Program Files (x86)"
    VIEW = 32


if __name__ == "__main__":
    unittest.main(verbosity=2)
