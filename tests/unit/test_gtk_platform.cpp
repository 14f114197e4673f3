// The Linux class library's calls that need no display: the embedded
// resources, the stream over a memory block, and drawing the frame picture
// into a 32-bit section the way the frame's render does.
#include "afxwin.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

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
    {
        Gdiplus::Graphics g(dc);
        EXPECT_EQ(g.DrawImage(image, 0, 0, INT(w), INT(h)), Gdiplus::Ok);
    }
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

// Our own entry point, so that the library's (which starts GTK and the
// application) is not linked in.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
