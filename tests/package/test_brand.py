"""An operator's own launcher from a brand folder made outside the tree.

make_brand.py draws a second brand (a Chinese name with a quote and a space,
language en) into a folder whose path holds Chinese characters and spaces;
the three presets are built from it in such folders too, each with only what
ships (the program, the installer, the package). Then:

- BrandRefusalTest: each brand that cannot work, a row of a table, is refused
  at configure time with one message naming its file and fault, and leaves
  no build system behind.
- BrandFilesTest: the three builds' resources carry the brand's version
  record, captions, pictures, bitmaps, icon and English words, and none of
  the default brand's.
- BrandLauncherTest: the running Linux launcher shows the brand's frame
  picture under its caption, opens the brand's page, names its buttons in
  English in the accessibility tree, and tells of a page it cannot reach in
  English.
- BrandDebTest, BrandWin64InstallerTest, BrandWin32InstallerTest: the
  package and installer tests (test_deb.py, test_installer.py) on the
  brand's package and installers: names, folders, shortcuts, uninstall entry,
  document mode under the brand's program name, desktop entry.

How long the builds take is printed. Work goes below VORNAK_PACKAGE_OUT.
"""

import functools
import glob
import os
import re
import shutil
import socket
import struct
import sys
import tempfile
import time
import unittest

from PIL import Image

import make_brand
import pkgcheck
import test_deb
import test_installer
from pkgcheck import check, harness, poll, run

DEFAULT_CAPTION = "Vornak游戏登陆器"


def out_dir():
    base = os.environ.get("VORNAK_PACKAGE_OUT") or tempfile.mkdtemp(prefix="vornak-package-")
    return os.path.join(base, "品牌 brand")


def report(text):
    print(text, file=sys.stderr, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@functools.lru_cache(maxsize=None)
def brand():
    """The brand's folder and its page's port. The port of an earlier run is
    kept, so that its trees need not be built again."""
    folder = os.path.join(out_dir(), "星河 品牌")
    port = None
    try:
        with open(os.path.join(folder, "brand.ini"), encoding="utf-8") as f:
            port = int(re.search(r"^page = http://127\.0\.0\.1:(\d+)/", f.read(), re.M).group(1))
    except (OSError, AttributeError):
        pass
    port = port or free_port()
    make_brand.main(folder, port)
    return folder, port


_built = {}


def build(preset):
    """The preset's tree built from the brand, with only what ships: the
    program and the installer, or the program and the package."""
    if preset not in _built:
        folder, _ = brand()
        tree = os.path.join(out_dir(), "构建 " + preset)
        start = time.monotonic()
        check(["cmake", "--preset", preset, "-B", tree, "-DBUILD_TESTING=OFF",
               "-DVORNAK_BRAND=" + folder], cwd=pkgcheck.REPO)
        if preset == "linux":
            check(["cmake", "--build", tree, "-j2"])
            check(["cpack", "-G", "DEB"], cwd=tree)
        else:
            check(["cmake", "--build", tree, "-j2", "--target", "installer"])
        report("brand: %s tree built in %.0f s" % (preset, time.monotonic() - start))
        _built[preset] = tree
    return _built[preset]


def windows_installer(preset):
    tree = build(preset)
    return os.path.join(tree, "%s-%s-%s-setup.exe" % (make_brand.VALUES["id"], make_brand.VERSION,
                                                       preset))


def read(path):
    with open(path, "rb") as f:
        return f.read()


# -- refusals

def save_image(name, image):
    return lambda folder: image.save(os.path.join(folder, name))


def with_button_pixel(name, x, y, colour):
    def change(folder):
        path = os.path.join(folder, name)
        image = Image.open(path)
        image.putpixel((x, y), colour)
        image.save(path)
    return change


def with_ini(edit):
    def change(folder):
        path = os.path.join(folder, "brand.ini")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        data = edit(text)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
    return change


def set_key(key, value):
    return with_ini(lambda t: re.sub(r"^%s = .*$" % key, "%s = %s" % (key, value), t, flags=re.M))


def remove(name):
    return lambda folder: os.remove(os.path.join(folder, name))


# (file, change to the good brand, the fault as the message gives it)
REFUSALS = [
    ("frame.png", save_image("frame.png", Image.new("RGBA", (900, 600))),
     "900 × 600, must be 986 × 681: the launcher's page and buttons are placed on the frame "
     "at fixed pixels"),
    ("frame.png", save_image("frame.png", make_brand.frame().convert("RGB")),
     "has no alpha channel"),
    ("close_hover.bmp", with_button_pixel("close_hover.bmp", 3, 4, (0, 255, 0)),
     "the pixel at 3, 4 is pure green 0x00FF00, the panel's key colour, which the panel makes "
     "see-through and click-through"),
    ("minimize_normal.bmp", save_image("minimize_normal.bmp", Image.new("RGB", (24, 24), "navy")),
     "24 × 24 at 24 bits per pixel, must be 20 × 20 at 24 bits"),
    ("close_normal.bmp", save_image("close_normal.bmp", Image.new("RGBA", (20, 20), "navy")),
     "20 × 20 at 32 bits per pixel, must be 20 × 20 at 24 bits"),
    ("icon.ico", lambda folder: make_brand.icon().save(os.path.join(folder, "icon.ico"),
                                                       sizes=[(16, 16), (32, 32)]),
     "has no 48 × 48 image (it has 16 × 16, 32 × 32)"),
    ("brand.ini", set_key("id", "Xinghe Legend"), "id = Xinghe Legend: not a file and package name"),
    ("brand.ini", set_key("page", "ftp://127.0.0.1/embed/3301/"),
     "page = ftp://127.0.0.1/embed/3301/: not an http or https address"),
    ("brand.ini", set_key("name", "星河/传说"), "name = 星河/传说: names the install folder"),
    ("brand.ini", with_ini(lambda t: re.sub(r"^language = .*\n", "", t, flags=re.M)),
     'the key "language" is missing'),
    ("brand.ini", with_ini(lambda t: t.encode("gbk", "replace")), "is not UTF-8"),
    ("minimize_hover.bmp", remove("minimize_hover.bmp"), "cannot be read"),
]


class BrandRefusalTest(unittest.TestCase):
    # The table, and the folder below out_dir() its brands and trees go to.
    REFUSALS = REFUSALS
    FOLDER = "refused 拒绝"

    def test_each_broken_brand_is_refused_naming_file_and_fault(self):
        good, _ = brand()
        base = os.path.join(out_dir(), self.FOLDER)
        shutil.rmtree(base, ignore_errors=True)
        for i, (name, change, fault) in enumerate(self.REFUSALS):
            with self.subTest(file=name, fault=fault):
                folder = os.path.join(base, "品牌 %d" % i)
                tree = os.path.join(base, "构建 %d" % i)
                shutil.copytree(good, folder)
                change(folder)
                res = run(["cmake", "-S", pkgcheck.REPO, "-B", tree, "-DVORNAK_BRAND=" + folder])
                self.assertNotEqual(res.returncode, 0, res.stdout)
                # CMake wraps and indents its messages.
                said = " ".join(res.stdout.split())
                self.assertEqual(said.count("The brand is refused:"), 1, res.stdout)
                self.assertIn("The brand is refused: %s: %s" % (os.path.join(folder, name), fault),
                              said)
                # Refused before anything else: no compiler was looked for,
                # no build system written.
                self.assertEqual(glob.glob(os.path.join(glob.escape(tree), "CMakeFiles", "*",
                                                        "CMake*Compiler.cmake")), [])
                self.assertEqual([f for f in ("Makefile", "build.ninja", "brand.cmake")
                                  if os.path.exists(os.path.join(tree, f))], [])


# -- the builds' files

def ico_images(data):
    count, = struct.unpack_from("<H", data, 4)
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        yield data[offset:offset + size]


class BrandFilesTest(unittest.TestCase):
    def art(self, folder):
        art = {"frame.png": read(os.path.join(folder, "frame.png"))}
        for kind in ("close", "minimize"):
            for state in ("normal", "hover"):
                name = "%s_%s.bmp" % (kind, state)
                art[name] = read(os.path.join(folder, name))[14:]   # as a BITMAP resource
        for i, image in enumerate(ico_images(read(os.path.join(folder, "icon.ico")))):
            art["icon image %d" % (i + 1)] = image
        return art

    def check_resources(self, data):
        """The brand's texts, art and words in a program's (or .res's) bytes,
        and not the default brand's."""
        values = make_brand.VALUES
        self.assertEqual(pkgcheck.version_strings(data, (
            "CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
            "OriginalFilename", "ProductName", "ProductVersion")), {
            "CompanyName": values["company"], "FileDescription": values["game_caption"],
            "FileVersion": make_brand.VERSION, "InternalName": make_brand.EXE,
            "LegalCopyright": values["copyright"], "OriginalFilename": make_brand.EXE,
            "ProductName": values["name"], "ProductVersion": make_brand.VERSION})
        # The dialog templates' captions, UTF-16 and ended by a zero.
        for caption in (values["frame_caption"], values["game_caption"]):
            self.assertTrue(caption.encode("utf-16-le") + b"\0\0" in data, caption)
        self.assertFalse(DEFAULT_CAPTION.encode("utf-16-le") in data, DEFAULT_CAPTION)
        folder, _ = brand()
        for name, art in self.art(folder).items():
            self.assertTrue(art in data, "the brand's " + name)
        for name, art in self.art(pkgcheck.BRAND).items():
            self.assertFalse(art in data, "the default brand's " + name)

    def test_windows_programs_carry_the_brand(self):
        for preset in ("win32", "win64"):
            with self.subTest(preset=preset):
                data = read(os.path.join(build(preset), "Vornak.exe"))
                self.check_resources(data)
                # The caption buttons' names for screen readers (UTF-16).
                self.assertTrue("Minimize".encode("utf-16-le") + b"\0\0" in data, "Minimize")
                self.assertFalse("最小化".encode("utf-16-le") in data, "最小化")
                page = make_brand.page(brand()[1])
                self.assertTrue(page.encode("utf-16-le") in data, page)

    def test_linux_program_carries_the_brand_and_its_english_words(self):
        tree = build("linux")
        self.check_resources(read(os.path.join(tree, "src", "res", "Vornak.res")))
        program = read(os.path.join(tree, "Vornak"))
        self.assertTrue(read(os.path.join(tree, "src", "res", "Vornak.res")) in program,
                        "the program carries another Vornak.res")
        for words in ("Cannot reach the game server", "Retry now", "Save File", 'lang="en"'):
            self.assertTrue(words.encode("utf-8") in program, words)
        # The page's address, a wide string (32 bits a character here).
        page = make_brand.page(brand()[1])
        self.assertTrue(page.encode("utf-32-le") in program, page)
        for words in ("无法连接游戏服务器", "立即重试", "保存文件", 'lang="zh-CN"'):
            self.assertFalse(words.encode("utf-8") in program, words)


# -- the running launcher

class BrandLauncherTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = os.path.join(build("linux"), "Vornak")
        cls.out = os.path.join(out_dir(), "launcher")
        os.makedirs(cls.out, exist_ok=True)
        # The accessibility bus of this session bus's own, before pyatspi
        # is loaded (test_access.py does both when it is imported).
        sys.path.insert(0, os.path.join(pkgcheck.REPO, "tests", "e2e"))
        import test_access
        cls.access = test_access
        cls.session = harness.XSession(cls.out).start()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def launch(self, env):
        launcher = harness.Launcher(self.session, self.exe, "linux", out_dir=self.out,
                                    env=dict({"NO_AT_BRIDGE": None}, **env)).start()
        self.addCleanup(launcher.stop)
        return launcher

    def app(self, launcher):
        pyatspi = self.access.pyatspi

        def found():
            for app in pyatspi.Registry.getDesktop(0):
                try:
                    if app is not None and app.get_process_id() == launcher.pid:
                        return app
                except Exception:
                    continue
            return None
        app = poll(found, 30, 0.2)
        self.assertTrue(app, "the launcher never reached the accessibility tree")
        return app

    def one(self, root, pred, what, timeout=30):
        got = poll(lambda: self.access.find_all(root, pred), timeout, 0.2)
        self.assertTrue(got, "not in the accessibility tree: " + what)
        return got[0]

    def test_frame_caption_page_and_english_button_names(self):
        from test_handoff import Site
        pyatspi, is_ = self.access.pyatspi, self.access.is_
        _, port = brand()
        site = Site(self.out, port=port)
        self.addCleanup(site.stop)
        # The brand's own page address: no address from the environment.
        launcher = self.launch({"LAUNCHER_PAGE_URL": None})
        pkgcheck.wait_frame_picture(self, self.session, launcher, self.exe)
        self.assertTrue(poll(lambda: site.count("GET /embed/3301/") >= 1, 30, 0.2),
                        "the brand's page was not asked for: %r" % site.lines())
        app = self.app(launcher)
        frame = self.one(app, is_(pyatspi.ROLE_FRAME, make_brand.VALUES["frame_caption"]),
                         "the frame under the brand's caption")
        for name in ("Minimize", "Close"):
            self.one(frame, is_(pyatspi.ROLE_PUSH_BUTTON, name), "push button " + name)

    def test_page_it_cannot_reach_is_told_in_english(self):
        launcher = self.launch({"LAUNCHER_PAGE_URL": "http://127.0.0.1:%d/embed/3301/" % free_port()})
        self.assertNotIn(launcher.wait_frame(), (None, "exited"), "no launcher frame")
        self.one(self.app(launcher), lambda n: n.name == "Cannot reach the game server",
                 "the error page's English title", 60)


# -- the package and the installers

class BrandDebTest(test_deb.DebPackageTest):
    PACKAGE, NAME = make_brand.VALUES["id"], make_brand.NAME

    @classmethod
    def setUpClass(cls):
        tree = build("linux")
        arch = check(["dpkg", "--print-architecture"]).stdout.strip()
        os.environ.update(VORNAK_DEB=os.path.join(tree, "%s_%s_%s.deb" % (cls.PACKAGE, make_brand.VERSION,
                                                                            arch)),
                          VORNAK_VERSION=make_brand.VERSION, VORNAK_BRAND=brand()[0])
        super().setUpClass()


class BrandWin64InstallerTest(test_installer.Win64InstallerTest):
    NAME = "brand-win64"
    INSTALLER_ENV = "VORNAK_BRAND_WIN64_INSTALLER"

    @classmethod
    def setUpClass(cls):
        os.environ[cls.INSTALLER_ENV] = windows_installer("win64")
        super().setUpClass()


class BrandWin32InstallerTest(test_installer.Win32InstallerTest):
    NAME = "brand-win32"
    INSTALLER_ENV = "VORNAK_BRAND_WIN32_INSTALLER"

    @classmethod
    def setUpClass(cls):
        os.environ[cls.INSTALLER_ENV] = windows_installer("win32")
        super().setUpClass()


if __name__ == "__main__":
    unittest.main(verbosity=2)
