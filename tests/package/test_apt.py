"""The operator's own apt repository: a brand with apt and apt_key.

make_brand.py's brand, with the address of a repository on the loopback
address and a key made here with gpg in a throwaway home, is built at
version 1 and, in the same tree, at version 2 with the target apt-repo. Then:

- AptBrandRefusalTest: each brand whose apt keys cannot work is refused at
  configure time, as test_brand.py's refusals are.
- AptPackageTest: version 1's package carries the repository's source (a
  conffile) and its key, binary; lintian takes it. The repository holds the
  package, its index and the signed Release dated at the release's time;
  apt-repo asked to sign with a key the package does not carry writes none.
- AptUpdateTest (root, as CI runs): the repository served here over HTTP;
  version 1 installed from its file; a repository signed by another key is
  refused by apt and leaves version 1; the operator's repository brings
  version 2 by apt-get update and upgrade; one signed by the operator's and
  a new key (a rotation) is taken; removed, the package leaves source and
  key and apt updates cleanly; purge leaves neither; the machine's apt
  sources, keys and lists are as the test found them. apt reads only the
  source the package installed, with lists and caches of the test's own.

Work goes below VORNAK_PACKAGE_OUT.
"""

import functools
import hashlib
import http.server
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import make_brand
import pkgcheck
import test_brand
from pkgcheck import check, run

APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]
# A name of its own: test_brand.py installs and purges make_brand.py's.
PACKAGE = "xinghe-apt"
SOURCES = "/etc/apt/sources.list.d/%s.sources" % PACKAGE
KEYRING = "/usr/share/keyrings/%s-archive-keyring.gpg" % PACKAGE
# The key as the package ships it; its scripts copy it to KEYRING.
SHIPPED_KEYRING = "/usr/share/%s/%s-archive-keyring.gpg" % (PACKAGE, PACKAGE)
# The default brand's page: the program's objects are the default build's
# (one compiler cache for both); no page is loaded here.
PAGE = "http://127.0.0.1:8733/embed/3301/"
# What apt keeps of the machine's configuration and downloads.
APT_STATE = ("/etc/apt", "/usr/share/keyrings", "/var/lib/apt/lists")


def out_dir():
    base = os.environ.get("VORNAK_PACKAGE_OUT") or tempfile.mkdtemp(prefix="vornak-package-")
    return os.path.join(base, "apt")


def report(text):
    test_brand.report("apt: " + text)


class Gpg:
    """A throwaway GnuPG home with the keys the test makes."""

    def __init__(self):
        # Short: gpg-agent's socket path has a length limit.
        self.home = tempfile.mkdtemp(prefix="vornak-gpg-")
        self.env = dict(os.environ, GNUPGHOME=self.home)

    def gpg(self, *args):
        return check(["gpg", "--batch", "--yes", "--pinentry-mode", "loopback",
                      "--passphrase", ""] + list(args), env=self.env)

    def make_key(self, uid):
        """A new signing key's fingerprint."""
        self.gpg("--quick-gen-key", uid, "ed25519", "sign", "never")
        res = check(["gpg", "--batch", "--with-colons", "--list-keys", uid], env=self.env)
        return re.search(r"^fpr:+([0-9A-F]{40}):", res.stdout, re.M).group(1)

    def export(self, key, armour):
        res = subprocess.run(["gpg", "--batch", "--export"] + (["--armor"] if armour else []) + [key],
                             env=self.env, stdout=subprocess.PIPE, check=True)
        return res.stdout

    def close(self):
        run(["gpgconf", "--kill", "all"], env=self.env)
        shutil.rmtree(self.home, ignore_errors=True)


@functools.lru_cache(maxsize=None)
def keys():
    gpg = Gpg()
    operator = gpg.make_key("Xinghe Repository <apt@xinghe.example>")
    attacker = gpg.make_key("Someone Else <apt@attacker.example>")
    return gpg, operator, attacker


def brand_folder(port):
    """make_brand.py's brand with the repository at port and the operator's
    key, armoured (the build dearmours it)."""
    folder = os.path.join(out_dir(), "星河 品牌")
    gpg, operator, _ = keys()
    make_brand.main(folder, 8733)
    with open(os.path.join(folder, "repo key.asc"), "wb") as f:
        f.write(gpg.export(operator, armour=True))
    set_ini(folder, id=PACKAGE, page=PAGE, version="1", apt="http://127.0.0.1:%d/" % port,
            apt_key="repo key.asc")
    return folder


def set_ini(folder, **values):
    path = os.path.join(folder, "brand.ini")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for key, value in values.items():
        line = "%s = %s" % (key, value)
        text, n = re.subn(r"^%s = .*$" % key, lambda _: line, text, flags=re.M)
        if not n:
            text += line + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def arch():
    return check(["dpkg", "--print-architecture"]).stdout.strip()


class Releases:
    """Version 1's package, and the repository of version 2, made in one
    tree: port, v1 (the package), repo (the folder), and what apt-repo said
    when asked to sign with a key the package does not carry (wrong_key)."""

    def __init__(self):
        self.port = test_brand.free_port()
        folder = brand_folder(self.port)
        tree = os.path.join(out_dir(), "构建 linux")
        self.repo = os.path.join(tree, "apt-repo")
        shutil.rmtree(self.repo, ignore_errors=True)
        gpg, operator, attacker = keys()

        def configure(signer):
            check(["cmake", "--preset", "linux", "-B", tree, "-DBUILD_TESTING=OFF",
                   "-DVORNAK_BRAND=" + folder, "-DVORNAK_APT_SIGNING_KEY=" + signer],
                  cwd=pkgcheck.REPO, env=gpg.env)
        start = time.monotonic()
        configure(operator)
        check(["cmake", "--build", tree, "-j2"], env=gpg.env)
        check(["cpack", "-G", "DEB"], cwd=tree, env=gpg.env)
        self.v1 = os.path.join(out_dir(), "%s_1.0.0.0_%s.deb" % (PACKAGE, arch()))
        shutil.copyfile(os.path.join(tree, os.path.basename(self.v1)), self.v1)
        report("version 1 built in %.0f s" % (time.monotonic() - start))
        start = time.monotonic()
        set_ini(folder, version="2")
        configure(attacker)
        self.wrong_key = run(["cmake", "--build", tree, "-j2", "--target", "apt-repo"], env=gpg.env)
        self.wrong_key_wrote = os.listdir(tree)
        configure(operator)
        check(["cmake", "--build", tree, "-j2", "--target", "apt-repo"], env=gpg.env)
        report("version 2 and its repository built in %.0f s" % (time.monotonic() - start))


@functools.lru_cache(maxsize=None)
def releases():
    return Releases()


# -- refusals

def write(name, data):
    def change(folder):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return change


def both(*changes):
    def change(folder):
        for c in changes:
            c(folder)
    return change


def with_apt(address="http://127.0.0.1:9/", key="repo.gpg", data=None):
    """The brand with apt and apt_key set, and the key file's bytes."""
    changes = [test_brand.with_ini(lambda t: t + "apt = %s\napt_key = %s\n" % (address, key))]
    if data is not None:
        changes.append(write(key, data))
    return both(*changes)


ARMOURED = (b"-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n"
            b"mDMEayUTVhYJKwYBBAHaRw8BAQdAnjaKt8HtXbEdghFl+8TpYSdTpJY+JnmT/yzt\n"
            b"=AAAA\n-----END PGP PUBLIC KEY BLOCK-----\n")
NOT_A_KEY = ("not an OpenPGP public key (binary, or ASCII-armoured as gpg --export --armor "
             "writes it)")

# (file, change to the good brand, the fault as the message gives it)
REFUSALS = [
    ("brand.ini", test_brand.with_ini(lambda t: t + "apt = http://127.0.0.1:9/\n"),
     "apt = http://127.0.0.1:9/: needs apt_key too"),
    ("brand.ini", both(test_brand.with_ini(lambda t: t + "apt_key = repo.gpg\n"),
                       write("repo.gpg", b"\x98\x01\x04")),
     "apt_key = repo.gpg: needs apt too"),
    ("brand.ini", with_apt(address="ftp://127.0.0.1/"),
     "apt = ftp://127.0.0.1/: not an http or https address with a host"),
    ("brand.ini", with_apt(address="http://127.0.0.1/repo?v=1"),
     "apt = http://127.0.0.1/repo?v=1: holds a space, a quote"),
    ("brand.ini", with_apt(key="../repo.gpg"),
     "apt_key = ../repo.gpg: not the name of a file in the brand folder"),
    ("repo.gpg", with_apt(), "cannot be read"),
    # A PNG picture, text, a cut-short public key packet, an armoured key
    # whose checksum does not match.
    ("repo.gpg", with_apt(data=b"\x89PNG\r\n\x1a\n" + bytes(40)), NOT_A_KEY),
    ("repo.gpg", with_apt(data=b"apt@xinghe.example\n"), NOT_A_KEY),
    ("repo.gpg", with_apt(data=b"\x98\x33\x04\x6b"), NOT_A_KEY),
    ("repo.gpg", with_apt(data=ARMOURED), NOT_A_KEY),
    # A signature packet alone is OpenPGP, but no key.
    ("repo.gpg", with_apt(data=b"\x88\x01\x04"), NOT_A_KEY),
    # Secret keys, binary and armoured, would reach every player.
    ("repo.gpg", with_apt(data=b"\x94\x01\x04"), "holds a secret key"),
    ("repo.gpg", with_apt(data=b"-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQ==\n"
                                b"-----END PGP PRIVATE KEY BLOCK-----\n"), "holds a secret key"),
]


class AptBrandRefusalTest(test_brand.BrandRefusalTest):
    REFUSALS = REFUSALS


# -- the package

class AptPackageTest(unittest.TestCase):
    def test_package_carries_source_and_key(self):
        port, v1 = releases().port, releases().v1
        gpg, operator, _ = keys()
        root = tempfile.mkdtemp(prefix="vornak-apt-deb-")
        self.addCleanup(shutil.rmtree, root)
        check(["dpkg-deb", "-x", v1, root])
        with open(os.path.join(root, SOURCES.lstrip("/")), encoding="utf-8") as f:
            sources = f.read()
        fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", sources, re.M))
        self.assertEqual(fields, {"Types": "deb", "URIs": "http://127.0.0.1:%d/" % port,
                                  "Suites": "./", "Signed-By": KEYRING})
        # The key as apt reads a .gpg file: binary, dearmoured from the brand's.
        with open(os.path.join(root, SHIPPED_KEYRING.lstrip("/")), "rb") as f:
            self.assertEqual(f.read(), gpg.export(operator, armour=False))
        self.assertFalse(os.path.exists(os.path.join(root, KEYRING.lstrip("/"))),
                         "dpkg would remove the key with the package, the source not")
        control = tempfile.mkdtemp(prefix="vornak-apt-control-")
        self.addCleanup(shutil.rmtree, control)
        check(["dpkg-deb", "-e", v1, control])
        with open(os.path.join(control, "conffiles")) as f:
            self.assertEqual(f.read(), SOURCES + "\n")
        self.assertEqual(os.stat(os.path.join(control, "conffiles")).st_mode & 0o777, 0o644)

        # The one tag said to lintian (the source is this package's purpose)
        # is the only one overridden.
        res = run(["lintian", "--tag-display-limit", "0", "--show-overrides", v1])
        print("lintian:\n" + res.stdout)
        self.assertEqual([l for l in res.stdout.splitlines() if l.startswith("E:")], [])
        self.assertEqual([l for l in res.stdout.splitlines() if l.startswith("O:")],
                         ["O: %s: package-installs-apt-sources [%s]" % (PACKAGE, SOURCES.lstrip("/"))])
        for tag in ("conffile", "keyring", "maintainer-script"):
            self.assertNotIn(tag, res.stdout)
        res = run(["lintian", "--tag-display-limit", "0", v1])
        self.assertEqual(res.returncode, 0, res.stdout)

    def test_repository_files(self):
        repo = releases().repo
        name = "%s_2.0.0.0_%s.deb" % (PACKAGE, arch())
        self.assertEqual(sorted(os.listdir(repo)), sorted(
            ["InRelease", "Packages", "Packages.gz", "Release", "Release.gpg", name]))
        with open(os.path.join(repo, "Release"), encoding="utf-8") as f:
            release = f.read()
        # The release's time, not the build's.
        epoch = int(check(["git", "-C", pkgcheck.REPO, "log", "-1", "--format=%ct"]).stdout)
        date = time.strftime("%a, %d %b %Y %H:%M:%S UTC", time.gmtime(
            int(os.environ.get("SOURCE_DATE_EPOCH", epoch))))
        self.assertIn("\nDate: %s\n" % date, "\n" + release)
        with open(os.path.join(repo, "Packages"), "rb") as f:
            packages = f.read()
        self.assertIn(b"\nFilename: ./" + name.encode() + b"\n", packages)
        self.assertIn(b"\nVersion: 2.0.0.0\n", packages)
        self.assertRegex(release, r"\n %s +%d Packages\n" % (hashlib.sha256(packages).hexdigest(),
                                                           len(packages)))

    def test_repository_signed_by_another_key_is_not_written(self):
        said = releases().wrong_key
        self.assertNotEqual(said.returncode, 0, said.stdout)
        self.assertIn("apt-repo: InRelease is not signed by the key the package carries", said.stdout)
        self.assertEqual([f for f in releases().wrong_key_wrote if f.startswith("apt-repo")], [])


# -- apt as a player's machine runs it

class Server(pkgcheck.LoopbackServer):
    """The folder self.root over HTTP on 127.0.0.1:port; the root can change
    between requests."""

    def __init__(self, port, root):
        self.root = root
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def translate_path(self, path):
                self.directory = server.root
                return super().translate_path(path)

            def log_message(self, *args):
                pass

        self.serve(port, Handler)


def apt_state():
    """Every file of the machine's apt configuration, keys and lists, with
    its bytes' hash."""
    state = {}
    for top in APT_STATE:
        for d, _, files in os.walk(top):
            for f in files:
                path = os.path.join(d, f)
                if os.path.islink(path) or not os.path.isfile(path):
                    state[path] = os.path.realpath(path)
                    continue
                with open(path, "rb") as fh:
                    state[path] = hashlib.sha256(fh.read()).hexdigest()
    return state


def installed_version():
    res = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Abbrev} ${Version}", PACKAGE],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return " ".join(res.stdout.split())


def tearDownModule():
    if keys.cache_info().currsize:
        keys()[0].close()


class AptUpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("installing and upgrading the package with apt needs root")
        if installed_version().startswith("i"):
            raise AssertionError("%s is installed already: this test installs and purges it"
                                 % PACKAGE)
        cls.port, cls.v1, cls.repo = releases().port, releases().v1, releases().repo
        cls.work = tempfile.mkdtemp(prefix="vornak-apt-")
        # apt downloads as its user _apt, into the lists below.
        os.chmod(cls.work, 0o755)
        gpg, operator, attacker = keys()
        # The operator's files with Release signed again: by someone who
        # could change them on the server; by the operator's key and a new
        # one, as during a rotation of the key.
        cls.forged = cls.signed_again("forged", attacker)
        cls.rotated = cls.signed_again("rotated", operator,
                                       gpg.make_key("Xinghe Repository 2 <apt@xinghe.example>"))
        cls.server = Server(cls.port, cls.forged)
        # apt reads only the source the package installs; its lists and
        # caches are the test's own.
        parts = os.path.join(cls.work, "sources.list.d")
        os.makedirs(parts)
        lists = os.path.join(cls.work, "lists")
        os.makedirs(os.path.join(lists, "partial"))
        cache = os.path.join(cls.work, "cache")
        os.makedirs(os.path.join(cache, "archives", "partial"))
        cls.options = ["-o", "Dir::Etc::SourceList=" + SOURCES, "-o", "Dir::Etc::SourceParts=" + parts,
                       "-o", "Dir::State::Lists=" + lists, "-o", "Dir::Cache=" + cache]
        cls.apt = APT + cls.options
        cls.env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        cls.before = apt_state()

    @classmethod
    def signed_again(cls, name, *signers):
        folder = os.path.join(cls.work, name)
        shutil.copytree(cls.repo, folder)
        release = os.path.join(folder, "Release")
        users = [arg for key in signers for arg in ("--local-user", key)]
        gpg = keys()[0]
        gpg.gpg(*users, "--clearsign", "--output", os.path.join(folder, "InRelease"), release)
        gpg.gpg(*users, "--armor", "--detach-sign", "--output", release + ".gpg", release)
        return folder

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        run(["dpkg", "--purge", PACKAGE])
        shutil.rmtree(cls.work, ignore_errors=True)

    def policy(self):
        res = check(["apt-cache"] + self.options + ["policy", PACKAGE])
        return re.search(r"Candidate: (\S+)", res.stdout).group(1), res.stdout

    def test_upgrade_through_the_operators_repository(self):
        res = run(APT + ["install", self.v1], env=self.env)
        self.assertEqual(res.returncode, 0, res.stdout)
        self.assertEqual(installed_version(), "ii 1.0.0.0")
        self.assertTrue(os.path.isfile(SOURCES) and os.path.isfile(KEYRING))

        # Signed by a key the package does not carry: refused, no candidate.
        res = run(self.apt + ["update"], env=self.env)
        self.assertNotEqual(res.returncode, 0, res.stdout)
        self.assertIn("NO_PUBKEY", res.stdout)
        self.assertRegex(res.stdout, r"E: The repository 'http://127\.0\.0\.1:%d \./ InRelease' "
                                     r"is not signed" % self.port)
        candidate, said = self.policy()
        self.assertEqual(candidate, "1.0.0.0", said)
        res = run(self.apt + ["upgrade"], env=self.env)
        self.assertEqual(installed_version(), "ii 1.0.0.0", res.stdout)

        # The operator's repository: version 2 by apt's own update.
        self.server.root = self.repo
        res = run(self.apt + ["update"], env=self.env)
        self.assertEqual(res.returncode, 0, res.stdout)
        self.assertNotRegex(res.stdout, r"(?m)^[WE]:", res.stdout)
        candidate, said = self.policy()
        self.assertEqual(candidate, "2.0.0.0", said)
        res = run(self.apt + ["upgrade"], env=self.env)
        self.assertEqual(res.returncode, 0, res.stdout)
        self.assertEqual(installed_version(), "ii 2.0.0.0", res.stdout)
        self.assertTrue(os.path.isfile(SOURCES) and os.path.isfile(KEYRING))

        # Signed by the operator's key and another: taken by the one players
        # hold.
        self.server.root = self.rotated
        res = run(self.apt + ["update"], env=self.env)
        self.assertEqual(res.returncode, 0, res.stdout)
        self.assertNotRegex(res.stdout, r"(?m)^[WE]:", res.stdout)

        # Removed but not purged, the source stays (a conffile) and so does
        # its key: the machine's apt updates as before.
        res = run(APT + ["remove", PACKAGE], env=self.env)
        self.assertEqual(res.returncode, 0, res.stdout)
        self.assertEqual(installed_version(), "rc 2.0.0.0")
        self.assertTrue(os.path.isfile(SOURCES) and os.path.isfile(KEYRING))
        res = run(self.apt + ["update"], env=self.env)
        self.assertEqual(res.returncode, 0, res.stdout)
        self.assertNotRegex(res.stdout, r"(?m)^[WE]:", res.stdout)

        res = run(APT + ["purge", PACKAGE], env=self.env)
        self.assertEqual(res.returncode, 0, res.stdout)
        self.assertIn(installed_version(), ("", "un"))
        self.assertEqual([p for p in (SOURCES, KEYRING) if os.path.lexists(p)], [])
        self.assertEqual(apt_state(), self.before, "the machine's apt differs from before the test")


if __name__ == "__main__":
    unittest.main(verbosity=2)
