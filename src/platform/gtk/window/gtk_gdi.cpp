// Device contexts, bitmaps, brushes and regions, the program's icon, and
// the GDI+ picture decoding and drawing, over cairo and libpng. (The
// layered-window update is in gtk_layered.cpp.)
#include "window/gtk_internal.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

using namespace vgtk;

namespace {

// Every GDI handle given out here, except the stock bitmap's, is the address of an object in this
// set. The creating calls enter an object through Track, LookupGdi accepts only addresses found
// here, and the deleting calls take the entry out before freeing the object. The set is a
// function-local static, so it is built at first use.
std::unordered_set<GdiObject*>& Objects()
{
    static std::unordered_set<GdiObject*> set;
    return set;
}

template <class T> T* Track(T* o)
{
    if (o)
        Objects().insert(o);
    return o;
}

}  // namespace

GdiObject* vgtk::LookupGdi(const void* handle)
{
    // The pointer is only compared, not dereferenced, until the set has confirmed it, so a stale
    // or foreign handle gives null instead of a read of freed memory.
    GdiObject* o = static_cast<GdiObject*>(const_cast<void*>(handle));
    return o && Objects().count(o) ? o : nullptr;
}

Bitmap::~Bitmap()
{
    if (surface)
        cairo_surface_destroy(surface);
    // The bits come from calloc in CreateDIBSection, hence free and not delete. A bitmap from
    // LoadBitmapW has none, and free accepts null.
    free(bits);
}

// ---------------------------------------------------------------------------
// Device contexts

HDC GetDC(HWND hWnd)
{
    DC* dc = Track(new (std::nothrow) DC);
    if (dc)
        dc->hwnd = hWnd;
    // The cast goes through GdiObject* because LookupGdi turns the handle straight back into a
    // GdiObject*; both sides must mean the same base address.
    return reinterpret_cast<HDC>(static_cast<GdiObject*>(dc));
}

int ReleaseDC(HWND, HDC hDC)
{
    DC* dc = Gdi<DC>(hDC, GdiType::DC);
    // Memory DCs are refused here and stay alive; DeleteDC is the call that ends them.
    if (!dc || dc->memory)
        return 0;
    Objects().erase(dc);
    delete dc;
    return 1;
}

HDC CreateCompatibleDC(HDC)
{
    DC* dc = Track(new (std::nothrow) DC);
    if (dc)
        dc->memory = true;
    return reinterpret_cast<HDC>(static_cast<GdiObject*>(dc));
}

BOOL DeleteDC(HDC hdc)
{
    DC* dc = Gdi<DC>(hdc, GdiType::DC);
    if (!dc)
        return FALSE;
    // Dropping the count lets a later DeleteObject succeed on the bitmap this DC held.
    if (dc->selected)
        --dc->selected->selectedCount;
    Objects().erase(dc);
    delete dc;
    return TRUE;
}

namespace {
// What a fresh memory DC holds, as on Windows: a 1 x 1 monochrome bitmap.
// SelectObject hands out this handle for it.
int g_stockBitmap;
// Only the address matters. It is never in Objects(), so DeleteObject and GetObjectW refuse this
// handle, and SelectObject has to test for it before its lookup.
HGDIOBJ StockBitmap() { return &g_stockBitmap; }
}  // namespace

// Swaps the DC's bitmap and returns the earlier one, which the caller can select again to restore
// the DC. Selecting the stock handle sets `selected` back to null.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    DC* dc = Gdi<DC>(hdc, GdiType::DC);
    if (!dc || !h)
        return nullptr;
    Bitmap* bmp = nullptr;
    if (h != StockBitmap()) {
        GdiObject* o = LookupGdi(h);
        if (!o)
            return nullptr;
        // Brushes and regions have no use in a DC here; say what was there.
        if (o->type != GdiType::Bitmap)
            return o->type == GdiType::Brush || o->type == GdiType::Region ? h : nullptr;
        bmp = static_cast<Bitmap*>(o);
    }
    // Taken before `selected` changes, since it is the return value.
    HGDIOBJ previous = dc->selected ? static_cast<HGDIOBJ>(static_cast<GdiObject*>(dc->selected))
                                    : StockBitmap();
    // Old count down, then new count up: selecting the bitmap that is already there leaves its
    // count unchanged.
    if (dc->selected)
        --dc->selected->selectedCount;
    dc->selected = bmp;
    if (bmp)
        ++bmp->selectedCount;
    return previous;
}

// DCs are refused because they end through ReleaseDC or DeleteDC. Deletion goes through the
// virtual destructor, so a bitmap also frees its bits and surface.
BOOL DeleteObject(HGDIOBJ ho)
{
    GdiObject* o = LookupGdi(ho);
    if (!o || o->type == GdiType::DC)
        return FALSE;
    // As on Windows, a bitmap still selected into a DC stays.
    if (o->type == GdiType::Bitmap && static_cast<Bitmap*>(o)->selectedCount > 0)
        return FALSE;
    Objects().erase(o);
    delete o;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT, void** ppvBits, HANDLE, DWORD)
{
    // Cleared first, so that each failure below leaves the caller with a null pointer.
    if (ppvBits)
        *ppvBits = nullptr;
    if (!pbmi)
        return nullptr;
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    // Only what the launcher makes: uncompressed 32 bits a pixel.
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0)
        return nullptr;
    const long w = h.biWidth;
    // A negative height means rows stored top-down; the size is its absolute value.
    const long ht = h.biHeight < 0 ? -long(h.biHeight) : long(h.biHeight);
    // At the limit, 32767 x 32767 x 4 is 4294705156 bytes, which still fits in 32 bits.
    if (w > 32767 || ht > 32767)
        return nullptr;
    Bitmap* b = new (std::nothrow) Bitmap;
    if (!b)
        return nullptr;
    // Zeroed memory makes a new section fully transparent black, a valid start for the blending in
    // DrawImage.
    b->bits = static_cast<uint8_t*>(calloc(size_t(w) * size_t(ht), 4));
    if (!b->bits) {
        delete b;
        return nullptr;
    }
    b->width = int(w);
    b->height = int(ht);
    b->topDown = h.biHeight < 0;
    b->isSection = true;
    Track(b);
    // The caller writes into this memory directly. The bitmap still owns it, so the pointer ends
    // with DeleteObject.
    if (ppvBits)
        *ppvBits = b->bits;
    return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(b));
}

int GetObjectW(HGDIOBJ h, int c, LPVOID pv)
{
    Bitmap* b = Gdi<Bitmap>(h, GdiType::Bitmap);
    if (!b)
        return 0;
    // A null buffer asks for the size needed; a buffer that is too short gets nothing, not a part.
    if (!pv)
        return int(sizeof(BITMAP));
    if (c < int(sizeof(BITMAP)))
        return 0;
    BITMAP bm;
    memset(&bm, 0, sizeof(bm));
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    bm.bmWidthBytes = b->width * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = WORD(b->bitsPixel);
    // Only a DIB section shows its memory; a bitmap from LoadBitmapW reports null here.
    bm.bmBits = b->isSection ? b->bits : nullptr;
    memcpy(pv, &bm, sizeof(bm));
    return int(sizeof(BITMAP));
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    Brush* b = Track(new (std::nothrow) Brush);
    // Keeps the three colour bytes: 0xFF102030 becomes 0x00102030.
    if (b)
        b->color = color & 0x00FFFFFF;
    return reinterpret_cast<HBRUSH>(static_cast<GdiObject*>(b));
}

HRGN CreateRectRgn(int x1, int y1, int x2, int y2)
{
    Region* r = Track(new (std::nothrow) Region);
    if (r) {
        // Corners may come in either order: x1 = 30, x2 = 10 gives left 10 and right 30.
        r->rc.left = x1 < x2 ? x1 : x2;
        r->rc.right = x1 < x2 ? x2 : x1;
        r->rc.top = y1 < y2 ? y1 : y2;
        r->rc.bottom = y1 < y2 ? y2 : y1;
    }
    return reinterpret_cast<HRGN>(static_cast<GdiObject*>(r));
}

// ---------------------------------------------------------------------------
// Bitmaps from the program's resources

namespace {

// Little-endian, byte by byte, so neither the alignment of the resource nor the byte order of the
// machine matters.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

// Copies the resource's pixels into a cairo surface for display. The bitmap gets no `bits`, so
// DrawImage cannot use it as a target.
HBITMAP LoadBitmapW(HINSTANCE, LPCWSTR lpBitmapName)
{
    DWORD size = 0;
    // RT_BITMAP is type 2: a DIB without its file header.
    const uint8_t* p = static_cast<const uint8_t*>(
        FindResourceBytes(MAKEINTRESOURCEW(2), lpBitmapName, &size));
    if (!p || size < 40)
        return nullptr;
    const uint32_t headerSize = ReadU32(p);
    const int32_t w = int32_t(ReadU32(p + 4));
    const int32_t hRaw = int32_t(ReadU32(p + 8));
    const uint16_t bpp = ReadU16(p + 14);
    const uint32_t compression = ReadU32(p + 16);
    // The height is bounded on both sides before it is negated below, so the negation cannot
    // overflow.
    if (headerSize < 40 || headerSize > size || w <= 0 || hRaw == 0 || w > 4096 ||
        hRaw > 4096 || hRaw < -4096 || compression != BI_RGB || (bpp != 24 && bpp != 32))
        return nullptr;
    const int h = hRaw < 0 ? -hRaw : hRaw;
    // DIB rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words,
    // so 12 bytes for 9 of colour.
    const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
    const uint8_t* bits = p + headerSize;
    // headerSize was checked against size above, so the subtraction cannot wrap.
    if (size_t(size - headerSize) < stride * size_t(h))
        return nullptr;

    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    // On failure cairo returns a surface in an error state, not null, and that one too is
    // destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Direct writes to the pixels need a flush before them and mark_dirty after them, or cairo may
    // work from stale contents.
    cairo_surface_flush(s);
    uint8_t* dst = cairo_image_surface_get_data(s);
    const int dstStride = cairo_image_surface_get_stride(s);
    const int step = bpp / 8;
    for (int y = 0; y < h; ++y) {
        // A positive height means the bottom row comes first: with h = 10, output row 0 reads
        // source row 9.
        const uint8_t* src = bits + stride * size_t(hRaw > 0 ? h - 1 - y : y);
        uint32_t* row = reinterpret_cast<uint32_t*>(dst + size_t(dstStride) * size_t(y));
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = src + size_t(x) * size_t(step);
            // The source is B, G, R; cairo wants a native 32-bit word with red above green above
            // blue. A fourth source byte is ignored, as the surface is opaque.
            row[x] = 0xFF000000u | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
        }
    }
    cairo_surface_mark_dirty(s);

    Bitmap* b = new (std::nothrow) Bitmap;
    if (!b) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    b->width = w;
    b->height = h;
    b->surface = s;
    return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(Track(b)));
}

// ---------------------------------------------------------------------------
// The program's icon

namespace {

// One image of an icon resource (RT_ICON): a PNG file, or a DIB of 24 or 32
// bits a pixel with its height doubled for the AND mask that follows.
GdkPixbuf* DecodeIconImage(const uint8_t* p, DWORD size)
{
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && memcmp(p, kPng, 8) == 0) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        GdkPixbuf* pixbuf = nullptr;
        if (gdk_pixbuf_loader_write(loader, p, size, nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            // The loader owns this pixbuf, so it needs a reference of its own before the loader is
            // let go.
            pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
            if (pixbuf)
                g_object_ref(pixbuf);
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
        return pixbuf;
    }
    if (size < 40)
        return nullptr;
    const uint32_t headerSize = ReadU32(p);
    const int32_t w = int32_t(ReadU32(p + 4));
    const int32_t h2 = int32_t(ReadU32(p + 8));
    const uint16_t bpp = ReadU16(p + 14);
    // The doubled height must be even and positive, so bottom-up rows are the only order accepted.
    if (headerSize < 40 || headerSize > size || w <= 0 || w > 1024 || h2 <= 0 || h2 > 2048 ||
        (h2 & 1) || ReadU32(p + 16) != BI_RGB || (bpp != 24 && bpp != 32) || ReadU32(p + 32) != 0)
        return nullptr;
    const int h = h2 / 2;
    const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
    // The mask has 1 bit a pixel, its rows also padded to 4 bytes: 48 pixels take 6 bytes, stored
    // as 8.
    const size_t maskStride = ((size_t(w) + 31) / 32) * 4;
    const uint8_t* bits = p + headerSize;
    const uint8_t* mask = bits + stride * size_t(h);
    if (size_t(size - headerSize) < (stride + maskStride) * size_t(h))
        return nullptr;
    // A 32-bit image carries its alpha; one whose alpha is all 0 (an old
    // kind) has only the mask.
    bool hasAlpha = false;
    // Runs only for 32 bits and stops at the first alpha that is not 0, so hasAlpha also
    // guarantees that px[3] exists below.
    for (int y = 0; bpp == 32 && y < h && !hasAlpha; ++y)
        for (int x = 0; x < w && !hasAlpha; ++x)
            hasAlpha = bits[stride * size_t(y) + size_t(x) * 4 + 3] != 0;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    if (!pixbuf)
        return nullptr;
    guchar* out = gdk_pixbuf_get_pixels(pixbuf);
    const int outStride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < h; ++y) {
        // Rows run bottom-up.
        const uint8_t* src = bits + stride * size_t(h - 1 - y);
        const uint8_t* m = mask + maskStride * size_t(h - 1 - y);
        guchar* row = out + size_t(outStride) * size_t(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = src + size_t(x) * (bpp / 8);
            // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1. A set bit means
            // transparent.
            const bool masked = m[x / 8] & (0x80 >> (x % 8));
            row[x * 4 + 0] = px[2];
            row[x * 4 + 1] = px[1];
            row[x * 4 + 2] = px[0];
            row[x * 4 + 3] = hasAlpha ? px[3] : masked ? 0 : 255;
        }
    }
    return pixbuf;
}

}  // namespace

GdkPixbuf* vgtk::LoadIconPixbuf(LPCWSTR name)
{
    // RT_GROUP_ICON (14) lists the images, each an RT_ICON (3) resource.
    DWORD size = 0;
    const uint8_t* dir = static_cast<const uint8_t*>(
        FindResourceBytes(MAKEINTRESOURCEW(14), name, &size));
    if (!dir || size < 6 || ReadU16(dir + 2) != 1)
        return nullptr;
    const unsigned count = ReadU16(dir + 4);
    int bestId = -1;
    unsigned bestArea = 0, bestBits = 0;
    // Stops at the last entry wholly inside the resource, whatever the count claims: 34 bytes hold
    // two entries of 14 after the header of 6.
    for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= size; ++i) {
        const uint8_t* e = dir + 6 + 14 * i;
        // A side is stored in one byte, where 0 stands for 256.
        const unsigned area = unsigned(e[0] ? e[0] : 256) * unsigned(e[1] ? e[1] : 256);
        const unsigned bits = ReadU16(e + 6);
        // Larger area wins, then more bits a pixel; on a full tie the earlier entry stays.
        if (bestId < 0 || area > bestArea || (area == bestArea && bits > bestBits)) {
            bestId = ReadU16(e + 12);
            bestArea = area;
            bestBits = bits;
        }
    }
    if (bestId < 0)
        return nullptr;
    DWORD imageSize = 0;
    const uint8_t* image = static_cast<const uint8_t*>(
        FindResourceBytes(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(bestId), &imageSize));
    return image ? DecodeIconImage(image, imageSize) : nullptr;
}

// ---------------------------------------------------------------------------
// GDI+

namespace Gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*)
{
    if (!token || !input)
        return InvalidParameter;
    // Nothing to start: decoding is libpng, drawing is ours.
    *token = 1;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

Image::Image(IStream* stream, BOOL)
{
    if (!stream) {
        lastStatus = InvalidParameter;
        return;
    }
    // The whole stream, from where it stands.
    uint8_t chunk[65536];
    for (;;) {
        ULONG got = 0;
        HRESULT hr = stream->Read(chunk, sizeof(chunk), &got);
        // Bytes that arrive together with a failure or a short read are still kept; the loop ends
        // after them.
        if (got)
            encoded.insert(encoded.end(), chunk, chunk + got);
        if (FAILED(hr) || got < sizeof(chunk))
            break;
    }
    // Decoded now, so that a picture that cannot be drawn fails here.
    if (!Decode())
        std::vector<uint8_t>().swap(encoded);
}

Image::~Image() { DropPixels(); }

// Fills `pixels` from `encoded`, which is kept so that DrawImage can decode again after
// DropPixels. Call it only while `pixels` is null, as the old buffer is not freed here.
bool Image::Decode()
{
    png_image img;
    memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    if (encoded.empty() || !png_image_begin_read_from_memory(&img, encoded.data(), encoded.size())) {
        lastStatus = UnknownImageFormat;
        return false;
    }
    // Set after the header is read and before PNG_IMAGE_SIZE, which depends on it: libpng then
    // converts whatever the file holds to 4 bytes a pixel.
    img.format = PNG_FORMAT_RGBA;
    // The limit keeps the buffer at 16384 x 16384 x 4 bytes, or 1 GiB, at most.
    if (img.width == 0 || img.height == 0 || img.width > 16384 || img.height > 16384) {
        png_image_free(&img);
        lastStatus = UnknownImageFormat;
        return false;
    }
    uint8_t* buf = static_cast<uint8_t*>(malloc(PNG_IMAGE_SIZE(img)));
    if (!buf) {
        png_image_free(&img);
        lastStatus = OutOfMemory;
        return false;
    }
    // Row stride 0 means tightly packed rows, which DrawImage relies on when it steps by width x
    // 4.
    if (!png_image_finish_read(&img, nullptr, buf, 0, nullptr)) {
        free(buf);
        png_image_free(&img);
        lastStatus = UnknownImageFormat;
        return false;
    }
    pixels = buf;
    width = img.width;
    height = img.height;
    return true;
}

// The size and the encoded bytes stay, so GetWidth and GetHeight still answer; the null pointer
// tells DrawImage to decode again.
void Image::DropPixels()
{
    free(pixels);
    pixels = nullptr;
}

UINT Image::GetWidth() { return width; }
UINT Image::GetHeight() { return height; }

Graphics::Graphics(HDC hdcIn) : hdc(hdcIn) {}
Graphics::~Graphics() = default;

// Images are drawn by pixel; smoothing applies to lines and curves, which
// this class does not draw.
Status Graphics::SetSmoothingMode(SmoothingMode) { return Ok; }

// Scales the picture to w x h and blends it into the bitmap selected in the DC, clipped to that
// bitmap. The early returns leave the target untouched.
Status Graphics::DrawImage(Image* image, INT x, INT y, INT w, INT h)
{
    DC* dc = Gdi<DC>(hdc, GdiType::DC);
    Bitmap* dst = dc ? dc->selected : nullptr;
    if (!image || !image->width || w <= 0 || h <= 0)
        return InvalidParameter;
    // Fails for the stock bitmap and for one without bits.
    if (!dst || !dst->bits)
        return WrongState;
    if (!image->pixels && !image->Decode())
        return image->lastStatus;
    const int iw = int(image->width), ih = int(image->height);
    const size_t dstStride = size_t(dst->width) * 4;
    for (int dy = 0; dy < h; ++dy) {
        const int ty = y + dy;
        if (ty < 0 || ty >= dst->height)
            continue;
        // Nearest sample; at the natural size this is the pixel itself.
        const int sy = (w == iw && h == ih) ? dy : int((int64_t(dy) * ih) / h);
        const uint8_t* srcRow = image->pixels + size_t(sy) * size_t(iw) * 4;
        // In a bottom-up section of height 10, row 0 of the picture's target lies at stored row 9.
        uint8_t* dstRow = dst->bits + dstStride * size_t(dst->topDown ? ty : dst->height - 1 - ty);
        for (int dx = 0; dx < w; ++dx) {
            const int tx = x + dx;
            if (tx < 0 || tx >= dst->width)
                continue;
            // The 64-bit product avoids overflow, and dx < w keeps the result below iw: drawing 50
            // pixels at width 100, dx = 99 samples 49.
            const int sx = (w == iw && h == ih) ? dx : int((int64_t(dx) * iw) / w);
            const uint8_t* s = srcRow + size_t(sx) * 4;   // R G B A, straight
            uint8_t* d = dstRow + size_t(tx) * 4;          // B G R A, premultiplied
            const unsigned a = s[3];
            if (a == 0)
                continue;
            // Premultiplies with rounding, then lays the result over what is there. For colour 255
            // at alpha 128 over 100: 128 + (100 x 127 + 127) / 255 = 128 + 50 = 178. The first
            // part is at most a and the second at most 255 - a, so the sum fits a byte.
            const unsigned pb = (s[2] * a + 127) / 255;
            const unsigned pg = (s[1] * a + 127) / 255;
            const unsigned pr = (s[0] * a + 127) / 255;
            const unsigned inv = 255 - a;
            d[0] = uint8_t(pb + (d[0] * inv + 127) / 255);
            d[1] = uint8_t(pg + (d[1] * inv + 127) / 255);
            d[2] = uint8_t(pr + (d[2] * inv + 127) / 255);
            d[3] = uint8_t(a + (d[3] * inv + 127) / 255);
        }
    }
    // A picture is drawn once into a window that keeps its own copy: the
    // decoded one would otherwise stay beside it for the program's life.
    image->DropPixels();
    return Ok;
}

}  // namespace Gdiplus
