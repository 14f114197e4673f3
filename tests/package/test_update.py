"""The Windows launcher's own updates, as an operator publishes them and a
player gets them.

The test makes two ECDSA P-256 keys with openssl (the first encrypted, its
password in a file) and a brand (make_brand.py's) that carries both public
keys and an update address on 127.0.0.1. One tree of a Windows preset is
built from it at version 1 (the installer kept aside), then at version 2
with its "update-feed" target signing with both keys. Then:

- UpdateBrandRefusalTest: each update key that cannot work, a row of a
  table, is refused at configure time with one message naming its file and
  fault.
- UpdateFeedTest: the update folder holds exactly the version 2 installer and
  its feed; the feed names its version, name, size and SHA-256, expires the
  lifetime from when it was made, and each signature verifies (r||s turned
  back into DER for openssl) with one of the keys; the launcher's built-in
  settings carry the feed's address and both keys' points as openssl reads
  them. A signing that cannot be done (a wrong password, a key of another
  kind, none) fails with a message and leaves the folder as it was.
- Win64UpdateTest, Win32UpdateTest: in a fresh Wine prefix, the installer's
  update mode alone: run with a running launcher's pid it waits for it to
  end, installs version 2 over it and starts it; over a launcher that keeps
  running it fails whole and starts the installed one again. Then version 1
  is installed silently and started: against a feed tampered with after signing
  it shows nothing, downloads nothing and stays installed and running;
  against the published folder it asks, the test answers with Enter, and
  version 2 is installed (the uninstall entry and the program's version
  record), running, and no download is left behind.

Work goes below VORNAK_PACKAGE_OUT.
"""

import base64
import functools
import glob
import hashlib
import http.server
import os
import re
import shutil
import sys
import subprocess
import time
import unittest

import make_brand
import pkgcheck
import test_brand
import test_installer
from pkgcheck import check, harness, poll, run

VERSIONS = ("1.0", "2.0")
LIFETIME = 7 * 86400
PASSWORD = "correct horse 电池"


def out_dir():
    return os.path.join(os.path.dirname(test_brand.out_dir()), "更新 update")


def full_version(version):
    return version + ".0.0"


@functools.lru_cache(maxsize=None)
def keys():
    """{name: (private PEM, its password file or None, public PEM)}, made by
    openssl as the README tells the operator."""
    folder = os.path.join(out_dir(), "keys 钥匙")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    password = os.path.join(folder, "key1 password")
    with open(password, "w", encoding="utf-8") as f:
        f.write(PASSWORD + "\n")
    made = {}
    for name, password_file in (("key1", password), ("key2", None)):
        private = os.path.join(folder, name + ".pem")
        public = os.path.join(folder, name + ".pub")
        encrypt = ["-aes-256-cbc", "-pass", "file:" + password_file] if password_file else []
        check(["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
               "-out", private] + encrypt)
        check(["openssl", "ec", "-in", private, "-pubout", "-out", public]
              + (["-passin", "file:" + password_file] if password_file else []))
        made[name] = (private, password_file, public)
    return made


def brand_with_update(folder, port, version):
    """make_brand's brand at version, with the update address and both
    public keys. Its page is on the same port: the page stays the same
    from one version to the next, so that the second build compiles little."""
    make_brand.main(folder, port)
    for name, (_, _, public) in keys().items():
        shutil.copyfile(public, os.path.join(folder, name + ".pub"))
    path = os.path.join(folder, "brand.ini")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"^version = .*$", "version = " + version, text, flags=re.M)
    # The address without its final "/": the build adds it.
    text += "update = http://127.0.0.1:%d/updates\nupdate_keys = key1.pub key2.pub\n" % port
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


@functools.lru_cache(maxsize=None)
def release(preset):
    """One tree built at version 1, then at 2 with its update folder signed
    by both keys. Returns (version 1's installer, its Vornak.exe, the tree,
    the update server's port, when the feed was made)."""
    base = os.path.join(out_dir(), preset)
    folder = os.path.join(base, "品牌 brand")
    tree = os.path.join(base, "构建 build")
    port = test_brand.free_port()
    brand_with_update(folder, port, VERSIONS[0])
    (key1, password1, _), (key2, _, _) = keys()["key1"], keys()["key2"]
    start = time.monotonic()
    ccache = ["-DCMAKE_%s_COMPILER_LAUNCHER=ccache" % lang for lang in ("C", "CXX")
              if shutil.which("ccache")]
    check(["cmake", "--preset", preset, "-B", tree, "-DBUILD_TESTING=OFF", "-DVORNAK_BRAND=" + folder,
           "-DVORNAK_UPDATE_SIGNING_KEY=%s;%s" % (key1, key2),
           "-DVORNAK_UPDATE_SIGNING_PASSWORD_FILE=%s;" % password1,
           "-DVORNAK_UPDATE_LIFETIME=%d" % LIFETIME] + ccache, cwd=pkgcheck.REPO)
    check(["cmake", "--build", tree, "-j2", "--target", "installer"])
    v1 = os.path.join(base, "version 1")
    shutil.rmtree(v1, ignore_errors=True)
    os.makedirs(v1)
    installer = shutil.copy(installer_path(tree, preset, VERSIONS[0]), v1)
    exe = shutil.copy(os.path.join(tree, "Vornak.exe"), v1)
    # Version 2: the brand's version changed, the same tree built again
    # (brand.ini is a configure dependency).
    brand_with_update(folder, port, VERSIONS[1])
    made = time.time()
    check(["cmake", "--build", tree, "-j2", "--target", "update-feed"])
    test_brand.report("update: %s built at versions 1 and 2 in %.0f s"
                      % (preset, time.monotonic() - start))
    return installer, exe, tree, port, made


def installer_path(tree, preset, version):
    return os.path.join(tree, "%s-%s-%s-setup.exe" % (make_brand.VALUES["id"],
                                                       full_version(version), preset))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def parse_feed(data):
    """(signed bytes, {key: value}, [signatures as bytes])."""
    at = data.index(b"\nsignature ") + 1
    body, tail = data[:at], data[at:]
    lines = body.decode("utf-8").split("\n")
    fields = dict(line.split(" ", 1) for line in lines[1:-1])
    signatures = [bytes.fromhex(line[len("signature "):]) for line in tail.decode().split("\n")[:-1]]
    return body, dict(fields, first=lines[0]), signatures


def rs_to_der(rs):
    def integer(value):
        value = value.lstrip(b"\0")
        if not value or value[0] & 0x80:
            value = b"\0" + value
        return b"\x02" + bytes([len(value)]) + value
    seq = integer(rs[:32]) + integer(rs[32:])
    return b"\x30" + bytes([len(seq)]) + seq


def verifies(body, rs, public, work):
    for name, data in (("body", body), ("sig", rs_to_der(rs))):
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    return run(["openssl", "dgst", "-sha256", "-verify", public, "-signature",
                os.path.join(work, "sig"), os.path.join(work, "body")]).returncode == 0


# -- refusals


def key_file(name, make, convert=None):
    """A brand change: the key file name, made by openssl."""
    def change(folder):
        path = os.path.join(folder, name)
        check(make + ["-out", path + ".private"])
        if convert:
            check(["openssl"] + convert + ["-in", path + ".private", "-out", path])
            os.remove(path + ".private")
        else:
            os.rename(path + ".private", path)
    return change


def damaged_point(folder):
    """A P-256 public key whose last byte is changed: off the curve."""
    with open(keys()["key2"][2], encoding="ascii") as f:
        pem = f.read().split("\n")
    der = bytearray(base64.b64decode("".join(pem[1:-2])))
    der[-1] ^= 1
    with open(os.path.join(folder, "key.pub"), "w", encoding="ascii") as f:
        f.write("\n".join([pem[0], base64.b64encode(der).decode()] + pem[-2:]))


def update_lines(keys, update="http://127.0.0.1:1/u"):
    """A brand change: the update keys in brand.ini (None: left out)."""
    lines = "".join("%s = %s\n" % (k, v) for k, v in (("update", update), ("update_keys", keys))
                    if v is not None)
    return test_brand.with_ini(lambda t: t + lines)


def both(*changes):
    return lambda folder: [change(folder) for change in changes]


EC_P256 = ["openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"]
PUBOUT = ["pkey", "-pubout"]
GOOD_KEY = key_file("key.pub", EC_P256, PUBOUT)
NOT_P256 = 'not an ECDSA P-256 public key in PEM as "openssl ec -pubout" writes it'
# (file, change to the good brand, the fault as the message gives it)
UPDATE_REFUSALS = [
    ("brand.ini", update_lines(None), "update is given without update_keys"),
    ("brand.ini", both(GOOD_KEY, update_lines("key.pub", None)),
     "update_keys is given without update"),
    ("brand.ini", both(GOOD_KEY, update_lines("key.pub", "ftp://127.0.0.1/u/")),
     "update = ftp://127.0.0.1/u/: not an http or https address"),
    ("brand.ini", both(GOOD_KEY, update_lines("key.pub", "https://127.0.0.1/u/?v=1")),
     "update = https://127.0.0.1/u/?v=1: the address of the update folder, without a query"),
    ("key.pem", both(key_file("key.pem", EC_P256), update_lines("key.pem")),
     "is a private key: the brand carries only the public key"),
    ("key.pub", both(key_file("key.pub", ["openssl", "genpkey", "-algorithm", "RSA"], PUBOUT),
                     update_lines("key.pub")), NOT_P256),
    ("key.pub", both(key_file("key.pub", EC_P256[:-1] + ["ec_paramgen_curve:P-384"], PUBOUT),
                     update_lines("key.pub")), NOT_P256),
    ("key.pub", both(key_file("key.pub", EC_P256, ["ec", "-pubout", "-conv_form", "compressed"]),
                     update_lines("key.pub")), NOT_P256),
    ("key.pub", both(damaged_point, update_lines("key.pub")), "its point is not on the P-256 curve"),
    ("gone.pub", both(GOOD_KEY, update_lines("key.pub gone.pub")), "cannot be read"),
]


class UpdateBrandRefusalTest(test_brand.BrandRefusalTest):
    REFUSALS = UPDATE_REFUSALS
    FOLDER = "refused update 拒绝"


# -- the operator's side


class UpdateFeedTest(unittest.TestCase):
    PRESET = "win64"

    def test_update_folder_holds_the_installer_and_its_signed_feed(self):
        _, _, tree, port, made = release(self.PRESET)
        folder = os.path.join(tree, "update")
        name = os.path.basename(installer_path(tree, self.PRESET, VERSIONS[1]))
        feed_name = self.PRESET + ".feed"
        self.assertEqual(sorted(os.listdir(folder)), sorted([name, feed_name]))
        installer = read(os.path.join(folder, name))
        self.assertTrue(installer == read(os.path.join(tree, name)), "another installer")
        data = read(os.path.join(folder, feed_name))
        body, fields, signatures = parse_feed(data)
        self.assertEqual(fields.pop("first"), "vornak-update-feed 1")
        expires = int(fields.pop("expires"))
        self.assertEqual(fields, {"version": full_version(VERSIONS[1]), "installer": name,
                                  "size": str(len(installer)),
                                  "sha256": hashlib.sha256(installer).hexdigest()})
        # From when the feed was made, not the release's time stamp.
        self.assertLessEqual(made + LIFETIME - 1, expires)
        self.assertLessEqual(expires, time.time() + LIFETIME)
        self.assertEqual(len(signatures), 2)
        work = os.path.join(out_dir(), "verify")
        os.makedirs(work, exist_ok=True)
        for signature, key in zip(signatures, ("key1", "key2")):
            public = keys()[key][2]
            with self.subTest(key=key):
                self.assertEqual(len(signature), 64)
                self.assertTrue(verifies(body, signature, public, work), "not signed by " + key)
                self.assertFalse(verifies(body + b"x", signature, public, work))

        # The launcher's built-in settings: the feed's address, and each
        # key's point as openssl reads it (04 X Y).
        with open(os.path.join(tree, "update_config.cpp"), encoding="utf-8") as f:
            source = f.read()
        self.assertIn('L"http://127.0.0.1:%d/updates/%s"' % (port, feed_name), source)
        self.assertIn('L"%s"' % make_brand.VALUES["id"], source)
        points = [bytes(int(b, 16) for b in re.findall(r"0x([0-9a-f]{2})", line))
                  for line in re.findall(r"\{\{(.*?)\}\}", source)]
        for key, point in zip(("key1", "key2"), points):
            text = check(["openssl", "ec", "-pubin", "-in", keys()[key][2], "-noout",
                          "-text"]).stdout
            pub = re.search(r"pub:\n((?:\s+[0-9a-f:]+\n)+)", text).group(1)
            self.assertEqual(b"\x04" + point, bytes.fromhex(re.sub(r"[\s:]", "", pub)), key)
        self.assertEqual(len(points), 2)

    def test_signing_that_cannot_be_done_fails_and_leaves_the_folder(self):
        _, _, tree, _, _ = release(self.PRESET)
        folder = os.path.join(tree, "update")
        before = {n: read(os.path.join(folder, n)) for n in os.listdir(folder)}
        key1, password1, _ = keys()["key1"]
        wrong = os.path.join(out_dir(), "wrong password")
        with open(wrong, "w") as f:
            f.write("not it\n")
        rsa = os.path.join(out_dir(), "rsa.pem")
        check(["openssl", "genpkey", "-algorithm", "RSA", "-out", rsa])
        rows = [
            ([key1, "--password-file", wrong], "cannot be read with the password in " + wrong),
            ([key1], "cannot be read"),
            ([rsa], "is not an ECDSA P-256 private key"),
            ([os.path.join(out_dir(), "no such key.pem")], "is not a file"),
        ]
        script = os.path.join(pkgcheck.REPO, "packaging", "update_feed.py")
        for key_args, fault in rows + [([], None)]:
            with self.subTest(args=key_args):
                args = (["--key"] + key_args) if key_args else []
                res = run([sys.executable, script, "--installer",
                           installer_path(tree, self.PRESET, VERSIONS[1]), "--version", "2.0.0.0",
                           "--feed", self.PRESET + ".feed", "--out", folder, "--lifetime", "60"]
                          + args)
                self.assertEqual(res.returncode, 1, res.stdout)
                self.assertIn(fault or "no signing key: configure with -DVORNAK_UPDATE_SIGNING_KEY",
                              res.stdout)
                self.assertEqual({n: read(os.path.join(folder, n)) for n in os.listdir(folder)},
                                 before)


# -- the player's side


class FeedServer(pkgcheck.LoopbackServer):
    """Serves {path: bytes} on 127.0.0.1:port and keeps the paths asked for."""

    def __init__(self, port):
        self.files, self.asked = {}, []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.asked.append(self.path)
                data = server.files.get(self.path)
                if data is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.serve(port, Handler)


class WineUpdateTest:
    """The update under Wine, in a prefix of the installer test's kind (a
    subclass is also that test, for its machine, folders and registry view)."""
    # This suite installs itself: the plain install and uninstall run in
    # package_installer_* and package_brand*.
    test_silent_install_start_and_uninstall = None

    @classmethod
    def setUpClass(cls):
        installer, _, cls.tree, port, _ = release(cls.PRESET)
        os.environ[cls.INSTALLER_ENV] = installer
        super().setUpClass()
        cls.server = FeedServer(port)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        super().tearDownClass()

    def data_folder(self):
        """The launcher's data folder under the player's local application
        data, or None before it is made."""
        found = glob.glob(os.path.join(glob.escape(self.drive_c), "users", "*", "AppData", "Local",
                                       make_brand.VALUES["id"]))
        return found[0] if found else None

    def log_lines(self):
        folder = self.data_folder()
        try:
            with open(os.path.join(folder, "update.log"), encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except (TypeError, OSError):
            return []

    def downloads(self):
        folder = self.data_folder()
        return [n for n in os.listdir(folder) if n != "update.log"] if folder else []

    def installed(self):
        """(the uninstall entry's version, the installed program's version record)."""
        entry = self.uninstall_entry() or {}
        exe = self.unix(self.PROGRAM_FILES + "\\" + self.program["ProductName"] + "\\"
                        + self.exe_name)
        record = pkgcheck.version_strings(read(exe)) if os.path.exists(exe) else {}
        return entry.get("DisplayVersion", (None, None))[1], record.get("ProductVersion")

    def frames_on_screen(self):
        out = self.session.run(["xdotool", "search", "--onlyvisible", "--name", "."], check=False)
        wins = [self.session.window(int(w)) for w in out.split()]
        return [w for w in wins if w and w.viewable and (w.w, w.h) == harness.FRAME_SIZE]

    def start_launcher(self):
        exe = self.PROGRAM_FILES + "\\" + self.program["ProductName"] + "\\" + self.exe_name
        launcher = harness.Launcher(self.session, exe, "wine", wine=self.wine, out_dir=self.out)
        launcher.start()
        self.addCleanup(launcher.stop)
        pkgcheck.wait_frame_picture(self, self.session, launcher, self.unix(exe))
        return launcher

    def program_pids(self):
        """Windows process ids of the running launchers, as wmic lists them
        (in UTF-16; to a file: Wine's helper processes keep a pipe open)."""
        listing = os.path.join(self.out, "wmic.txt")
        with open(listing, "wb") as out:
            rc = subprocess.run([harness.WINE64, "wmic", "process", "get", "Name,ProcessId"],
                                env=self.wine.env(self.session), stdout=out,
                                stderr=subprocess.DEVNULL, timeout=60).returncode
        self.assertEqual(rc, 0)
        with open(listing, "rb") as f:
            lines = f.read().decode("utf-16").splitlines()
        return sorted(line.split()[-1] for line in lines
                      if line.lower().startswith(self.exe_name.lower() + " "))

    def install_version_1(self):
        self.program = pkgcheck.version_strings(self.exe_data)
        self.exe_name = test_installer.installed_name(self.exe_data)
        rc, log = self.wine_run(["taskkill", "/f", "/im", self.exe_name], "taskkill")
        self.assertTrue(poll(lambda: not self.program_pids(), 30, 0.5), "a launcher still runs")
        rc, log = self.wine_run([self.installer, "/S"], "install")
        self.assertEqual(rc, 0, log)
        v1 = full_version(VERSIONS[0])
        self.assertEqual(self.installed(), (v1, v1))

    def test_installer_waits_for_the_launcher_and_replaces_it_or_fails_whole(self):
        """The installer's update mode alone: run with the pid of a running
        launcher, it waits for it to end, installs over it and starts the
        new one; over a launcher that keeps running it fails, changes
        nothing and starts the installed one again."""
        self.install_version_1()
        v1, v2 = full_version(VERSIONS[0]), full_version(VERSIONS[1])
        launcher = self.start_launcher()
        pids = self.program_pids()
        self.assertEqual(len(pids), 1, pids)
        with open(os.path.join(self.out, "update-mode.log"), "wb") as log:
            installer = subprocess.Popen(
                [harness.WINE64, installer_path(os.path.join(self.tree, "update"), self.PRESET,
                                                VERSIONS[1]), "/S", "/UPDATE=" + pids[0]],
                env=self.wine.env(self.session), stdout=log, stderr=subprocess.STDOUT)
        try:
            time.sleep(5)
            self.assertIsNone(installer.poll(), "the installer did not wait for the launcher")
            self.assertEqual(self.installed(), (v1, v1))
            launcher.stop()
            self.assertEqual(installer.wait(90), 0)
        finally:
            if installer.poll() is None:
                installer.kill()
        self.assertEqual(self.installed(), (v2, v2))
        started = poll(self.program_pids, 60, 0.5)
        self.assertTrue(started and started != pids, "the new launcher was not started")

        # Version 1's installer over the running version 2, told of a
        # process that is no launcher: the program's file cannot be replaced.
        rc, log = self.wine_run([self.installer, "/S", "/UPDATE=1"], "update-mode-fails")
        self.assertNotEqual(rc, 0, log)
        self.assertEqual(self.installed(), (v2, v2))
        self.assertTrue(poll(lambda: len(self.program_pids()) == 2, 60, 0.5),
                        "the installed launcher was not started again: %r" % self.program_pids())

    def test_version_1_updates_to_2_and_a_tampered_feed_changes_nothing(self):
        self.install_version_1()
        v1, v2 = full_version(VERSIONS[0]), full_version(VERSIONS[1])

        folder = os.path.join(self.tree, "update")
        feed_path = "/updates/%s.feed" % self.PRESET
        files = {"/updates/" + n: read(os.path.join(folder, n)) for n in os.listdir(folder)}

        # -- a feed changed after it was signed: its size
        feed = files[feed_path]
        size = re.search(rb"^size (\d+)$", feed, re.M)
        tampered = feed.replace(size.group(0), b"size %d" % (int(size.group(1)) + 1))
        self.server.files = dict(files, **{feed_path: tampered})
        # What earlier launchers in this prefix asked and logged is theirs.
        self.server.asked.clear()
        logged = len(self.log_lines())
        launcher = self.start_launcher()
        windows = {w.wid for w in launcher.windows()}
        self.assertTrue(poll(lambda: feed_path in self.server.asked, 60, 0.2),
                        "the launcher never asked for its feed: %r" % self.server.asked)
        self.assertTrue(poll(lambda: len(self.log_lines()) > logged, 30, 0.2),
                        "no line in the update log")
        self.assertIn("refused", self.log_lines()[logged])
        time.sleep(3)
        self.assertTrue(launcher.running(), "the launcher ended after refusing a feed")
        self.assertEqual({w.wid for w in launcher.windows()}, windows,
                         "the launcher showed something for a refused feed")
        # (The page is on this server too.)
        self.assertEqual([p for p in self.server.asked if p.startswith("/updates/")], [feed_path],
                         "the launcher downloaded after a refused feed")
        self.assertEqual(self.downloads(), [])
        self.assertEqual(self.installed(), (v1, v1))
        launcher.stop()

        # -- the published folder
        self.server.asked.clear()
        self.server.files = files
        refused = len(self.log_lines())
        launcher = self.start_launcher()
        frame = launcher.wait_frame()[0]

        def question():
            return [w for w in launcher.windows() if w.wid != frame.wid and w.w > 100 and w.h > 50
                    and (w.w, w.h) != harness.FRAME_SIZE]
        boxes = poll(question, 120, 0.5)
        if not boxes:
            path = self.session.save(self.session.screenshot(), "no-question")
            self.fail("no question (asked %r, log %r, screenshot %s)"
                      % (self.server.asked, self.log_lines()[refused:], path))
        self.assertIn("/updates/" + os.path.basename(installer_path(self.tree, self.PRESET,
                                                                     VERSIONS[1])),
                      self.server.asked)
        self.session.save(self.session.screenshot(), "question")
        self.session.activate(boxes[0].wid)
        self.session.xdotool("key", "--window", boxes[0].wid, "Return")
        self.assertIsNotNone(launcher.wait_exit(60), "version 1 did not end to be updated")
        self.assertTrue(poll(lambda: self.installed() == (v2, v2), 120, 1),
                        "version 2 not installed: %r (log %r)" % (self.installed(),
                                                                  self.log_lines()[refused:]))
        exe = self.unix(self.PROGRAM_FILES + "\\" + self.program["ProductName"] + "\\" + self.exe_name)
        self.assertTrue(read(exe) == read(os.path.join(self.tree, "Vornak.exe")),
                        "the installed program is not version 2's")
        if not poll(self.frames_on_screen, 60, 0.5):
            path = self.session.save(self.session.screenshot(), "no-version-2")
            self.fail("version 2 is not running (screenshot %s)" % path)
        self.assertTrue(poll(lambda: not self.downloads(), 30, 0.5),
                        "left behind: %r" % self.downloads())


class Win64UpdateTest(WineUpdateTest, test_installer.Win64InstallerTest):
    NAME = "update-win64"
    PRESET = "win64"
    INSTALLER_ENV = "VORNAK_UPDATE_WIN64_INSTALLER"


class Win32UpdateTest(WineUpdateTest, test_installer.Win32InstallerTest):
    NAME = "update-win32"
    PRESET = "win32"
    INSTALLER_ENV = "VORNAK_UPDATE_WIN32_INSTALLER"


if __name__ == "__main__":
    unittest.main(verbosity=2)
