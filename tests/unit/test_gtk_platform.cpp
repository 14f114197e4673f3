// The Linux class library's calls that need no display: the embedded
// resources, the stream over a memory block, and drawing the frame picture
// into a 32-bit section the way the frame's render does.
#include "afxwin.h"
#include "gtk/window/gtk_internal.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (GCC installs no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The bytes the process holds from malloc now.
size_t AllocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// The frame picture as the frame loads it: copied into a block, read
// through a stream that leaves the block alone.
Gdiplus::Image* LoadFramePicture(HGLOBAL* pBlock)
{
    HRSRC hRes = FindResourceW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_FRAME_PNG), L"png");
    DWORD size = SizeofResource(AfxGetResourceHandle(), hRes);
    const void* bytes = LockResource(LoadResource(AfxGetResourceHandle(), hRes));
    *pBlock = GlobalAlloc(GMEM_FIXED, size);
    memcpy(GlobalLock(*pBlock), bytes, size);
    GlobalUnlock(*pBlock);
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(*pBlock, FALSE, &stream);
    Gdiplus::Image* image = new Gdiplus::Image(stream);
    stream->Release();
    return image;
}

}  // namespace

TEST(GtkPlatform, ResourceTypeNamesMatchWithoutCase)
{
    HRSRC upper = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_FRAME_PNG), L"PNG");
    HRSRC lower = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_FRAME_PNG), L"png");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_FRAME_PNG), L"GIF"), nullptr);
}

TEST(GtkPlatform, StreamLeavesItsBlockWhenAskedTo)
{
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 3);
    memcpy(GlobalLock(block), "abc", 3);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
    char buf[8] = {};
    ULONG got = 0;
    EXPECT_EQ(stream->Read(buf, sizeof(buf), &got), S_FALSE);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(stream->Release(), 0u);
    // Still ours to read and free.
    EXPECT_EQ(GlobalSize(block), 3u);
    EXPECT_EQ(memcmp(GlobalLock(block), "abc", 3), 0);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GtkPlatform, InvalidPictureReportsNoSize)
{
    Gdiplus::Image none(nullptr);
    EXPECT_EQ(none.GetWidth(), 0u);
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 16);   // zeros: not a PNG
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(block, FALSE, &stream);
    Gdiplus::Image garbage(stream);
    stream->Release();
    EXPECT_EQ(garbage.GetWidth(), 0u);
    EXPECT_EQ(garbage.GetHeight(), 0u);
    GlobalFree(block);
}

// Bottom-up rows, premultiplied B G R A: a fully transparent corner stays 0,
// the opaque black centre is 0 0 0 255, and a partly transparent pixel has
// no channel above its alpha.
TEST(GtkPlatform, PictureDrawsPremultipliedIntoBottomUpSection)
{
    HGLOBAL block = nullptr;
    Gdiplus::Image* image = LoadFramePicture(&block);
    const UINT w = image->GetWidth(), h = image->GetHeight();
    ASSERT_EQ(w, 986u);
    ASSERT_EQ(h, 681u);

    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = LONG(w);
    bmi.bmiHeader.biHeight = LONG(h);
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    const size_t decoded = AllocatedBytes();
    {
        Gdiplus::Graphics g(dc);
        EXPECT_EQ(g.DrawImage(image, 0, 0, INT(w), INT(h)), Gdiplus::Ok);
    }
    // The decoded copy (w x h x 4 bytes) is freed after the draw.
    EXPECT_GE(static_cast<long long>(decoded) - static_cast<long long>(AllocatedBytes()),
              static_cast<long long>(w) * h * 4 - 65536)
        << "the decoded pixels are still held after the draw";
    auto px = [&](int x, int y) {   // top-down picture coordinates
        return static_cast<const uint8_t*>(bits) + (size_t(h - 1 - y) * w + x) * 4;
    };
    const uint8_t* corner = px(0, 0);
    EXPECT_EQ(corner[0] | corner[1] | corner[2] | corner[3], 0);
    const uint8_t* centre = px(500, 500);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(centre[3], 255);
    int partial = 0;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            const uint8_t* p = px(int(x), int(y));
            if (p[3] > 0 && p[3] < 255) {
                ++partial;
                EXPECT_LE(std::max({p[0], p[1], p[2]}), p[3]) << x << "," << y;
                if (partial > 2000)
                    goto done;
            }
        }
done:
    EXPECT_GT(partial, 0);
    // A second draw decodes it again.
    {
        const size_t bytes = size_t(w) * h * 4;
        std::vector<uint8_t> first(static_cast<const uint8_t*>(bits),
                                   static_cast<const uint8_t*>(bits) + bytes);
        memset(bits, 0, bytes);
        Gdiplus::Graphics g(dc);
        EXPECT_EQ(g.DrawImage(image, 0, 0, INT(w), INT(h)), Gdiplus::Ok);
        EXPECT_EQ(memcmp(first.data(), bits, bytes), 0);
    }
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(section));
    DeleteDC(dc);
    delete image;
    GlobalFree(block);
}

TEST(GtkPlatform, ButtonBitmapsLoadAtTheirSize)
{
    HBITMAP bmp = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_CLOSE_HOVER));
    ASSERT_NE(bmp, nullptr);
    BITMAP bm = {};
    ASSERT_EQ(GetObjectW(bmp, sizeof(bm), &bm), int(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 20);
    EXPECT_EQ(bm.bmHeight, 20);
    EXPECT_TRUE(DeleteObject(bmp));
    EXPECT_EQ(LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(9999)), nullptr);
}

// Window handles are given once: a handle of a destroyed window never names
// a later one, however the objects are laid out in memory. A second
// DestroyWindow does nothing, and the wrapper is let go.
TEST(GtkPlatform, WindowHandlesAreNeverGivenTwice)
{
    std::vector<HWND> seen;
    for (int i = 0; i < 50; ++i) {
        HWND h = vgtk::ToHandle(vgtk::NewWnd(vgtk::Kind::Child));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), h), 0);
        EXPECT_TRUE(IsWindow(h));
        CWnd wrapper;
        ASSERT_TRUE(wrapper.Attach(h));
        EXPECT_TRUE(DestroyWindow(h));
        EXPECT_EQ(wrapper.m_hWnd, nullptr);
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(DestroyWindow(h));
        seen.push_back(h);
    }
    for (HWND h : seen)
        EXPECT_FALSE(IsWindow(h));
}

// Code that calls the application holds the window object: it outlives its
// window until the holder lets go, and only the holder's reference is left.
TEST(GtkPlatform, HeldWindowObjectOutlivesItsWindow)
{
    vgtk::Wnd* w = vgtk::NewWnd(vgtk::Kind::Child);
    ASSERT_NE(w, nullptr);
    const HWND h = w->handle;
    vgtk::Hold keep(w);
    EXPECT_EQ(w->refs, 2);
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(w->destroying);
    EXPECT_EQ(w->refs, 1);
}

// EndDialog ends its own run, nested or not, and its result stays in the
// run's state whatever happens to the window.
TEST(GtkPlatform, EndDialogEndsItsOwnRun)
{
    CDialog outer(IDD_SAMPLE_EMPTY), inner(IDD_SAMPLE_EMPTY);
    AFX_MODALSTATE outerRun, innerRun;
    AfxPushModalState(&outerRun, &outer);
    AfxPushModalState(&innerRun, &inner);
    inner.EndDialog(3);
    EXPECT_TRUE(innerRun.bEnded);
    EXPECT_EQ(innerRun.nResult, 3);
    EXPECT_FALSE(outerRun.bEnded);
    outer.EndDialog(4);
    EXPECT_TRUE(outerRun.bEnded);
    EXPECT_EQ(outerRun.nResult, 4);
    EXPECT_EQ(innerRun.nResult, 3);
    AfxPopModalState(&innerRun);
    EXPECT_EQ(AfxFindModalState(&inner), nullptr);
    EXPECT_EQ(AfxFindModalState(&outer), &outerRun);
    AfxPopModalState(&outerRun);
    EXPECT_EQ(AfxFindModalState(&outer), nullptr);
}

// The program's icon, as the windows show it: the icon group's image,
// decoded with its rows the right way up and its colours and alpha in
// order.
TEST(GtkPlatform, ProgramIconDecodes)
{
    DWORD size = 0;
    const uint8_t* group = static_cast<const uint8_t*>(
        vgtk::FindResourceBytes(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(IDR_MAINFRAME), &size));
    ASSERT_TRUE(group && size >= 20);
    const int imageId = group[18] | group[19] << 8;
    const uint8_t* dib = static_cast<const uint8_t*>(
        vgtk::FindResourceBytes(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(imageId), &size));
    ASSERT_TRUE(dib && size >= 40 + 48 * 48 * 4);
    ASSERT_EQ(dib[14], 32);   // bits a pixel: B G R A, rows bottom-up

    GdkPixbuf* icon = vgtk::LoadIconPixbuf(MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 48);
    EXPECT_EQ(gdk_pixbuf_get_height(icon), 48);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    const guchar* pixels = gdk_pixbuf_get_pixels(icon);
    const int stride = gdk_pixbuf_get_rowstride(icon);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const guchar* got = pixels + y * stride + x * 4;
            const uint8_t* want = dib + 40 + ((47 - y) * 48 + x) * 4;
            ASSERT_EQ(got[0], want[2]) << x << "," << y;
            ASSERT_EQ(got[1], want[1]) << x << "," << y;
            ASSERT_EQ(got[2], want[0]) << x << "," << y;
            ASSERT_EQ(got[3], want[3]) << x << "," << y;
        }
    // A picture whose orientation shows: its top row is not its bottom row.
    EXPECT_NE(memcmp(pixels, pixels + 47 * stride, 48 * 4), 0);
    g_object_unref(icon);
}

// Our own entry point, so that the library's (which starts GTK and the
// application) is not linked in.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
