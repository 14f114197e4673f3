// The layered frame and its panel layer. The frame is an undecorated
// top-level whose whole content is the picture of UpdateLayeredWindow; its
// pixels with alpha above 0 (and what its layers show) are its shape, so
// clicks on the rest reach the window below. The colour-keyed panel owned
// by it is not a window of its own on X11: two top-levels do not move
// together under every window manager, and a see-through second window
// paints black without a compositor. It lives as a layer (a GtkFixed)
// inside the frame's GtkWindow, painting its background unless that is its
// key colour, and its handle still behaves as a window's.
#include "window/gtk_internal.h"

#include <algorithm>
#include <cstring>

using namespace vgtk;

namespace {

bool Contains(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The background a layer paints, from asking the layer itself as a dialog
// is asked before its background is erased; false when it paints none (no
// brush, or a brush of exactly its key colour). This calls the
// application: callers hold what they use afterwards.
bool LayerBackground(Wnd* layer, COLORREF* color)
{
    HWND h = layer->handle;
    HDC dc = GetDC(h);
    LRESULT r = Send(layer, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h));
    ReleaseDC(h, dc);
    Brush* b = Gdi<Brush>(reinterpret_cast<void*>(r), GdiType::Brush);
    if (!b || !IsWindow(h))
        return false;
    if (layer->hasColorKey && b->color == layer->colorKey)
        return false;
    *color = b->color;
    return true;
}

// The handles of a top-level's visible layers, lowest first: taken before
// each is asked for its background.
std::vector<HWND> VisibleLayers(Wnd* top)
{
    std::vector<HWND> list;
    for (Wnd* o : top->owned)
        if (o->kind == Kind::Layer && o->visible)
            list.push_back(o->handle);
    return list;
}

// A layer's rectangle in its top-level's client coordinates.
RECT InTop(Wnd* layer, Wnd* top)
{
    const int ox = int(layer->rect.left - top->rect.left), oy = int(layer->rect.top - top->rect.top);
    return {ox, oy, ox + Width(layer->rect), oy + Height(layer->rect)};
}

gboolean OnLayerDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    Wnd* layer = static_cast<Wnd*>(data);
    COLORREF c = 0;
    if (!layer->destroying && LayerBackground(layer, &c)) {
        cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
        cairo_paint(cr);
    }
    return FALSE;
}

}  // namespace

bool vgtk::PaintPicture(Wnd* w, cairo_t* cr)
{
    if (!IsLayered(w) || w->kind != Kind::TopLevel)
        return false;
    // The picture is the whole content: replace, do not blend, so that the
    // compositor gets the picture's own alpha.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (w->picture)
        cairo_set_source_surface(cr, w->picture, 0, 0);
    else
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return true;
}

Wnd* vgtk::NewLayer(Wnd* owner)
{
    Wnd* top = TopLevelOf(owner);
    if (!top || !top->container)
        return nullptr;
    Wnd* w = NewWnd(Kind::Layer);
    if (!w)
        return nullptr;
    GtkWidget* fixed = gtk_fixed_new();
    if (!fixed) {
        DiscardWnd(w);
        return nullptr;
    }
    w->container = fixed;
    w->owner = owner;
    owner->owned.push_back(w);
    TagWidget(fixed, w);
    g_signal_connect(fixed, "draw", G_CALLBACK(OnLayerDraw), w);
    // The panel has no caption: a player hears it as the launcher, by the
    // title of the window it lives in.
    AtkObject* a = gtk_widget_get_accessible(fixed);
    const char* title = top->gtkWindow ? gtk_window_get_title(GTK_WINDOW(top->gtkWindow)) : nullptr;
    if (a && title)
        atk_object_set_name(a, title);
    gtk_fixed_put(GTK_FIXED(top->container), fixed, 0, 0);
    gtk_widget_set_visible(fixed, FALSE);
    return w;
}

// A layer sits in its top-level at its screen rectangle's offset; what lies
// outside the top-level is cut, so a layer never makes it grow.
void vgtk::ApplyLayerGeometry(Wnd* layer)
{
    Wnd* top = TopLevelOf(layer);
    if (!top || !top->container || !layer->container)
        return;
    const RECT r = InTop(layer, top);
    const int w = std::max(0, std::min(Width(r), Width(top->rect) - int(r.left)));
    const int h = std::max(0, std::min(Height(r), Height(top->rect) - int(r.top)));
    gtk_fixed_move(GTK_FIXED(top->container), layer->container, int(r.left), int(r.top));
    gtk_widget_set_size_request(layer->container, w, h);
}

void vgtk::PlaceLayer(Wnd* w, int x, int y, int cx, int cy, bool move, bool size)
{
    const RECT n = MovedRect(w->rect, x, y, cx, cy, move, size);
    const bool moved = n.left != w->rect.left || n.top != w->rect.top;
    const bool sized = Width(n) != Width(w->rect) || Height(n) != Height(w->rect);
    w->rect = n;
    ApplyLayerGeometry(w);
    if (w->visible)
        UpdateShape(TopLevelOf(w));
    SendMoveSize(w, moved, sized);
}

void vgtk::ShowLayer(Wnd* w, bool show, bool activate)
{
    Hold keep(w);
    const bool was = w->visible;
    w->visible = show;
    if (w->container)
        gtk_widget_set_visible(w->container, show);
    Wnd* top = TopLevelOf(w);
    if (!top)
        return;
    Hold keepTop(top);
    UpdateShape(top);
    if (w->destroying || top->destroying || !top->gtkWindow)
        return;
    if (show && activate) {
        // The panel shown over its frame takes the keyboard, and the
        // frame's window is brought forward for it.
        top->keyTarget = w->handle;
        if (top->mapped && !top->iconic &&
            (!was || !gtk_window_is_active(GTK_WINDOW(top->gtkWindow))))
            gtk_window_present(GTK_WINDOW(top->gtkWindow));
    } else if (!show && top->keyTarget == w->handle) {
        top->keyTarget = nullptr;
    }
}

void vgtk::UpdateShape(Wnd* top)
{
    if (!top || top->kind != Kind::TopLevel || !top->gtkWindow || top->destroying)
        return;
    Hold keep(top);
    if (!IsLayered(top) || !top->picture) {
        if (top->shape) {
            gtk_widget_shape_combine_region(top->gtkWindow, nullptr);
            gtk_widget_input_shape_combine_region(top->gtkWindow, nullptr);
            cairo_region_destroy(top->shape);
            top->shape = nullptr;
        }
        return;
    }
    if (!top->pictureRegion) {
        // Every pixel that is not fully transparent belongs to the window;
        // (a region from the surface itself would cut at half alpha).
        std::vector<cairo_rectangle_int_t> runs;
        cairo_surface_flush(top->picture);
        const uint8_t* data = cairo_image_surface_get_data(top->picture);
        const int stride = cairo_image_surface_get_stride(top->picture);
        const int w = cairo_image_surface_get_width(top->picture);
        const int h = cairo_image_surface_get_height(top->picture);
        for (int y = 0; data && y < h; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(stride) * size_t(y));
            int x = 0;
            while (x < w) {
                while (x < w && (row[x] >> 24) == 0)
                    ++x;
                const int start = x;
                while (x < w && (row[x] >> 24) != 0)
                    ++x;
                if (x > start)
                    runs.push_back({start, y, x - start, 1});
            }
        }
        top->pictureRegion = cairo_region_create_rectangles(runs.data(), int(runs.size()));
    }
    // The visible parts of its layers belong to it too. Each layer is asked
    // for its background, which calls the application: it is looked up
    // again afterwards.
    std::vector<cairo_rectangle_int_t> extra;
    for (HWND h : VisibleLayers(top)) {
        Wnd* l = FromHandle(h);
        COLORREF c;
        const bool paints = l && LayerBackground(l, &c);
        l = FromHandle(h);
        if (!l || !l->visible)
            continue;
        const RECT r = InTop(l, top);
        if (paints) {
            extra.push_back({int(r.left), int(r.top), Width(r), Height(r)});
            continue;
        }
        for (Wnd* ch : l->children) {
            if (!ch->visible)
                continue;
            const RECT v = VisibleRect(ch);
            if (Width(v) > 0 && Height(v) > 0)
                extra.push_back({int(r.left + v.left), int(r.top + v.top), Width(v), Height(v)});
        }
    }
    if (top->destroying || !top->gtkWindow || !top->pictureRegion)
        return;
    cairo_region_t* shape = cairo_region_copy(top->pictureRegion);
    for (const cairo_rectangle_int_t& r : extra)
        cairo_region_union_rectangle(shape, &r);
    if (top->shape && cairo_region_equal(top->shape, shape)) {
        cairo_region_destroy(shape);
        return;
    }
    if (top->shape)
        cairo_region_destroy(top->shape);
    top->shape = shape;
    // Input and bounding shape alike: clicks on transparent pixels reach the
    // window below, and without a compositor nothing black shows around the
    // picture (openbox copies only the bounding shape to its frame).
    gtk_widget_shape_combine_region(top->gtkWindow, shape);
    gtk_widget_input_shape_combine_region(top->gtkWindow, shape);
}

Wnd* vgtk::LayerAt(Wnd* top, int x, int y)
{
    std::vector<HWND> layers = VisibleLayers(top);
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        Wnd* l = FromHandle(*it);
        if (!l || !Contains(InTop(l, top), x, y))
            continue;
        COLORREF c;
        if (LayerBackground(l, &c))
            return FromHandle(*it);
    }
    return nullptr;
}

// Its layers' visible controls first, a layer that paints its background,
// the top-level's own controls, then the top-level itself where its shape
// has it.
Wnd* vgtk::HitTest(Wnd* top, int x, int y)
{
    if (top->shape && !cairo_region_contains_point(top->shape, x, y))
        return nullptr;
    Hold keep(top);
    std::vector<HWND> layers = VisibleLayers(top);
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        Wnd* l = FromHandle(*it);
        if (!l)
            continue;
        const RECT r = InTop(l, top);
        if (!Contains(r, x, y))
            continue;
        const int lx = x - int(r.left), ly = y - int(r.top);
        for (Wnd* c : l->children)
            if (c->visible && Contains(VisibleRect(c), lx, ly))
                return c;
        COLORREF colour;
        if (LayerBackground(l, &colour))
            return FromHandle(*it);
    }
    if (top->destroying)
        return nullptr;
    for (Wnd* c : top->children)
        if (c->visible && Contains(VisibleRect(c), x, y))
            return c;
    return top;
}

// ---------------------------------------------------------------------------
// Win32 calls

// The section becomes the window's whole content, and the window takes its
// size and the place given.
BOOL UpdateLayeredWindow(HWND hWnd, HDC, POINT* pptDst, SIZE* psize, HDC hdcSrc, POINT* pptSrc,
                         COLORREF, BLENDFUNCTION* pblend, DWORD dwFlags)
{
    Wnd* w = FromHandle(hWnd);
    if (!w || w->kind != Kind::TopLevel || !IsLayered(w) || !w->gtkWindow)
        return FALSE;
    DC* dc = Gdi<DC>(hdcSrc, GdiType::DC);
    Bitmap* src = dc ? dc->selected : nullptr;
    if (!src || !src->bits)
        return FALSE;
    const int cx = psize ? int(psize->cx) : Width(w->rect);
    const int cy = psize ? int(psize->cy) : Height(w->rect);
    const int sx = pptSrc ? int(pptSrc->x) : 0;
    const int sy = pptSrc ? int(pptSrc->y) : 0;
    if (cx <= 0 || cy <= 0 || sx < 0 || sy < 0 || sx + cx > src->width || sy + cy > src->height)
        return FALSE;

    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return FALSE;
    }
    // Both hold premultiplied B G R A bytes on a little-endian machine; only
    // the row order and a constant alpha need care.
    const bool perPixel = (dwFlags & ULW_ALPHA) && pblend && (pblend->AlphaFormat & AC_SRC_ALPHA);
    const unsigned constant = (dwFlags & ULW_ALPHA) && pblend ? pblend->SourceConstantAlpha : 255;
    cairo_surface_flush(s);
    uint8_t* dst = cairo_image_surface_get_data(s);
    const int dstStride = cairo_image_surface_get_stride(s);
    const size_t srcStride = size_t(src->width) * 4;
    for (int y = 0; y < cy; ++y) {
        const int row = sy + y;
        const uint8_t* in = src->bits + srcStride * size_t(src->topDown ? row : src->height - 1 - row) +
                            size_t(sx) * 4;
        uint8_t* out = dst + size_t(dstStride) * size_t(y);
        if (perPixel && constant == 255) {
            memcpy(out, in, size_t(cx) * 4);
            continue;
        }
        for (int x = 0; x < cx; ++x) {
            const uint8_t* pi = in + x * 4;
            uint8_t* po = out + x * 4;
            const unsigned a = perPixel ? pi[3] : 255;
            for (int c = 0; c < 3; ++c)
                po[c] = uint8_t((unsigned(pi[c]) * constant + 127) / 255);
            po[3] = uint8_t((a * constant + 127) / 255);
        }
    }
    cairo_surface_mark_dirty(s);

    if (w->picture)
        cairo_surface_destroy(w->picture);
    w->picture = s;
    w->hasPicture = true;
    if (w->pictureRegion) {
        cairo_region_destroy(w->pictureRegion);
        w->pictureRegion = nullptr;
    }

    Hold keep(w);
    const int x = pptDst ? int(pptDst->x) : int(w->rect.left);
    const int y = pptDst ? int(pptDst->y) : int(w->rect.top);
    PlaceTopLevel(w, x, y, cx, cy, true, true);
    if (w->destroying)
        return TRUE;
    UpdateShape(w);
    if (w->destroying)
        return TRUE;
    gtk_widget_queue_draw(w->gtkWindow);
    MapIfReady(w);
    return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags)
{
    Wnd* w = FromHandle(hwnd);
    if (!w || !IsLayered(w))
        return FALSE;
    if (dwFlags & LWA_COLORKEY) {
        w->hasColorKey = true;
        w->colorKey = crKey & 0x00FFFFFF;
    }
    if ((dwFlags & LWA_ALPHA) && w->kind == Kind::TopLevel && w->gtkWindow)
        gtk_widget_set_opacity(w->gtkWindow, bAlpha / 255.0);
    if (w->kind == Kind::Layer) {
        if (w->container)
            gtk_widget_queue_draw(w->container);
        UpdateShape(TopLevelOf(w));
    }
    return TRUE;
}
