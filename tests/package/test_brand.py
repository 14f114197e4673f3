"""An operator's own launcher from a brand folder made outside the tree.

make_brand.py draws a second brand (a Chinese name with a quote and a space,
language en) into a folder whose path holds Chinese characters and spaces;
the three presets are built from it in such folders too, each with only what
ships (the program, the installer, the package). Then:

- BrandRefusalTest: each brand that cannot work, a row of a table, is refused
  at configure time with one message naming its file and fault, and leaves
  no build system behind.
- BrandValuesTest: awkward values, a row of a table each, either ship with
  their text intact or are refused with their message. A row's brand is
  configured and what its value reaches is made and read back: the
  resource script compiled by windres, the program's header compiled, the
  installer script compiled by makensis over a stand-in program, the
  Debian package's files and fields.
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

import configparser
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
import xml.etree.ElementTree as ElementTree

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


def configure(folder, tree, *args):
    return run(["cmake", "-S", pkgcheck.REPO, "-B", tree, "-DVORNAK_BRAND=" + folder] + list(args))


class RefusalCheck:
    def check_refused(self, res, folder, tree, name, fault):
        self.assertNotEqual(res.returncode, 0, res.stdout)
        # CMake wraps and indents its messages.
        said = " ".join(res.stdout.split())
        self.assertEqual(said.count("The brand is refused:"), 1, res.stdout)
        self.assertIn("The brand is refused: %s: %s" % (os.path.join(folder, name), fault), said)
        # Refused before anything else: no compiler was looked for, no
        # build system nor brand file written.
        self.assertEqual(glob.glob(os.path.join(glob.escape(tree), "CMakeFiles", "*",
                                                "CMake*Compiler.cmake")), [])
        self.assertEqual([f for f in ("Makefile", "build.ninja", "brand")
                          if os.path.exists(os.path.join(tree, f))], [])


class BrandRefusalTest(RefusalCheck, unittest.TestCase):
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
                self.check_refused(configure(folder, tree), folder, tree, name, fault)


# -- awkward values

def with_value(key, value):
    """The brand with key = value, given or not before."""
    def edit(text):
        kept = [line for line in text.splitlines() if not re.match(r"%s\s*=" % key, line)]
        return "\n".join(kept + ["%s = %s" % (key, value)]) + "\n"
    return with_ini(edit)


# (key, value, None where it ships, or the fault its refusal names). The
# seven of issue 36 first: ";" where CMake splits a list, "#" in the page,
# "$" in the program's name, a one-letter id, a closing "]=", "&" in the
# name.
VALUE_ROWS = [
    ("copyright", "© 2026 星河互娱; all rights reserved", None),
    ("page", "https://play.example.com/embed;sid=1/", None),
    ("page", "https://x/embed/#/news", None),
    ("exe", "game$x.exe", None),
    ("exe", "a$0.exe", None),
    ("id", "x", "id = x: names the Debian package, and Debian takes no package name of one letter"),
    ("id", "xh", None),
    ("company", "星河互娱 [测试]=", None),
    ("name", "星河 & 传说", None),
    # More of what the files take apart: "$", "%", quotes, a backslash,
    # "??=" (a trigraph in older C), "&" in addresses and in the maintainer.
    ("name", "100% $NAME $1 'on' {x} 星河", None),
    ("company", "星河 ${NSISDIR}", 'company = 星河 ${NSISDIR}: holds "${", which the installer\'s '
                                  'compiler takes for one of its own definitions'),
    ("page", "https://play.example.com/embed/?q=??=1&r=%41#top", None),
    ("game_caption", '星河"传说" \\o/ ;#', None),
    ("frame_caption", "登录器 ${x} 'a' %1 & b", None),
    ("homepage", "https://xinghe.example/?a=1&b=2", None),
    ("maintainer", "星河互娱 & Co. <ops@xinghe.example>", None),
    ("appstream_id", "com.xinghe.Legend_2", None),
    ("appstream_id", "xinghe", "appstream_id = xinghe: not an AppStream id"),
    ("maintainer", "ops@xinghe.example", "maintainer = ops@xinghe.example: not a Debian package's "
                                         "maintainer"),
]

# A program that prints the brand's values from the header the launcher's
# sources include: the page's characters as numbers, and the id.
PROBE = r"""
#include "vornak_brand.h"
#include <cstdio>
int main()
{
    for (const wchar_t* c = LAUNCHER_PAGE_URL_DEFAULT; *c; ++c)
        std::printf("%lu ", static_cast<unsigned long>(*c));
    std::printf("\n%s\n", VORNAK_BRAND_ID);
}
"""


def desktop_value(text):
    return re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)),
                  text)


class Shipped:
    """What one configured tree made from a brand, read back from the files."""

    def __init__(self, test, tree, folder, work):
        self.tree, self.work = tree, work
        check(["cmake", "--build", tree, "--target", "vornak_res_file", "vornak_package_files"])
        res = read(os.path.join(tree, "src", "res", "Vornak.res"))
        self.res = pkgcheck.version_strings(res, ("CompanyName", "FileDescription", "LegalCopyright",
                                                   "OriginalFilename", "ProductName"))
        self.res_bytes = res
        # The program's header.
        probe = os.path.join(work, "probe")
        with open(probe + ".cpp", "w") as f:
            f.write(PROBE)
        check(["c++", "-std=c++17", "-Wall", "-Werror", "-I", os.path.join(tree, "src", "res", "include"),
               probe + ".cpp", "-o", probe])
        numbers, self.id = check([probe]).stdout.splitlines()
        self.page = "".join(chr(int(n)) for n in numbers.split())
        # The Debian package's files and its fields as CPack takes them.
        gen = os.path.join(tree, "packaging")
        self.desktop_path = glob.glob(os.path.join(glob.escape(gen), "*.desktop"))
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(self.desktop_path, encoding="utf-8")
        self.desktop = {k: desktop_value(v) for k, v in parser["Desktop Entry"].items()}
        self.metainfo_path = glob.glob(os.path.join(glob.escape(gen), "*.metainfo.xml"))
        root = ElementTree.parse(self.metainfo_path[0]).getroot()
        self.metainfo = {"id": root.findtext("id"), "name": root.findtext("name"),
                         "summary": root.findtext("summary"),
                         "developer_name": root.findtext("developer_name"),
                         "url": root.findtext("url"), "image": root.findtext(".//image")}
        with open(os.path.join(gen, "copyright"), encoding="utf-8") as f:
            self.copyright = dict(re.findall(r"^([A-Z][\w-]*): (.*)$", f.read(), re.M))
        with open(os.path.join(gen, "changelog"), encoding="utf-8") as f:
            self.changelog_by = re.search(r"^ -- (.*)  \w{3}, ", f.read(), re.M).group(1)
        fields = os.path.join(work, "cpack")
        script = os.path.join(work, "cpack.cmake")
        with open(script, "w") as f:
            f.write('include([==[%s]==])\n'
                    'set(out [==[%s]==])\n'
                    'foreach(v CPACK_PACKAGE_CONTACT CPACK_DEBIAN_PACKAGE_HOMEPAGE\n'
                    '          CPACK_DEBIAN_PACKAGE_DESCRIPTION CPACK_PACKAGE_NAME)\n'
                    '    file(WRITE "${out}/${v}" "${${v}}")\n'
                    'endforeach()\n' % (os.path.join(tree, "CPackConfig.cmake"), fields))
        check(["cmake", "-P", script])
        self.cpack = {name: read(os.path.join(fields, name)).decode("utf-8")
                      for name in os.listdir(fields)}
        # The installer script over a stand-in program, signed by nothing.
        stand_in = os.path.join(work, "stand-in.exe")
        with open(stand_in, "wb") as f:
            f.write(b"MZ stand-in")
        nothing = os.path.join(work, "nothing.cmake")
        open(nothing, "w").close()
        installer = os.path.join(work, "setup-test.exe")
        check(["makensis", "-V2", "-WX", "-INPUTCHARSET", "UTF8",
               "-DBRAND=" + os.path.join(tree, "brand", "brand.nsh"), "-DARCH=amd64",
               "-DEXE=" + stand_in, "-DICON=" + os.path.join(folder, "icon.ico"),
               "-DOUTFILE=" + installer, "-DCMAKE=cmake", "-DSIGN_UNINSTALLER=" + nothing,
               os.path.join(pkgcheck.REPO, "packaging", "vornak.nsi")], env=dict(os.environ, LC_ALL="C.UTF-8"))
        data = read(installer)
        self.installer = pkgcheck.version_strings(data, ("CompanyName", "LegalCopyright", "ProductName"))
        self.installer_header = pkgcheck.nsis_header(data)
        listing = check(["7zz", "l", "-slt", installer]).stdout
        self.installer_files = re.findall(r"^Path = (.*)$", listing, re.M)[1:]

    def in_header(self, text):
        return text.encode("utf-16-le") + b"\0\0" in self.installer_header

    def in_res(self, text):
        return text.encode("utf-16-le") + b"\0\0" in self.res_bytes


# Where each key's value ships: (the place, what is there, what must be).
def places(key, value, shipped):
    s = shipped
    game = "Start the %s online game"
    table = {
        "name": [("version record", s.res.get("ProductName"), value),
                 ("desktop entry", s.desktop.get("Name"), value),
                 ("metainfo", s.metainfo["name"], value),
                 ("copyright file", s.copyright.get("Upstream-Name"), value),
                 ("installer's version record", s.installer.get("ProductName"), value),
                 ("installer's uninstall entry", s.in_header(value), True),
                 # The pages' labels: "&&" shows one "&", underlining nothing.
                 ("installer's pages", s.in_header(value.replace("&", "&&")), True)],
        "company": [("version record", s.res.get("CompanyName"), value),
                    ("metainfo", s.metainfo["developer_name"], value),
                    ("installer's version record", s.installer.get("CompanyName"), value)],
        "copyright": [("version record", s.res.get("LegalCopyright"), value),
                      ("copyright file", s.copyright.get("Copyright"), value),
                      ("installer's version record", s.installer.get("LegalCopyright"), value)],
        "exe": [("version record", s.res.get("OriginalFilename"), value),
                ("installer's files", s.installer_files.count(value), 1),
                ("installer's document mode", s.in_header(value), True)],
        "page": [("program", s.page, value)],
        "id": [("program", s.id, value),
               ("desktop entry", [os.path.basename(p) for p in s.desktop_path], [value + ".desktop"]),
               ("package", s.cpack.get("CPACK_PACKAGE_NAME"), value)],
        "game_caption": [("version record", s.res.get("FileDescription"), value),
                         ("caption", s.in_res(value), True),
                         ("desktop entry", s.desktop.get("Comment"), game % value),
                         ("metainfo", s.metainfo["summary"], game % value),
                         ("package", s.cpack["CPACK_DEBIAN_PACKAGE_DESCRIPTION"].split("\n")[0],
                          "launcher of the %s online game" % value)],
        "frame_caption": [("caption", s.in_res(value), True)],
        "homepage": [("metainfo", s.metainfo["url"], value),
                     ("package", s.cpack.get("CPACK_DEBIAN_PACKAGE_HOMEPAGE"), value)],
        "maintainer": [("package", s.cpack.get("CPACK_PACKAGE_CONTACT"), value),
                       ("copyright file", s.copyright.get("Upstream-Contact"), value),
                       ("changelog", s.changelog_by, value)],
        "appstream_id": [("metainfo", s.metainfo["id"], value),
                         ("metainfo's file", [os.path.basename(p) for p in s.metainfo_path],
                          [value + ".metainfo.xml"])],
    }
    return table[key]


class BrandValuesTest(RefusalCheck, unittest.TestCase):
    def test_each_awkward_value_ships_intact_or_is_refused(self):
        good, _ = brand()
        base = os.path.join(out_dir(), "values 取值")
        shutil.rmtree(base, ignore_errors=True)
        # One tree for the rows that ship, configured again for each: the
        # compilers are looked for once.
        tree = os.path.join(base, "构建")
        start = time.monotonic()
        for i, (key, value, fault) in enumerate(VALUE_ROWS):
            with self.subTest(key=key, value=value):
                folder = os.path.join(base, "品牌 %d" % i)
                shutil.copytree(good, folder)
                with_value(key, value)(folder)
                if fault:
                    refused_tree = os.path.join(base, "拒绝 %d" % i)
                    self.check_refused(configure(folder, refused_tree), folder, refused_tree,
                                       "brand.ini", fault)
                    continue
                # The last row's files named by its id and AppStream id go.
                for made in glob.glob(os.path.join(glob.escape(tree), "packaging", "*.*")):
                    if made.endswith((".desktop", ".metainfo.xml")):
                        os.remove(made)
                res = configure(folder, tree, "-DBUILD_TESTING=OFF")
                self.assertEqual(res.returncode, 0, res.stdout)
                work = os.path.join(base, "读回 %d" % i)
                os.makedirs(work)
                shipped = Shipped(self, tree, folder, work)
                for place, found, expected in places(key, value, shipped):
                    self.assertEqual(found, expected, place)
                # The files stay valid for the desktop's and the software
                # centres' tools.
                res = run(["desktop-file-validate"] + shipped.desktop_path)
                self.assertEqual((res.returncode, res.stdout), (0, ""), "desktop-file-validate")
                res = run(["appstreamcli", "validate", "--no-net"] + shipped.metainfo_path)
                self.assertEqual(res.returncode, 0, "appstreamcli validate:\n" + res.stdout)
        report("brand: %d values tried in %.0f s" % (len(VALUE_ROWS), time.monotonic() - start))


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

def set_environ(cls, **values):
    """Sets variables for a test class's run; the class's cleanup gives the
    earlier values back, so that later classes read their own."""
    earlier = {name: os.environ.get(name) for name in values}

    def restore():
        for name, value in earlier.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
    cls.addClassCleanup(restore)
    os.environ.update(values)


def brand_deb():
    tree = build("linux")
    arch = check(["dpkg", "--print-architecture"]).stdout.strip()
    return os.path.join(tree, "%s_%s_%s.deb" % (make_brand.VALUES["id"], make_brand.VERSION, arch))


class BrandDebTest(test_deb.DebPackageTest):
    PACKAGE, NAME = make_brand.VALUES["id"], make_brand.NAME

    @classmethod
    def setUpClass(cls):
        set_environ(cls, VORNAK_DEB=brand_deb(), VORNAK_VERSION=make_brand.VERSION,
                    VORNAK_BRAND=brand()[0])
        super().setUpClass()


class BrandWin64InstallerTest(test_installer.Win64InstallerTest):
    NAME = "brand-win64"
    INSTALLER_ENV = "VORNAK_BRAND_WIN64_INSTALLER"

    @classmethod
    def setUpClass(cls):
        set_environ(cls, **{cls.INSTALLER_ENV: windows_installer("win64")})
        super().setUpClass()


class BrandWin32InstallerTest(test_installer.Win32InstallerTest):
    NAME = "brand-win32"
    INSTALLER_ENV = "VORNAK_BRAND_WIN32_INSTALLER"

    @classmethod
    def setUpClass(cls):
        set_environ(cls, **{cls.INSTALLER_ENV: windows_installer("win32")})
        super().setUpClass()


# -- two brands on one machine

REMEMBER = "/embed/3301/remember.html"   # sets a cookie and local storage, then reports
SEEN = "GET /embed/3301/remember-seen?storage="


def default_deb():
    deb = os.environ.get("VORNAK_DEB")
    if not deb or not os.path.isfile(deb):
        raise AssertionError("VORNAK_DEB (the default brand's package) not set or missing: %r" % deb)
    return deb


class TwoBrandsDebTest(unittest.TestCase):
    """The default brand's package and the second brand's, installed
    together; each launcher keeps its own logins and page data in its own
    folder, and removing one package leaves the other's files and data."""

    PACKAGES = (test_deb.DebPackageTest.PACKAGE, make_brand.VALUES["id"])

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("installing the packages needs root")
        cls.debs = (default_deb(), brand_deb())
        cls.out = os.path.join(out_dir(), "two brands")
        os.makedirs(cls.out, exist_ok=True)

    def installed_files(self, package):
        owned = run(["dpkg-query", "-L", package]).stdout.split("\n")
        return sorted(p for p in owned if os.path.isfile(p))

    def test_installed_together_each_with_its_own_data(self):
        from test_handoff import Site
        from test_player import CLOSE_BUTTON
        for package in self.PACKAGES:
            self.addCleanup(run, ["dpkg", "--purge", package])
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        for deb in self.debs:
            res = run(test_deb.APT + ["install", os.path.abspath(deb)], env=env)
            self.assertEqual(res.returncode, 0, res.stdout)
        files = {package: self.installed_files(package) for package in self.PACKAGES}
        self.assertEqual(set(files[self.PACKAGES[0]]) & set(files[self.PACKAGES[1]]), set())
        metainfo = glob.glob("/usr/share/metainfo/*.metainfo.xml")
        for name in ("example.vornak.Launcher", make_brand.APPSTREAM_ID):
            self.assertIn("/usr/share/metainfo/%s.metainfo.xml" % name, metainfo)

        # One player, both launchers on the same page's site: what one
        # keeps, the other does not see.
        session = harness.XSession(self.out).start()
        self.addCleanup(session.stop)
        site = Site(self.out)
        self.addCleanup(site.stop)
        home = tempfile.mkdtemp(prefix="home-", dir=session.tmp)

        def start(package):
            """Starts the installed launcher until its page has reported, then
            closes it by its button, as a player ends the day: (the local
            storage its page found, the cookies its page's request carried)."""
            seen = len([line for line in site.lines() if line.startswith(SEEN)])
            asked = len(site.cookies("GET " + REMEMBER))
            launcher = harness.Launcher(session, "/usr/games/" + package, "linux", out_dir=self.out,
                                        home=home, env={"LAUNCHER_PAGE_URL": site.url(REMEMBER)})
            launcher.start()
            try:
                reports = poll(lambda: [line for line in site.lines()
                                        if line.startswith(SEEN)][seen:], 60, 0.1)
                self.assertTrue(reports, "%s: its page never reported (log %s)"
                                % (package, launcher.log_path))
                # The report's request carries the cookie the page has just
                # set: it is in the store by then.
                self.assertTrue(poll(lambda: any("remember=yes" in c for c in site.cookies(
                    reports[0])), 10, 0.1), "%s: no cookie set" % package)
                frames = launcher.wait_frame()
                self.assertTrue(frames and frames != "exited", "%s: no frame" % package)
                session.pointer_to(frames[0].x + CLOSE_BUTTON[0], frames[0].y + CLOSE_BUTTON[1])
                session.xdotool("click", 1)
                self.assertEqual(launcher.wait_exit(15), 0, "%s: not closed by its button" % package)
            finally:
                launcher.stop()
            return reports[0][len(SEEN):], site.cookies("GET " + REMEMBER)[asked:]

        default, second = self.PACKAGES
        self.assertEqual(start(default), ("none", []), "the default brand's first start")
        self.assertEqual(start(second), ("none", []), "the second brand saw the default's data")
        for package in self.PACKAGES:
            storage, cookies = start(package)
            self.assertEqual(storage, "yes", "%s lost its page data at a restart" % package)
            self.assertEqual(len(cookies), 1, cookies)
            self.assertIn("remember=yes", cookies[0], "%s lost its login at a restart" % package)
        for package in self.PACKAGES:
            for base in (".local/share", ".cache"):
                self.assertTrue(os.path.isdir(os.path.join(home, base, package)), (base, package))
            self.assertTrue(os.path.isfile(os.path.join(home, ".local/share", package,
                                                        "cookies.sqlite")), package)

        # The second removed: the first's files, logins and page data stay.
        res = run(["dpkg", "--purge", second])
        self.assertEqual(res.returncode, 0, res.stdout)
        self.assertEqual([p for p in files[second] if os.path.lexists(p)], [])
        self.assertEqual(self.installed_files(default), files[default])
        storage, cookies = start(default)
        self.assertEqual(storage, "yes")
        self.assertTrue(cookies and "remember=yes" in cookies[0], cookies)


class TwoBrandsWin64InstallerTest(test_installer.WinePrefixTest, unittest.TestCase):
    """The default brand's 64-bit installer (VORNAK_WIN64_INSTALLER) and the
    second brand's, installed side by side in one prefix; removing the
    second leaves the first."""

    NAME = "two-brands-win64"

    def install(self, installer):
        """Installs silently; (name, folder, program's file) of what was put down."""
        with open(os.path.join(os.path.dirname(installer), "Vornak.exe"), "rb") as f:
            exe = f.read()
        name = pkgcheck.version_strings(exe, ("ProductName",))["ProductName"]
        rc, log = self.wine_run([installer, "/S"], "install " + os.path.basename(installer))
        self.assertEqual(rc, 0, log)
        folder = "C:\\Program Files\\" + name
        return name, folder, test_installer.installed_name(exe)

    def entry(self, name):
        return self.reg_values(test_installer.UNINSTALL_KEY + "\\" + name, 64)

    def contents(self, folder):
        return sorted(os.listdir(self.unix(folder)))

    def test_side_by_side_and_one_removed(self):
        default_installer = os.environ.get("VORNAK_WIN64_INSTALLER")
        if not default_installer or not os.path.isfile(default_installer):
            raise AssertionError("VORNAK_WIN64_INSTALLER (the default brand's installer) not set "
                                 "or missing: %r" % default_installer)
        first = self.install(default_installer)
        second = self.install(windows_installer("win64"))
        self.assertNotEqual(first[1], second[1])
        for name, folder, exe in (first, second):
            self.assertEqual(self.contents(folder), sorted(["Uninstall.exe", exe]), name)
            entry = self.entry(name)
            self.assertIsNotNone(entry, "no uninstall entry for " + name)
            self.assertEqual(entry.get("DisplayName"), ("REG_SZ", name))
            self.assertEqual(entry.get("InstallLocation"), ("REG_SZ", folder))
        modes = self.document_modes(64)
        for _, _, exe in (first, second):
            self.assertEqual(modes.get(exe), test_installer.IE11_EDGE, exe)

        rc, log = self.wine_run([second[1] + "\\Uninstall.exe", "/S"], "uninstall second")
        self.assertEqual(rc, 0, log)
        self.assertTrue(poll(lambda: not os.path.exists(self.unix(second[1])), 60, 0.5),
                        "the second brand's folder stays")
        self.assertIsNone(self.entry(second[0]), "the second brand's uninstall entry stays")
        self.assertEqual(self.contents(first[1]), sorted(["Uninstall.exe", first[2]]))
        self.assertEqual(self.entry(first[0]).get("DisplayName"), ("REG_SZ", first[0]))
        modes = self.document_modes(64)
        self.assertEqual(modes.get(first[2]), test_installer.IE11_EDGE)
        self.assertNotIn(second[2], modes)


if __name__ == "__main__":
    unittest.main(verbosity=2)
