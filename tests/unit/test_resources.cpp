// The resources as built: Vornak.res, compiled from Vornak.rc, read back with
// the same reader the Linux platform layer uses.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "resfile.h"
#include "resource_index.h"

using namespace vres;
using namespace restest;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& ResBytes() {
    static const std::vector<uint8_t> bytes = ReadFile(VORNAK_RES_FILE);
    return bytes;
}

const ResFile& Res() {
    static const ResFile file = [] {
        ResFile f;
        if (!f.Parse(ResBytes().data(), ResBytes().size())) ADD_FAILURE() << "cannot parse " << VORNAK_RES_FILE;
        return f;
    }();
    return file;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | uint32_t(U16(p + 2)) << 16; }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Bytes of a GUID in its usual little-endian memory layout, from its text.
std::vector<uint8_t> GuidBytes(const std::string& text) {
    auto hex = [&](size_t pos, size_t n) { return std::stoul(text.substr(pos, n), nullptr, 16); };
    uint32_t d1 = hex(0, 8);
    uint16_t d2 = hex(9, 4), d3 = hex(14, 4);
    std::vector<uint8_t> b = {uint8_t(d1), uint8_t(d1 >> 8), uint8_t(d1 >> 16), uint8_t(d1 >> 24),
                              uint8_t(d2), uint8_t(d2 >> 8), uint8_t(d3), uint8_t(d3 >> 8)};
    for (size_t pos : {19, 21, 24, 26, 28, 30, 32, 34}) b.push_back(uint8_t(hex(pos, 2)));
    return b;
}

const Resource* Get(uint16_t type, uint16_t id, int language = -1) {
    return Res().Find(ResId::Id(type), ResId::Id(id), language);
}
const Resource* GetPng(uint16_t id) { return Res().Find(ResId::Name(u"PNG"), ResId::Id(id)); }

bool AllZero(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

}  // namespace

// ---------------------------------------------------------------------------
// Index and languages

TEST(Resources, CarriesExactlyTheIndexWithLanguages) {
    using Key = std::tuple<std::string, uint16_t, uint16_t>;  // type, id, language
    auto typeKey = [](const ResId& t) { return t.isId ? "#" + std::to_string(t.id) : ToUtf8(t.name); };

    std::set<Key> expected, actual;
    for (const IndexEntry& e : kIndex)
        expected.insert({e.typeName ? e.typeName : "#" + std::to_string(e.type), e.id, e.language});
    for (const Resource& r : Res().All()) {
        ASSERT_TRUE(r.name.isId) << "named resource " << ToUtf8(r.name.name);
        actual.insert({typeKey(r.type), r.name.id, r.language});
    }
    EXPECT_EQ(expected, actual);
    EXPECT_EQ(Res().All().size(), std::size(kIndex)) << "a resource is duplicated";
}

TEST(Resources, LookupIgnoresCaseOfNamesAndHonoursLanguage) {
    EXPECT_NE(Res().Find(ResId::Name(u"png"), ResId::Id(IDR_FRAME_PNG)), nullptr);
    EXPECT_NE(Res().Find(ResId::Name(u"PNG"), ResId::Id(IDR_FRAME_PNG), kLangChinesePrc), nullptr);
    EXPECT_EQ(Res().Find(ResId::Name(u"PNG"), ResId::Id(IDR_FRAME_PNG), kLangEnglishUs), nullptr);
    EXPECT_EQ(Res().Find(ResId::Id(kRtDialog), ResId::Name(u"PNG")), nullptr);
}

TEST(Resources, EmbeddedBytesAreTheCompiledFile) {
    ASSERT_EQ(g_vornakResSize, ResBytes().size());
    EXPECT_EQ(0, std::memcmp(g_vornakRes, ResBytes().data(), g_vornakResSize));
}

// ---------------------------------------------------------------------------
// Dialog templates

namespace {

constexpr uint32_t kChildVisible = 0x50000000;
const std::u16string kWebBrowserClass = u"{8856F961-340A-11D0-A96B-00C04FD705A2}";

struct ItemCase {
    int32_t id;
    uint16_t atom;          // predefined class, or 0 with className
    const char16_t* className;
    const char16_t* title;
    int16_t x, y, cx, cy;
    uint32_t style;
};

struct DialogCase {
    uint16_t id;
    uint32_t style, exStyle;
    int16_t cx, cy;
    const char16_t* title;
    std::vector<ItemCase> items;
};

const DialogCase kDialogs[] = {
    {IDD_LAUNCHER_FRAME, 0x80C000C8, 0, 694, 411, u"Vornak\u6E38\u620F\u767B\u9646\u5668" /* Vornak游戏登陆器 */, {}},
    {IDD_LAUNCHER_PANEL, 0x80C800C8, 0x00080000, 673, 438, u"",
     {{IDC_BTN_CLOSE, kClassButton, nullptr, u"", 602, 75, 50, 19, 0x50010080},
      {IDC_BTN_MINIMIZE, kClassButton, nullptr, u"", 539, 75, 50, 19, 0x50010080},
      {IDC_LAUNCHER_BROWSER, 0, kWebBrowserClass.c_str(), u"", 84, 122, 520, 265, 0x50010000}}},
    {IDD_GAME_WINDOW, 0x80CB00C8, 0, 311, 178, u"Vornak",
     {{IDC_GAME_BROWSER, 0, kWebBrowserClass.c_str(), u"", 7, 7, 297, 151, 0x50010000}}},
    {IDD_SAMPLE_CONTROLS, 0x80C800C8, 0, 377, 249, u"",
     {{1002, kClassButton, nullptr, u"\u5173\u95ED" /* 关闭 */, 297, 211, 50, 14, 0x50010000},
      {-1, kClassButton, nullptr, u"\u63A7\u4EF6\u96C6\u5408" /* 控件集合 */, 165, 17, 178, 186, 0x50000007},
      {1021, kClassButton, nullptr, u"Check1", 215, 33, 39, 10, 0x50010003},
      {1022, kClassComboBox, nullptr, u"", 255, 31, 77, 30, 0x50210102},
      {1023, kClassButton, nullptr, u"Radio1", 175, 33, 38, 10, 0x50000009},
      {-1, kClassStatic, nullptr, u"Static", 179, 54, 19, 8, 0x50020000},
      {1024, 0, u"msctls_trackbar32", u"", 251, 47, 81, 15, 0x50010018},
      {1025, 0, u"SysDateTimePick32", u"", 180, 73, 141, 15, 0x50010020},
      {1026, 0, u"SysMonthCal32", u"", 181, 96, 140, 100, 0x50010018},
      {1027, kClassScrollBar, nullptr, u"", 204, 51, 40, 11, 0x50000000}}},
    {IDD_SAMPLE_EMPTY, 0x80C800C8, 0, 375, 233, u"Dialog", {}},
};

}  // namespace

TEST(Resources, DialogTemplates) {
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE("dialog " + std::to_string(c.id));
        const Resource* r = Get(kRtDialog, c.id, kLangChinesePrc);
        ASSERT_NE(r, nullptr);
        DialogTemplate d;
        ASSERT_TRUE(ParseDialogTemplate(r->data, r->size, d));

        EXPECT_EQ(d.version, 1);
        EXPECT_EQ(d.helpId, 0u);
        EXPECT_EQ(d.style, c.style);
        EXPECT_EQ(d.exStyle, c.exStyle);
        EXPECT_EQ(std::make_tuple(d.x, d.y, d.cx, d.cy), std::make_tuple(int16_t(0), int16_t(0), c.cx, c.cy));
        EXPECT_TRUE(d.menu.IsNone());
        EXPECT_TRUE(d.windowClass.IsNone());
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.pointSize, 8);
        EXPECT_EQ(d.weight, 400);
        EXPECT_EQ(d.italic, 0);
        EXPECT_EQ(d.charset, 1);
        EXPECT_EQ(d.typeface, u"MS Shell Dlg");

        ASSERT_EQ(d.items.size(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            const ItemCase& e = c.items[i];
            const DialogItem& it = d.items[i];
            SCOPED_TRACE("item " + std::to_string(i));
            EXPECT_EQ(it.id, static_cast<uint32_t>(e.id));
            if (e.atom) {
                EXPECT_TRUE(it.windowClass.isId);
                EXPECT_EQ(it.windowClass.id, e.atom);
            } else {
                // Window class names are case-insensitive; windres upper-cases them.
                EXPECT_TRUE(it.windowClass.Matches(ResId::Name(e.className))) << ToUtf8(it.windowClass.name);
            }
            EXPECT_FALSE(it.title.isId);
            EXPECT_EQ(it.title.name, e.title);
            EXPECT_EQ(std::make_tuple(it.x, it.y, it.cx, it.cy), std::make_tuple(e.x, e.y, e.cx, e.cy));
            EXPECT_EQ(it.style, e.style);
            EXPECT_EQ(it.style & kChildVisible, kChildVisible);
            EXPECT_EQ(it.exStyle, 0u);
            EXPECT_EQ(it.helpId, 0u);
            EXPECT_TRUE(it.extra.empty());
        }
    }
}

// ---------------------------------------------------------------------------
// Control initialisation data

TEST(Resources, BrowserStateOfPanelAndGameWindow) {
    struct Case {
        uint16_t dialog, control;
        int widthPx, heightPx;
        uint32_t himetricWidth, himetricHeight, value72;
    };
    const Case cases[] = {
        {IDD_LAUNCHER_PANEL, IDC_LAUNCHER_BROWSER, 780, 431, 20638, 11404, 8},
        {IDD_GAME_WINDOW, IDC_GAME_BROWSER, 446, 245, 11800, 6482, 10},
    };
    const std::vector<uint8_t> stateGuid = GuidBytes("0057D0E0-3573-11CF-AE69-08002B2E1262");
    const std::vector<uint8_t> linkClsid = GuidBytes("00021401-0000-0000-C000-000000000046");

    for (const Case& c : cases) {
        SCOPED_TRACE("dlginit " + std::to_string(c.dialog));
        const Resource* r = Get(kRtDlgInit, c.dialog, kLangChinesePrc);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->size, 170u);
        std::vector<DlgInitRecord> recs;
        ASSERT_TRUE(ParseDlgInit(r->data, r->size, recs));
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].controlId, c.control);
        EXPECT_EQ(recs[0].message, 0x0376);  // WM_OCC_LOADFROMSTREAM
        ASSERT_EQ(recs[0].data.size(), 160u);

        // The record belongs to the browser control of the dialog with the same id.
        DialogTemplate d;
        ASSERT_TRUE(ParseDialogTemplate(Get(kRtDialog, c.dialog)->data, Get(kRtDialog, c.dialog)->size, d));
        auto browser = std::find_if(d.items.begin(), d.items.end(), [&](const DialogItem& i) { return i.id == c.control; });
        ASSERT_NE(browser, d.items.end());
        EXPECT_TRUE(browser->windowClass.Matches(ResId::Name(kWebBrowserClass)));

        const uint8_t* s = recs[0].data.data();
        EXPECT_EQ(U32(s + 0), 0u);
        EXPECT_EQ(U32(s + 4), 76u);
        EXPECT_EQ(U32(s + 8), c.himetricWidth);
        EXPECT_EQ(U32(s + 12), c.himetricHeight);
        // HIMETRIC is 0.01 mm: pixels * 2540 / 96 at 96 dots per inch.
        EXPECT_EQ(U32(s + 8), std::lround(c.widthPx * 2540.0 / 96));
        EXPECT_EQ(U32(s + 12), std::lround(c.heightPx * 2540.0 / 96));
        EXPECT_TRUE(AllZero(s + 16, 24));
        EXPECT_EQ(U32(s + 40), 76u);
        EXPECT_TRUE(AllZero(s + 44, 8));
        EXPECT_EQ(U32(s + 52), 1u);
        EXPECT_EQ(std::vector<uint8_t>(s + 56, s + 72), stateGuid);
        EXPECT_EQ(U32(s + 72), c.value72);
        EXPECT_EQ(U32(s + 76), 0u);

        // Shell link header at 80, 76 bytes.
        const uint8_t* link = s + 80;
        EXPECT_EQ(U32(link + 0), 0x4Cu);                                // HeaderSize
        EXPECT_EQ(std::vector<uint8_t>(link + 4, link + 20), linkClsid);  // LinkCLSID
        EXPECT_EQ(U32(link + 20), 0x80u);                               // LinkFlags: IsUnicode
        EXPECT_TRUE(AllZero(link + 24, 36));  // attributes, three times, file size, icon index
        EXPECT_EQ(U32(link + 60), 1u);        // ShowCommand: SW_SHOWNORMAL
        EXPECT_TRUE(AllZero(link + 64, 12));  // hot key, reserved
        EXPECT_EQ(U32(s + 156), 0u);
    }
}

TEST(Resources, SampleComboItemsAreSingleByteText) {
    const Resource* r = Get(kRtDlgInit, IDD_SAMPLE_CONTROLS, kLangChinesePrc);
    ASSERT_NE(r, nullptr);
    // Per record: control 1022, message 0x0403, length 6, "ItemN" and a zero.
    std::vector<uint8_t> expected;
    for (char n = '1'; n <= '5'; ++n)
        expected.insert(expected.end(), {0xFE, 0x03, 0x03, 0x04, 0x06, 0x00, 0x00, 0x00, 'I', 't', 'e', 'm', uint8_t(n), 0x00});
    expected.insert(expected.end(), {0x00, 0x00});
    ASSERT_EQ(expected.size(), 72u);
    EXPECT_EQ(std::vector<uint8_t>(r->data, r->data + r->size), expected);

    std::vector<DlgInitRecord> recs;
    ASSERT_TRUE(ParseDlgInit(r->data, r->size, recs));
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(std::string(recs[4].data.begin(), recs[4].data.end()), std::string("Item5", 6));
}

// ---------------------------------------------------------------------------
// Pictures

namespace {

struct Rgba {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> px;
    const uint8_t* At(uint32_t x, uint32_t y) const { return &px[(size_t(y) * width + x) * 4]; }
};

bool DecodePng(const Resource& r, Rgba& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, r.data, r.size)) return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.px.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr) != 0;
}

}  // namespace

TEST(Resources, PictureHeaders) {
    struct Case {
        uint16_t id;
        uint32_t width, height;
        uint8_t colourType;  // 6 RGBA, 2 RGB
    };
    const Case cases[] = {
        {IDR_FRAME_PNG, 986, 681, 6},
        {IDR_SAMPLE_PNG, 556, 397, 6},
        {IDR_STRIP_PNG, 94, 27, 2},
    };
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Case& c : cases) {
        SCOPED_TRACE("png " + std::to_string(c.id));
        const Resource* r = GetPng(c.id);
        ASSERT_NE(r, nullptr);
        ASSERT_GT(r->size, 33u);
        EXPECT_EQ(0, std::memcmp(r->data, signature, 8));
        const uint8_t* ihdr = r->data + 8;
        EXPECT_EQ(Be32(ihdr), 13u);
        EXPECT_EQ(0, std::memcmp(ihdr + 4, "IHDR", 4));
        EXPECT_EQ(Be32(ihdr + 8), c.width);
        EXPECT_EQ(Be32(ihdr + 12), c.height);
        EXPECT_EQ(ihdr[16], 8);  // bit depth
        EXPECT_EQ(ihdr[17], c.colourType);
        EXPECT_EQ(ihdr[20], 0);  // not interlaced
        // A complete file: it decodes and ends with IEND.
        Rgba img;
        EXPECT_TRUE(DecodePng(*r, img));
        EXPECT_EQ(0, std::memcmp(r->data + r->size - 8, "IEND", 4));
    }
}

TEST(Resources, CarryTheCommittedArtUnchanged) {
    // PNG resources are the files; a bitmap resource is its file without the
    // 14-byte file header; the icon image is the .ico's one image.
    struct Case {
        uint16_t type;
        uint16_t id;
        const char* dir;
        const char* file;
        size_t skip;
    };
    const Case cases[] = {
        {0, IDR_FRAME_PNG, VORNAK_BRAND_DIR, "frame.png", 0},
        {0, IDR_SAMPLE_PNG, VORNAK_RES_SOURCE_DIR, "sample.png", 0},
        {0, IDR_STRIP_PNG, VORNAK_RES_SOURCE_DIR, "strip.png", 0},
        {kRtBitmap, IDB_CLOSE_NORMAL, VORNAK_BRAND_DIR, "close_normal.bmp", 14},
        {kRtBitmap, IDB_MINIMIZE_NORMAL, VORNAK_BRAND_DIR, "minimize_normal.bmp", 14},
        {kRtBitmap, IDB_MINIMIZE_HOVER, VORNAK_BRAND_DIR, "minimize_hover.bmp", 14},
        {kRtBitmap, IDB_CLOSE_HOVER, VORNAK_BRAND_DIR, "close_hover.bmp", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> file = ReadFile(std::string(c.dir) + "/" + c.file);
        ASSERT_GT(file.size(), c.skip);
        const Resource* r = c.type ? Get(c.type, c.id) : GetPng(c.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(r->data, r->data + r->size), std::vector<uint8_t>(file.begin() + c.skip, file.end()));
    }

    std::vector<uint8_t> ico = ReadFile(VORNAK_BRAND_DIR "/icon.ico");
    ASSERT_GE(ico.size(), 6u + 16u);
    ASSERT_EQ(U16(&ico[4]), 1) << "one image";
    const uint8_t* entry = &ico[6];
    uint32_t size = U32(entry + 8), offset = U32(entry + 12);
    ASSERT_LE(size_t(offset) + size, ico.size());
    const Resource* image = Get(kRtIcon, 1);
    const Resource* group = Get(kRtGroupIcon, IDR_MAINFRAME);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(image->data, image->data + image->size),
              std::vector<uint8_t>(ico.begin() + offset, ico.begin() + offset + size));
    // The group's entry is the file's entry with the image id in place of the offset.
    ASSERT_EQ(group->size, 20u);
    EXPECT_EQ(std::vector<uint8_t>(group->data, group->data + 6), std::vector<uint8_t>(ico.begin(), ico.begin() + 6));
    EXPECT_EQ(std::vector<uint8_t>(group->data + 6, group->data + 18), std::vector<uint8_t>(entry, entry + 12));
}

TEST(Resources, FramePictureRegions) {
    Rgba img;
    ASSERT_TRUE(DecodePng(*GetPng(IDR_FRAME_PNG), img));
    ASSERT_EQ(img.width, 986u);
    ASSERT_EQ(img.height, 681u);

    size_t transparent = 0, partial = 0;
    for (size_t i = 3; i < img.px.size(); i += 4) {
        transparent += img.px[i] == 0;
        partial += img.px[i] > 0 && img.px[i] < 255;
    }
    // About 105,000 and 28,000 pixels.
    EXPECT_NEAR(double(transparent), 105000, 15000);
    EXPECT_NEAR(double(partial), 28000, 7000);

    // Above the top bar only the title emblem is drawn.
    size_t strayAbove = 0;
    for (uint32_t y = 0; y < 90; ++y)
        for (uint32_t x = 0; x < img.width; ++x)
            if ((x < 355 || x > 640) && img.At(x, y)[3] != 0) ++strayAbove;
    EXPECT_EQ(strayAbove, 0u);

    // The centre is opaque; it is black except for the carved pieces in its
    // lower left and lower right corners.
    size_t notOpaque = 0, notBlack = 0;
    for (uint32_t y = 191; y <= 675; ++y)
        for (uint32_t x = 69; x <= 916; ++x) {
            const uint8_t* p = img.At(x, y);
            notOpaque += p[3] != 255;
            bool corner = y > 433 && (x < 281 || x > 704);
            if (!corner && (p[0] || p[1] || p[2])) ++notBlack;
        }
    EXPECT_EQ(notOpaque, 0u);
    EXPECT_EQ(notBlack, 0u);

    // The glyphs under the caption buttons are opaque squares.
    for (uint32_t gx : {863u, 885u}) {
        size_t holes = 0;
        for (uint32_t y = 126; y < 146; ++y)
            for (uint32_t x = gx; x < gx + 20; ++x) holes += img.At(x, y)[3] != 255;
        EXPECT_EQ(holes, 0u) << "glyph at x " << gx;
    }
}

TEST(Resources, StripIsEvenDarkRed) {
    Rgba img;
    ASSERT_TRUE(DecodePng(*GetPng(IDR_STRIP_PNG), img));
    size_t off = 0;
    for (size_t i = 0; i < img.px.size(); i += 4)
        if (std::abs(img.px[i] - 79) > 12 || std::abs(img.px[i + 1] - 8) > 12 || std::abs(img.px[i + 2] - 11) > 12) ++off;
    EXPECT_EQ(off, 0u);
}

// ---------------------------------------------------------------------------
// Bitmaps and icon

TEST(Resources, ButtonBitmaps) {
    // A bitmap resource is a BITMAPINFOHEADER followed by the pixels.
    auto brightness = [](const Resource& r) {
        uint64_t sum = 0;
        for (uint32_t i = 40; i < r.size; ++i) sum += r.data[i];
        return sum;
    };
    const std::pair<uint16_t, uint16_t> pairs[] = {{IDB_CLOSE_NORMAL, IDB_CLOSE_HOVER},
                                                   {IDB_MINIMIZE_NORMAL, IDB_MINIMIZE_HOVER}};
    for (auto [normal, hover] : pairs) {
        for (uint16_t id : {normal, hover}) {
            SCOPED_TRACE("bitmap " + std::to_string(id));
            const Resource* r = Get(kRtBitmap, id, kLangChinesePrc);
            ASSERT_NE(r, nullptr);
            ASSERT_GE(r->size, 40u);
            const uint8_t* h = r->data;
            EXPECT_EQ(U32(h + 0), 40u);                        // biSize
            EXPECT_EQ(int32_t(U32(h + 4)), 20);                // biWidth
            EXPECT_EQ(int32_t(U32(h + 8)), 20);                // biHeight > 0: bottom-up
            EXPECT_EQ(U16(h + 12), 1);                         // biPlanes
            EXPECT_EQ(U16(h + 14), 24);                        // biBitCount
            EXPECT_EQ(U32(h + 16), 0u);                        // BI_RGB
            EXPECT_EQ(U32(h + 32), 0u);                        // no colour table
            EXPECT_EQ(r->size, 40u + 20 * 60);                 // rows of 60 bytes
        }
        EXPECT_GT(brightness(*Get(kRtBitmap, hover)), brightness(*Get(kRtBitmap, normal)))
            << "hover " << hover << " is not brighter than " << normal;
    }
}

TEST(Resources, IconGroupHasOne48PixelImage) {
    const Resource* group = Get(kRtGroupIcon, IDR_MAINFRAME, kLangChinesePrc);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->size, 6u + 14u);
    const uint8_t* g = group->data;
    EXPECT_EQ(U16(g + 0), 0);  // reserved
    EXPECT_EQ(U16(g + 2), 1);  // icons
    EXPECT_EQ(U16(g + 4), 1);  // one image
    const uint8_t* e = g + 6;
    EXPECT_EQ(e[0], 48);
    EXPECT_EQ(e[1], 48);
    EXPECT_EQ(e[2], 0);          // no palette
    EXPECT_EQ(e[3], 0);          // reserved
    EXPECT_EQ(U16(e + 4), 1);    // planes
    EXPECT_EQ(U16(e + 6), 32);   // bits per pixel
    EXPECT_EQ(U16(e + 12), 1);   // icon 1

    const Resource* icon = Get(kRtIcon, 1, kLangChinesePrc);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(U32(e + 8), icon->size);
    // A 32-bit DIB with its AND mask: height is doubled.
    ASSERT_GE(icon->size, 40u + 48 * 48 * 4);
    EXPECT_EQ(U32(icon->data + 0), 40u);
    EXPECT_EQ(U32(icon->data + 4), 48u);
    EXPECT_EQ(U32(icon->data + 8), 96u);
    EXPECT_EQ(U16(icon->data + 14), 32);
    size_t seeThrough = 0;
    for (size_t i = 0; i < 48 * 48; ++i) seeThrough += icon->data[40 + i * 4 + 3] != 255;
    EXPECT_EQ(seeThrough, 0u) << "the icon is fully opaque";
}

// ---------------------------------------------------------------------------
// String table, version record, manifest

TEST(Resources, StringTableHoldsOnlyTheAboutString) {
    const Resource* r = Get(kRtString, StringBlock(IDS_ABOUTBOX), kLangEnglishUs);
    ASSERT_NE(r, nullptr);
    // A block holds 16 counted UTF-16 strings.
    size_t pos = 0;
    for (int i = 0; i < 16; ++i) {
        ASSERT_LE(pos + 2, r->size);
        uint16_t len = U16(r->data + pos);
        pos += 2;
        ASSERT_LE(pos + len * 2u, r->size);
        std::u16string s;
        for (uint16_t k = 0; k < len; ++k) s.push_back(static_cast<char16_t>(U16(r->data + pos + k * 2)));
        pos += len * 2u;
        if (IDS_ABOUTBOX % 16 == i)
            EXPECT_EQ(s, u"&About Mirelight...");
        else
            EXPECT_TRUE(s.empty()) << "string " << i;
    }
}

namespace {

// A node of a version record: length, value length, type, key, value, children.
struct VerNode {
    std::u16string key;
    uint16_t type = 0;
    std::vector<uint8_t> value;
    std::vector<VerNode> children;
    bool exactLength = false;  // a leaf's length ends with its value
};

bool ParseVerNode(const uint8_t* base, size_t pos, size_t end, VerNode& node, size_t& next) {
    if (pos + 6 > end) return false;
    size_t length = U16(base + pos), valueLength = U16(base + pos + 2);
    node.type = U16(base + pos + 4);
    if (length < 6 || pos + length > end) return false;
    size_t stop = pos + length, p = pos + 6;
    for (; p + 2 <= stop && U16(base + p); p += 2) node.key.push_back(static_cast<char16_t>(U16(base + p)));
    p = (p + 2 + 3) & ~size_t(3);
    size_t valueBytes = node.type == 1 ? valueLength * 2 : valueLength;
    if (p + valueBytes > stop) return false;
    node.value.assign(base + p, base + p + valueBytes);
    node.exactLength = p + valueBytes == stop;
    p = (p + valueBytes + 3) & ~size_t(3);
    while (p < stop) {
        VerNode child;
        if (!ParseVerNode(base, p, stop, child, p)) return false;
        node.children.push_back(std::move(child));
        p = (p + 3) & ~size_t(3);
    }
    next = stop;
    return true;
}

std::u16string TextValue(const VerNode& n) {
    std::u16string s;
    for (size_t i = 0; i + 1 < n.value.size(); i += 2) {
        char16_t c = static_cast<char16_t>(U16(&n.value[i]));
        if (!c) break;
        s.push_back(c);
    }
    return s;
}

}  // namespace

TEST(Resources, VersionRecord) {
    const Resource* r = Get(kRtVersion, 1, kLangEnglishUs);
    ASSERT_NE(r, nullptr);
    VerNode root;
    size_t next = 0;
    ASSERT_TRUE(ParseVerNode(r->data, 0, r->size, root, next));
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    EXPECT_EQ(root.type, 0) << "binary value";
    EXPECT_EQ(next, r->size);

    ASSERT_EQ(root.value.size(), 52u);
    const uint8_t* f = root.value.data();
    const uint32_t fixed[13] = {
        0xFEEF04BD, 0x00010000,  // signature, structure version
        0x00010000, 0x00000001,  // file version 1.0.0.1
        0x00010000, 0x00000001,  // product version 1.0.0.1
        0x3F, 0,                 // flags mask, flags
        0x40004, 1, 0,           // VOS_NT_WINDOWS32, VFT_APP, subtype
        0, 0,                    // date
    };
    for (int i = 0; i < 13; ++i) EXPECT_EQ(U32(f + i * 4), fixed[i]) << "fixed field " << i;

    ASSERT_EQ(root.children.size(), 2u);
    const VerNode& sfi = root.children[0];
    EXPECT_EQ(sfi.key, u"StringFileInfo");
    EXPECT_EQ(sfi.type, 1);
    ASSERT_EQ(sfi.children.size(), 1u);
    EXPECT_EQ(sfi.children[0].type, 1);
    EXPECT_EQ(sfi.children[0].key, u"040904B0");
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"CompanyName", u""},  {u"FileDescription", u"Vornak"},    {u"FileVersion", u"1.0.0.1"},
        {u"InternalName", u"Vornak.exe"}, {u"LegalCopyright", u""}, {u"OriginalFilename", u"Vornak.exe"},
        {u"ProductName", u""},  {u"ProductVersion", u"1.0.0.1"},
    };
    const auto& strings = sfi.children[0].children;
    ASSERT_EQ(strings.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(strings[i].key, expected[i].first);
        EXPECT_EQ(strings[i].type, 1) << "text value";
        EXPECT_TRUE(strings[i].exactLength) << ToUtf8(expected[i].first);
        if (expected[i].second.empty())
            EXPECT_FALSE(TextValue(strings[i]).empty()) << ToUtf8(expected[i].first);  // ours to choose
        else
            EXPECT_EQ(TextValue(strings[i]), expected[i].second);
    }

    const VerNode& vfi = root.children[1];
    EXPECT_EQ(vfi.key, u"VarFileInfo");
    ASSERT_EQ(vfi.children.size(), 1u);
    EXPECT_EQ(vfi.type, 1);
    EXPECT_EQ(vfi.children[0].key, u"Translation");
    EXPECT_EQ(vfi.children[0].type, 0);
    EXPECT_TRUE(vfi.children[0].exactLength);
    EXPECT_EQ(vfi.children[0].value, (std::vector<uint8_t>{0x09, 0x04, 0xB0, 0x04}));
}

TEST(Resources, Manifest) {
    const Resource* r = Get(kRtManifest, 1, kLangEnglishUs);
    ASSERT_NE(r, nullptr);
    ASSERT_GT(r->size, 3u);
    EXPECT_EQ(0, std::memcmp(r->data, "\xEF\xBB\xBF", 3)) << "UTF-8 byte-order mark";
    const std::string text(r->data + 3, r->data + r->size);
    for (const char* needle : {
             "manifestVersion=\"1.0\"",
             "name=\"Microsoft.Windows.Common-Controls\"",
             "type=\"win32\"",
             "version=\"6.0.0.0\"",
             "processorArchitecture=\"x86\"",
             "publicKeyToken=\"6595b64144ccf1df\"",
             "language=\"*\"",
             "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
             "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
         })
        EXPECT_NE(text.find(needle), std::string::npos) << needle;

    // The 64-bit test build's manifest differs only in its architecture.
    std::vector<uint8_t> x86 = ReadFile(VORNAK_RES_SOURCE_DIR "/Vornak.manifest");
    std::vector<uint8_t> amd64 = ReadFile(VORNAK_RES_SOURCE_DIR "/Vornak.amd64.manifest");
    EXPECT_EQ(x86, std::vector<uint8_t>(r->data, r->data + r->size));
    std::string s(x86.begin(), x86.end());
    s.replace(s.find("processorArchitecture=\"x86\""), 27, "processorArchitecture=\"amd64\"");
    EXPECT_EQ(std::string(amd64.begin(), amd64.end()), s);
}

// ---------------------------------------------------------------------------
// Reader robustness: damaged input is refused, never read out of range.

namespace {

// Copies into a buffer of exactly that size, so a sanitizer catches overreads.
template <typename F>
bool OnExactCopy(const uint8_t* data, size_t n, F parse) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[n ? n : 1]);
    if (n) std::memcpy(copy.get(), data, n);
    return parse(copy.get(), n);
}

bool ParseRes(const uint8_t* d, size_t n) {
    ResFile f;
    return f.Parse(d, n);
}
bool ParseDialog(const uint8_t* d, size_t n) {
    DialogTemplate t;
    return ParseDialogTemplate(d, n, t);
}
bool ParseInit(const uint8_t* d, size_t n) {
    std::vector<DlgInitRecord> r;
    return ParseDlgInit(d, n, r);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

TEST(ResourceReader, RefusesTruncatedResFile) {
    const std::vector<uint8_t>& bytes = ResBytes();
    // Cut inside the first entry, then inside every entry's header and data.
    std::vector<size_t> cuts = {1, 8, 31};
    for (const Resource& r : Res().All()) {
        size_t dataAt = size_t(r.data - bytes.data());
        cuts.push_back(dataAt - 1);  // inside the header
        if (r.size) cuts.push_back(dataAt + r.size - 1);
    }
    for (size_t cut : cuts) EXPECT_FALSE(OnExactCopy(bytes.data(), cut, ParseRes)) << "cut at " << cut;
    EXPECT_TRUE(OnExactCopy(bytes.data(), 32, ParseRes)) << "the empty first entry alone is a valid file";
    EXPECT_FALSE(ParseRes(nullptr, 0));
}

TEST(ResourceReader, RefusesCorruptResHeaders) {
    const std::vector<uint8_t>& bytes = ResBytes();
    const size_t second = 32;  // the first real entry
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&, size_t);
    };
    const Case cases[] = {
        {"first entry with data", [](std::vector<uint8_t>& b, size_t) { Put32(b, 0, 4); }},
        {"first entry header size", [](std::vector<uint8_t>& b, size_t) { Put32(b, 4, 28); }},
        {"header smaller than its sizes", [](std::vector<uint8_t>& b, size_t at) { Put32(b, at + 4, 4); }},
        {"header past the end", [](std::vector<uint8_t>& b, size_t at) { Put32(b, at + 4, 0x7FFFFFF0); }},
        {"data past the end", [](std::vector<uint8_t>& b, size_t at) { Put32(b, at, 0xFFFFFFFF); }},
        {"header too small for its fields", [](std::vector<uint8_t>& b, size_t at) { Put32(b, at + 4, 16); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> damaged = bytes;
        c.damage(damaged, second);
        EXPECT_FALSE(OnExactCopy(damaged.data(), damaged.size(), ParseRes)) << c.what;
    }
}

TEST(ResourceReader, RefusesTruncatedTemplatesAndInitData) {
    for (const Resource& r : Res().All()) {
        if (!r.type.isId || (r.type.id != kRtDialog && r.type.id != kRtDlgInit)) continue;
        auto parse = r.type.id == kRtDialog ? ParseDialog : ParseInit;
        SCOPED_TRACE("type " + std::to_string(r.type.id) + " id " + std::to_string(r.name.id));
        EXPECT_TRUE(OnExactCopy(r.data, r.size, parse));
        for (size_t n = 0; n < r.size; ++n) EXPECT_FALSE(OnExactCopy(r.data, n, parse)) << "length " << n;
    }
}

TEST(ResourceReader, RefusesOverlongCounts) {
    const Resource* dlg = Get(kRtDialog, IDD_LAUNCHER_PANEL);
    ASSERT_NE(dlg, nullptr);
    std::vector<uint8_t> moreItems(dlg->data, dlg->data + dlg->size);
    moreItems[16] = 4;  // cDlgItems: one more than the template holds
    EXPECT_FALSE(OnExactCopy(moreItems.data(), moreItems.size(), ParseDialog));

    const Resource* init = Get(kRtDlgInit, IDD_LAUNCHER_PANEL);
    ASSERT_NE(init, nullptr);
    std::vector<uint8_t> longRecord(init->data, init->data + init->size);
    Put32(longRecord, 4, 0xFFFFFFF0);  // record length
    EXPECT_FALSE(OnExactCopy(longRecord.data(), longRecord.size(), ParseInit));
}
