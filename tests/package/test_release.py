"""The release files: the same bytes from the same source, and signed.

The test command's trees made the release files: VORNAK_WIN32_INSTALLER and
VORNAK_WIN64_INSTALLER, each with the Vornak.exe beside it, and VORNAK_DEB.
Each is made again here from the same source and settings, later and in a
second folder (below VORNAK_PACKAGE_OUT): the bytes must be the same.

The second Windows trees are then set to sign with a code-signing
certificate of a throwaway certificate authority. A wrong password stops
the build and leaves no Vornak.exe; the right one gives a Vornak.exe,
uninstaller and installer that osslsigncode verifies against that authority
and no longer once a byte changes, and a Vornak.exe that is the unsigned
one plus its signature. The password is in no file of the tree. The signed
64-bit installer then goes through the installer test under wine64, where
the program and uninstaller it puts down verify too.
"""

import functools
import os
import re
import secrets
import shutil
import struct
import sys
import tempfile
import time
import unittest

import pkgcheck
import test_installer
from pkgcheck import check, run

PRESETS = {"win32": "VORNAK_WIN32_INSTALLER", "win64": "VORNAK_WIN64_INSTALLER"}
PUBLISHER = "Vornak Test Publisher"


def out_dir():
    base = os.environ.get("VORNAK_PACKAGE_OUT") or tempfile.mkdtemp(prefix="vornak-package-")
    return os.path.join(base, "release")


def digest(path):
    return check(["sha256sum", path]).stdout.split()[0]


def report(text):
    print(text, file=sys.stderr, flush=True)


def release_settings(tree):
    """-D options repeating a tree's release settings: its text and folder
    settings named VORNAK_* (the brand folder among them)."""
    with open(os.path.join(tree, "CMakeCache.txt"), encoding="utf-8") as f:
        return ["-D%s=%s" % m.groups() for m in
                re.finditer(r"^(VORNAK_\w+):(?:STRING|PATH)=(.*)$", f.read(), re.M)]


def configure(preset, tree, settings):
    return check(["cmake", "--preset", preset, "-B", tree] + settings, cwd=pkgcheck.REPO)


@functools.lru_cache(maxsize=None)
def authority():
    """A certificate authority, and a code-signing certificate it issued to
    PUBLISHER as PKCS#12 whose password is in a file. Returns the folder
    with ca.pem, signing.p12, password (and wrong-password)."""
    folder = os.path.join(out_dir(), "authority")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    at = functools.partial(os.path.join, folder)
    with open(at("password"), "w") as f:
        f.write(secrets.token_hex(12))
    with open(at("wrong-password"), "w") as f:
        f.write("not " + secrets.token_hex(12))
    with open(at("signing.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n")
    openssl = ["openssl", "req", "-newkey", "rsa:2048", "-nodes"]
    check(openssl + ["-x509", "-days", "2", "-keyout", at("ca.key"), "-out", at("ca.pem"),
                     "-subj", "/CN=Vornak Test Authority",
                     "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    check(openssl + ["-keyout", at("signing.key"), "-out", at("signing.csr"),
                     "-subj", "/CN=" + PUBLISHER])
    check(["openssl", "x509", "-req", "-days", "2", "-in", at("signing.csr"),
           "-CA", at("ca.pem"), "-CAkey", at("ca.key"), "-CAcreateserial",
           "-extfile", at("signing.ext"), "-out", at("signing.pem")])
    check(["openssl", "pkcs12", "-export", "-inkey", at("signing.key"), "-in", at("signing.pem"),
           "-out", at("signing.p12"), "-passout", "file:" + at("password")])
    return folder


def verify(path):
    return run(["osslsigncode", "verify", "-CAfile", os.path.join(authority(), "ca.pem"),
                "-in", path])


def extract_uninstaller(installer, folder):
    """The uninstaller packed in an installer, as 7-Zip unpacks it."""
    shutil.rmtree(folder, ignore_errors=True)
    seven = shutil.which("7zz") or shutil.which("7z")
    check([seven, "x", "-y", "-o" + folder, installer, "Uninstall.exe"])
    return os.path.join(folder, "Uninstall.exe")


def without_signature(data):
    """A PE file's bytes without what signing adds or changes: the
    checksum, the certificate table's entry in the header and the table
    itself at the end (with the zeros that align it)."""
    pe, = struct.unpack_from("<I", data, 0x3C)
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    entry = optional + (96 if magic == 0x10B else 112) + 4 * 8
    table, _ = struct.unpack_from("<II", data, entry)
    data = bytearray(data[:table] if table else data)
    data[optional + 64:optional + 68] = bytes(4)
    data[entry:entry + 8] = bytes(8)
    return bytes(data).rstrip(b"\0")


class WindowsRelease:
    """One Windows preset's release files made again in a second tree,
    unsigned, then with a wrong password, then signed."""

    def __init__(self, preset):
        main_installer = os.environ.get(PRESETS[preset])
        if not main_installer:
            raise unittest.SkipTest("%s not set" % PRESETS[preset])
        main = os.path.dirname(main_installer)
        name = os.path.basename(main_installer)
        self.tree = os.path.join(out_dir(), preset)
        shutil.rmtree(self.tree, ignore_errors=True)
        settings = release_settings(main)
        self.files = {"Vornak.exe": (os.path.join(main, "Vornak.exe"),
                                     os.path.join(self.tree, "Vornak.exe")),
                      name: (main_installer, os.path.join(self.tree, name))}
        self.exe = self.files["Vornak.exe"][1]
        self.installer = self.files[name][1]

        start = time.monotonic()
        configure(preset, self.tree, settings)
        check(["cmake", "--build", self.tree, "-j2", "--target", "installer"])
        self.digests = {f: (digest(a), digest(b)) for f, (a, b) in self.files.items()}
        self.build_seconds = time.monotonic() - start

        start = time.monotonic()
        ca = authority()
        signing = ["-DVORNAK_SIGN_PKCS12=" + os.path.join(ca, "signing.p12")]
        configure(preset, self.tree, settings + signing + [
            "-DVORNAK_SIGN_PASSWORD_FILE=" + os.path.join(ca, "wrong-password")])
        self.refused = run(["cmake", "--build", self.tree, "-j2", "--target", "installer"])
        self.refused_left_exe = os.path.exists(self.exe)
        self.configured = configure(preset, self.tree, settings + signing + [
            "-DVORNAK_SIGN_PASSWORD_FILE=" + os.path.join(ca, "password")])
        self.signed = check(["cmake", "--build", self.tree, "-j2", "--target", "installer"])
        self.uninstaller = extract_uninstaller(self.installer, os.path.join(self.tree, "unpacked"))
        self.sign_seconds = time.monotonic() - start
        with open(self.files["Vornak.exe"][0], "rb") as f:
            self.unsigned_exe = f.read()
        report("%s: made again in %.0f s, signed in %.0f s; sha256 (first tree, second tree): %r"
               % (preset, self.build_seconds, self.sign_seconds, self.digests))


_releases = {}


def windows_release(preset):
    """The preset's WindowsRelease, made once; a failure to make it fails
    each test that needs it without making it again."""
    if preset not in _releases:
        try:
            _releases[preset] = WindowsRelease(preset)
        except unittest.SkipTest:
            raise
        except Exception as e:  # noqa: BLE001 (kept, and raised for each test)
            _releases[preset] = e
    if isinstance(_releases[preset], Exception):
        raise _releases[preset]
    return _releases[preset]


class ReproducibleTest(unittest.TestCase):
    def test_windows_files_are_the_same_bytes(self):
        for preset in PRESETS:
            with self.subTest(preset=preset):
                release = windows_release(preset)
                for name, (first, second) in release.digests.items():
                    with self.subTest(file=name):
                        self.assertEqual(first, second, "%s differs between %s and %s"
                                         % (name, *release.files[name]))

    def test_debian_package_is_the_same_bytes(self):
        main_deb = os.environ.get("VORNAK_DEB")
        if not main_deb:
            self.skipTest("VORNAK_DEB not set")
        tree = os.path.join(out_dir(), "linux")
        shutil.rmtree(tree, ignore_errors=True)
        start = time.monotonic()
        # Only the program and the package's files: the tests ship nothing.
        configure("linux", tree, release_settings(os.path.dirname(main_deb)) + ["-DBUILD_TESTING=OFF"])
        check(["cmake", "--build", tree, "-j2"])
        check(["cpack", "-G", "DEB"], cwd=tree)
        deb = os.path.join(tree, os.path.basename(main_deb))
        first, second = digest(main_deb), digest(deb)
        report("linux: made again in %.0f s; sha256 (first tree, second tree): %s %s"
               % (time.monotonic() - start, first, second))
        self.assertEqual(first, second, "%s differs from %s" % (deb, main_deb))


class SigningTest(unittest.TestCase):
    def test_wrong_password_stops_the_build_and_leaves_no_program(self):
        for preset in PRESETS:
            with self.subTest(preset=preset):
                release = windows_release(preset)
                self.assertNotEqual(release.refused.returncode, 0, release.refused.stdout)
                self.assertRegex(release.refused.stdout, r"Signing\s+\S*Vornak\.exe\s+failed")
                self.assertFalse(release.refused_left_exe, "an unsigned Vornak.exe was left")

    def test_password_is_in_no_file_of_the_tree_nor_in_the_log(self):
        with open(os.path.join(authority(), "password"), "rb") as f:
            password = f.read()
        for preset in PRESETS:
            with self.subTest(preset=preset):
                release = windows_release(preset)
                logs = release.configured.stdout + release.signed.stdout
                self.assertNotIn(password.decode(), logs)
                for folder, _, files in os.walk(release.tree):
                    for name in files:
                        with open(os.path.join(folder, name), "rb") as f:
                            self.assertNotIn(password, f.read(), os.path.join(folder, name))

    def test_signed_files_verify_and_a_changed_byte_fails(self):
        for preset in PRESETS:
            with self.subTest(preset=preset):
                release = windows_release(preset)
                for path in (release.exe, release.uninstaller, release.installer):
                    with self.subTest(file=os.path.basename(path)):
                        res = verify(path)
                        self.assertEqual(res.returncode, 0, res.stdout)
                        self.assertIn("Subject: /CN=" + PUBLISHER, res.stdout)
                        self.assertIn("Message digest algorithm  : SHA256", res.stdout)
                        with open(path, "rb") as f:
                            data = bytearray(f.read())
                        data[len(data) // 3] ^= 0x01
                        changed = os.path.join(release.tree, "changed.exe")
                        with open(changed, "wb") as f:
                            f.write(data)
                        res = verify(changed)
                        self.assertNotEqual(res.returncode, 0,
                                            "a changed byte still verifies:\n" + res.stdout)

    def test_signature_is_all_that_signing_adds_to_the_program(self):
        for preset in PRESETS:
            with self.subTest(preset=preset):
                release = windows_release(preset)
                with open(release.exe, "rb") as f:
                    signed = f.read()
                self.assertGreater(len(signed), len(release.unsigned_exe))
                self.assertTrue(without_signature(signed) == without_signature(release.unsigned_exe),
                                "the signed Vornak.exe differs from the unsigned one beyond its signature")


class SignedWin64InstallerTest(test_installer.Win64InstallerTest):
    """The installer test on the signed 64-bit installer; what it puts down
    verifies too."""
    NAME = "win64-signed"
    INSTALLER_ENV = "VORNAK_SIGNED_WIN64_INSTALLER"

    @classmethod
    def setUpClass(cls):
        os.environ[cls.INSTALLER_ENV] = windows_release("win64").installer
        super().setUpClass()

    def check_installed(self, paths):
        for path in paths:
            res = verify(path)
            self.assertEqual(res.returncode, 0, "%s:\n%s" % (path, res.stdout))


if __name__ == "__main__":
    unittest.main(verbosity=2)
