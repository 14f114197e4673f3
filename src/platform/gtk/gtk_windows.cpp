// Windows over GTK: the object behind each HWND, dialogs from the embedded
// templates, message delivery, geometry, showing, timers, the keyboard path
// and the lookup of the window under a screen point.
#include "gtk_internal.h"

#include "gtk_browser.h"
#include "resfile.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <new>
#include <unordered_set>

// After our own headers: Xlib defines macros (Status, Bool, None) that
// would clash with the declarations above.
#include <gdk/gdkx.h>

using namespace vgtk;

namespace {

const char kWindowKey[] = "vornak-window";

std::unordered_set<Wnd*>& Live()
{
    static std::unordered_set<Wnd*> set;
    return set;
}

// Destroyed windows stay allocated until the loop is idle again, so that a
// handler further up the stack can still see that its window is gone.
std::vector<Wnd*>& Graveyard()
{
    static std::vector<Wnd*> list;
    return list;
}

gboolean FreeGraveyard(gpointer)
{
    for (Wnd* w : Graveyard())
        delete w;
    Graveyard().clear();
    return G_SOURCE_REMOVE;
}

int Width(const RECT& r) { return int(r.right - r.left); }
int Height(const RECT& r) { return int(r.bottom - r.top); }

bool Contains(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Dialog units to pixels. Templates name "MS Shell Dlg" at 8 points; on
// Windows at 96 dots per inch that font gives base units of 6 x 13 pixels,
// and we use those for every template so that dialogs keep their Windows
// size (a horizontal unit is a quarter, a vertical one an eighth of them).
int DluToPixelsX(int dlu) { return dlu >= 0 ? (dlu * 6 + 2) / 4 : -((-dlu * 6 + 2) / 4); }
int DluToPixelsY(int dlu) { return dlu >= 0 ? (dlu * 13 + 4) / 8 : -((-dlu * 13 + 4) / 8); }

LRESULT DefProc(Wnd* w, UINT message, WPARAM wParam, LPARAM lParam);
void ShowInternal(Wnd* w, bool show, bool activate);
void ApplyLayerGeometry(Wnd* layer);
void GeometryChanged(Wnd* w, bool moved, bool sized);
void ApplyChildGeometry(Wnd* child);

Wnd* WindowOfWidget(GtkWidget* widget)
{
    for (GtkWidget* p = widget; p; p = gtk_widget_get_parent(p)) {
        Wnd* w = static_cast<Wnd*>(g_object_get_data(G_OBJECT(p), kWindowKey));
        if (w && Live().count(w))
            return w;
    }
    return nullptr;
}

bool IsLayered(Wnd* w) { return w && (w->exStyle & WS_EX_LAYERED); }

// The background a layer paints, from asking the layer itself as a dialog
// is asked before its background is erased; false when it paints none (no
// brush, or a brush of exactly its key colour).
bool LayerBackground(Wnd* layer, COLORREF* color)
{
    HWND h = ToHandle(layer);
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

// Visible part of a child in its parent's client coordinates.
RECT VisibleRect(Wnd* c)
{
    RECT r = c->rect;
    if (c->hasClip) {
        RECT v = {std::max(c->rect.left, c->rect.left + c->clip.left),
                  std::max(c->rect.top, c->rect.top + c->clip.top),
                  std::min(c->rect.right, c->rect.left + c->clip.right),
                  std::min(c->rect.bottom, c->rect.top + c->clip.bottom)};
        if (v.right < v.left)
            v.right = v.left;
        if (v.bottom < v.top)
            v.bottom = v.top;
        r = v;
    }
    return r;
}

// ---------------------------------------------------------------------------
// GTK signal handlers

gboolean OnTopDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    Wnd* w = static_cast<Wnd*>(data);
    if (!IsLayered(w))
        return FALSE;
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
    return FALSE;
}

gboolean OnLayerDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    Wnd* layer = static_cast<Wnd*>(data);
    COLORREF c = 0;
    if (LayerBackground(layer, &c)) {
        cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
        cairo_paint(cr);
    }
    return FALSE;
}

gboolean OnTopConfigure(GtkWidget*, GdkEventConfigure* e, gpointer data)
{
    Wnd* w = static_cast<Wnd*>(data);
    if (w->destroying || w->iconic)
        return FALSE;
    RECT n = {e->x, e->y, e->x + e->width, e->y + e->height};
    const bool moved = n.left != w->rect.left || n.top != w->rect.top;
    const bool sized = Width(n) != Width(w->rect) || Height(n) != Height(w->rect);
    if (!moved && !sized)
        return FALSE;
    // The user or the window manager moved or sized it: tell the window, so
    // that its layers are placed again.
    w->rect = n;
    GeometryChanged(w, moved, sized);
    return FALSE;
}

gboolean OnTopWindowState(GtkWidget*, GdkEventWindowState* e, gpointer data)
{
    Wnd* w = static_cast<Wnd*>(data);
    if (w->destroying)
        return FALSE;
    const bool iconic = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    const bool maximized = e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    const bool maxChanged = maximized != w->maximized;
    w->maximized = maximized;
    if (iconic == w->iconic && !maxChanged)
        return FALSE;
    const bool iconicChanged = iconic != w->iconic;
    w->iconic = iconic;
    HWND h = ToHandle(w);
    if (iconic) {
        Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
        if (IsWindow(h))
            Send(w, WM_SIZE, SIZE_MINIMIZED, 0);
    } else if (iconicChanged || maxChanged) {
        Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
        if (IsWindow(h))
            Send(w, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(Width(w->rect), Height(w->rect)));
    }
    return FALSE;
}

gboolean OnTopDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    Send(static_cast<Wnd*>(data), WM_CLOSE, 0, 0);
    return TRUE;   // the window goes only when the system destroys it
}

gboolean OnTopButtonPress(GtkWidget* widget, GdkEventButton* e, gpointer data)
{
    Wnd* top = static_cast<Wnd*>(data);
    if (e->type != GDK_BUTTON_PRESS || e->button != 1 || top->destroying)
        return FALSE;
    gint ox = 0, oy = 0;
    GdkWindow* gw = gtk_widget_get_window(widget);
    if (gw)
        gdk_window_get_origin(gw, &ox, &oy);
    const int x = int(e->x_root) - ox, y = int(e->y_root) - oy;
    // A press on a layer's see-through background belongs to the window
    // below, which is the picture.
    Wnd* target = top;
    POINT origin = {top->rect.left, top->rect.top};
    for (auto it = top->owned.rbegin(); it != top->owned.rend(); ++it) {
        Wnd* l = *it;
        if (l->kind != Kind::Layer || !l->visible)
            continue;
        RECT r = {l->rect.left - top->rect.left, l->rect.top - top->rect.top, 0, 0};
        r.right = r.left + Width(l->rect);
        r.bottom = r.top + Height(l->rect);
        COLORREF c;
        if (Contains(r, x, y) && LayerBackground(l, &c)) {
            target = l;
            origin = {l->rect.left, l->rect.top};
            break;
        }
    }
    // As on Windows, a click activates the window it lands on: the keyboard
    // leaves any control (the page) and goes to that window.
    gtk_window_set_focus(GTK_WINDOW(widget), nullptr);
    top->keyTarget = target;
    const int cx = x + top->rect.left - origin.x, cy = y + top->rect.top - origin.y;
    Send(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cx, cy));
    return TRUE;
}

UINT VirtualKey(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: return VK_RETURN;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_BackSpace: return 0x08;
    case GDK_KEY_space: return 0x20;
    case GDK_KEY_Left: return 0x25;
    case GDK_KEY_Up: return 0x26;
    case GDK_KEY_Right: return 0x27;
    case GDK_KEY_Down: return 0x28;
    case GDK_KEY_Delete: return 0x2E;
    default: break;
    }
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return 0x70 + (keyval - GDK_KEY_F1);
    guint32 c = gdk_keyval_to_unicode(keyval);
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return c;
    return 0;
}

// A key press is offered to the pre-translation of the focused window's
// wrappers, innermost first, up through parents and owners; what none of
// them takes goes on to GTK's own handling (the focused widget).
gboolean OnTopKeyPress(GtkWidget* widget, GdkEventKey* e, gpointer data)
{
    Wnd* top = static_cast<Wnd*>(data);
    if (top->destroying)
        return FALSE;
    const UINT vk = VirtualKey(e->keyval);
    if (!vk)
        return FALSE;
    Wnd* focus = WindowOfWidget(gtk_window_get_focus(GTK_WINDOW(widget)));
    if (!focus || focus == top) {
        // No control has the GTK focus: the key belongs to the panel shown
        // over the frame, or else to the frame itself.
        focus = top->keyTarget && Live().count(top->keyTarget) && top->keyTarget->visible
                    ? top->keyTarget
                    : top;
    }
    MSG msg = {};
    msg.hwnd = ToHandle(focus);
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    msg.lParam = LPARAM(1) | (LPARAM(e->hardware_keycode & 0xFF) << 16);
    msg.time = e->time;
    GetCursorPos(&msg.pt);
    for (Wnd* c = focus; c;) {
        HWND h = ToHandle(c);
        CWnd* wnd = CWnd::FromHandlePermanent(h);
        if (wnd && wnd->PreTranslateMessage(&msg))
            return TRUE;
        if (!IsWindow(h))
            return TRUE;
        c = c->kind == Kind::Child ? c->parent : c->owner;
    }
    return FALSE;
}

gboolean OnButtonDraw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    Wnd* w = static_cast<Wnd*>(data);
    Bitmap* b = Gdi<Bitmap>(w->image, GdiType::Bitmap);
    if (!b || !b->surface)
        return FALSE;
    // The bitmap alone, centred, without button chrome.
    const int x = (gtk_widget_get_allocated_width(widget) - b->width) / 2;
    const int y = (gtk_widget_get_allocated_height(widget) - b->height) / 2;
    cairo_set_source_surface(cr, b->surface, x, y);
    cairo_paint(cr);
    return TRUE;
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* e, gpointer data)
{
    Wnd* w = static_cast<Wnd*>(data);
    if (e->button == 1 && e->type == GDK_BUTTON_PRESS)
        w->pressed = true;
    return TRUE;
}

gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* e, gpointer data)
{
    Wnd* w = static_cast<Wnd*>(data);
    if (e->button != 1 || !w->pressed)
        return TRUE;
    w->pressed = false;
    const bool inside = e->x >= 0 && e->y >= 0 && e->x < gtk_widget_get_allocated_width(widget) &&
                        e->y < gtk_widget_get_allocated_height(widget);
    if (inside && w->parent && !w->destroying)
        Send(w->parent, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED),
             reinterpret_cast<LPARAM>(ToHandle(w)));
    return TRUE;
}

// ---------------------------------------------------------------------------
// Creation

Wnd* NewTopLevel(Wnd* owner, const std::string& title)
{
    Wnd* w = new (std::nothrow) Wnd;
    if (!w)
        return nullptr;
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* fixed = gtk_fixed_new();
    if (!win || !fixed) {
        delete w;
        return nullptr;
    }
    // An RGBA visual, set before the window is realized, so that a layered
    // picture's alpha reaches the compositor.
    GdkScreen* screen = gtk_widget_get_screen(win);
    GdkVisual* rgba = screen ? gdk_screen_get_rgba_visual(screen) : nullptr;
    if (rgba)
        gtk_widget_set_visual(win, rgba);
    gtk_window_set_title(GTK_WINDOW(win), title.c_str());
    gtk_widget_add_events(win, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_KEY_PRESS_MASK | GDK_STRUCTURE_MASK);
    gtk_container_add(GTK_CONTAINER(win), fixed);
    gtk_widget_show(fixed);
    Wnd* ownerTop = TopLevelOf(owner);
    if (ownerTop && ownerTop->gtkWindow)
        gtk_window_set_transient_for(GTK_WINDOW(win), GTK_WINDOW(ownerTop->gtkWindow));

    w->kind = Kind::TopLevel;
    w->gtkWindow = win;
    w->container = fixed;
    w->owner = owner;
    g_object_set_data(G_OBJECT(win), kWindowKey, w);
    g_signal_connect(win, "draw", G_CALLBACK(OnTopDraw), w);
    g_signal_connect(win, "configure-event", G_CALLBACK(OnTopConfigure), w);
    g_signal_connect(win, "window-state-event", G_CALLBACK(OnTopWindowState), w);
    g_signal_connect(win, "delete-event", G_CALLBACK(OnTopDelete), w);
    g_signal_connect(win, "button-press-event", G_CALLBACK(OnTopButtonPress), w);
    g_signal_connect(win, "key-press-event", G_CALLBACK(OnTopKeyPress), w);
    return w;
}

// A colour-keyed popup lives inside its owner's GtkWindow: two toplevels do
// not move together under every window manager, and a see-through second
// window paints black without a compositor.
Wnd* NewLayer(Wnd* owner)
{
    Wnd* top = TopLevelOf(owner);
    if (!top || !top->container)
        return nullptr;
    Wnd* w = new (std::nothrow) Wnd;
    if (!w)
        return nullptr;
    GtkWidget* fixed = gtk_fixed_new();
    if (!fixed) {
        delete w;
        return nullptr;
    }
    w->kind = Kind::Layer;
    w->container = fixed;
    w->owner = owner;
    g_object_set_data(G_OBJECT(fixed), kWindowKey, w);
    g_signal_connect(fixed, "draw", G_CALLBACK(OnLayerDraw), w);
    gtk_fixed_put(GTK_FIXED(top->container), fixed, 0, 0);
    gtk_widget_set_visible(fixed, FALSE);
    return w;
}

bool IsBrowserClass(const vres::ResId& cls)
{
    static const std::u16string kBrowser = u"{8856F961-340A-11D0-A96B-00C04FD705A2}";
    return !cls.isId && cls.Matches(vres::ResId::Name(kBrowser));
}

bool IsButtonClass(const vres::ResId& cls)
{
    return cls.isId ? cls.id == vres::kClassButton : cls.Matches(vres::ResId::Name(u"BUTTON"));
}

Wnd* NewChild(Wnd* parent, const vres::DialogItem& item)
{
    if (!parent || !parent->container)
        return nullptr;
    Wnd* w = new (std::nothrow) Wnd;
    if (!w)
        return nullptr;
    w->kind = Kind::Child;
    w->parent = parent;
    w->style = item.style & ~DWORD(WS_VISIBLE);
    w->exStyle = item.exStyle;
    w->id = int(item.id & 0xFFFF);
    w->visible = item.style & WS_VISIBLE;
    const int x = DluToPixelsX(item.x), y = DluToPixelsY(item.y);
    w->rect = {x, y, x + DluToPixelsX(item.cx), y + DluToPixelsY(item.cy)};

    if (IsBrowserClass(item.windowClass)) {
        w->control = ControlClass::Browser;
        if (!CreateBrowserControl(w)) {
            delete w;
            return nullptr;
        }
    } else {
        GtkWidget* area = gtk_drawing_area_new();
        if (!area) {
            delete w;
            return nullptr;
        }
        w->widget = area;
        w->content = area;
        if (IsButtonClass(item.windowClass)) {
            w->control = ControlClass::Button;
            gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
            g_signal_connect(area, "draw", G_CALLBACK(OnButtonDraw), w);
            g_signal_connect(area, "button-press-event", G_CALLBACK(OnButtonPress), w);
            g_signal_connect(area, "button-release-event", G_CALLBACK(OnButtonRelease), w);
        } else {
            // A control this launcher does not show: it still exists for
            // GetDlgItem and placement, and draws nothing.
            w->control = ControlClass::Other;
        }
    }
    g_object_set_data(G_OBJECT(w->widget), kWindowKey, w);
    if (w->content != w->widget)
        g_object_set_data(G_OBJECT(w->content), kWindowKey, w);
    gtk_fixed_put(GTK_FIXED(parent->container), w->widget, x, y);
    parent->children.push_back(w);
    Live().insert(w);
    ApplyChildGeometry(w);
    return w;
}

// ---------------------------------------------------------------------------
// Geometry

void ApplyChildGeometry(Wnd* c)
{
    if (!c->widget || !c->parent || !c->parent->container)
        return;
    const RECT v = VisibleRect(c);
    gtk_fixed_move(GTK_FIXED(c->parent->container), c->widget, v.left, v.top);
    gtk_widget_set_size_request(c->widget, std::max(Width(v), 1), std::max(Height(v), 1));
    if (c->content != c->widget) {
        gtk_layout_move(GTK_LAYOUT(c->widget), c->content, int(c->rect.left - v.left),
                        int(c->rect.top - v.top));
        gtk_widget_set_size_request(c->content, std::max(Width(c->rect), 1),
                                    std::max(Height(c->rect), 1));
        gtk_layout_set_size(GTK_LAYOUT(c->widget), guint(std::max(Width(c->rect), 1)),
                            guint(std::max(Height(c->rect), 1)));
    }
    gtk_widget_set_visible(c->widget, c->visible && Width(v) > 0 && Height(v) > 0);
}

// A layer sits in its top-level at its screen rectangle's offset; what
// lies outside the top-level is cut, so a layer never makes it grow.
// A top-level window took a new rectangle (w->rect): its layers follow, and
// the window hears of the move and the size change.
void GeometryChanged(Wnd* w, bool moved, bool sized)
{
    const RECT n = w->rect;
    for (Wnd* o : w->owned)
        if (o->kind == Kind::Layer)
            ApplyLayerGeometry(o);
    HWND h = ToHandle(w);
    if (moved)
        Send(w, WM_MOVE, 0, MAKELPARAM(n.left, n.top));
    if (sized && IsWindow(h))
        Send(w, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MAKELPARAM(Width(n), Height(n)));
}

void ApplyLayerGeometry(Wnd* layer)
{
    if (!layer)
        return;
    Wnd* top = TopLevelOf(layer);
    if (!top || !top->container || !layer->container)
        return;
    const int ox = int(layer->rect.left - top->rect.left);
    const int oy = int(layer->rect.top - top->rect.top);
    const int w = std::max(0, std::min(Width(layer->rect), Width(top->rect) - ox));
    const int h = std::max(0, std::min(Height(layer->rect), Height(top->rect) - oy));
    gtk_fixed_move(GTK_FIXED(top->container), layer->container, ox, oy);
    gtk_widget_set_size_request(layer->container, w, h);
}

void Raise(Wnd* w)
{
    if (w->kind == Kind::TopLevel) {
        GdkWindow* gw = w->gtkWindow ? gtk_widget_get_window(w->gtkWindow) : nullptr;
        if (gw && w->mapped)
            gdk_window_raise(gw);
    } else if (w->kind == Kind::Child && w->parent) {
        // Controls here do not overlap; the order matters to the lookup
        // under a point, which takes the last one first.
        auto& list = w->parent->children;
        auto it = std::find(list.begin(), list.end(), w);
        if (it != list.end()) {
            list.erase(it);
            list.push_back(w);
        }
    }
}

void ApplyTopLevelStyle(Wnd* w)
{
    GtkWindow* win = GTK_WINDOW(w->gtkWindow);
    const bool layered = IsLayered(w);
    gtk_window_set_decorated(win, !layered && (w->style & WS_CAPTION) == WS_CAPTION);
    // A layered window takes its size from its picture alone.
    gtk_window_set_resizable(win, !layered);
    gtk_widget_set_app_paintable(w->gtkWindow, layered);
}

// ---------------------------------------------------------------------------
// Destruction

void DestroyTree(Wnd* w, std::vector<Wnd*>& order)
{
    w->destroying = true;
    order.push_back(w);
    for (auto& t : w->timers)
        g_source_remove(t.second);
    w->timers.clear();
    if (w->loop && g_main_loop_is_running(w->loop))
        g_main_loop_quit(w->loop);
    Send(w, WM_DESTROY, 0, 0);
    std::vector<Wnd*> children = w->children;
    for (Wnd* c : children)
        if (Live().count(c) && !c->destroying)
            DestroyTree(c, order);
    std::vector<Wnd*> owned = w->owned;
    for (Wnd* o : owned)
        if (Live().count(o) && !o->destroying)
            DestroyTree(o, order);
}

void Unlink(std::vector<Wnd*>& list, Wnd* w)
{
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// The GtkWidget that holds a window's whole display.
GtkWidget* OuterWidget(Wnd* w)
{
    switch (w->kind) {
    case Kind::TopLevel: return w->gtkWindow;
    case Kind::Layer: return w->container;
    case Kind::Child: return w->widget;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal API

Wnd* vgtk::FromHandle(HWND hWnd)
{
    Wnd* w = reinterpret_cast<Wnd*>(hWnd);
    return w && Live().count(w) ? w : nullptr;
}

Wnd* vgtk::TopLevelOf(Wnd* w)
{
    for (int guard = 0; w && guard < 64; ++guard) {
        if (w->kind == Kind::TopLevel)
            return w;
        w = w->kind == Kind::Child ? w->parent : w->owner;
    }
    return nullptr;
}

POINT vgtk::ClientOrigin(Wnd* w)
{
    if (!w)
        return {0, 0};
    if (w->kind != Kind::Child)
        return {w->rect.left, w->rect.top};
    POINT p = ClientOrigin(w->parent);
    return {p.x + w->rect.left, p.y + w->rect.top};
}

LRESULT vgtk::Send(Wnd* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!w || !Live().count(w))
        return 0;
    CWnd* wnd = CWnd::FromHandlePermanent(ToHandle(w));
    if (wnd)
        return wnd->WindowProc(message, wParam, lParam);
    return DefProc(w, message, wParam, lParam);
}

void vgtk::UpdateShape(Wnd* top)
{
    if (!top || top->kind != Kind::TopLevel || !top->gtkWindow)
        return;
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
    cairo_region_t* shape = cairo_region_copy(top->pictureRegion);
    // The visible parts of its layers belong to it too.
    for (Wnd* l : top->owned) {
        if (l->kind != Kind::Layer || !l->visible)
            continue;
        const int ox = int(l->rect.left - top->rect.left), oy = int(l->rect.top - top->rect.top);
        COLORREF c;
        if (LayerBackground(l, &c)) {
            cairo_rectangle_int_t r = {ox, oy, Width(l->rect), Height(l->rect)};
            cairo_region_union_rectangle(shape, &r);
            continue;
        }
        for (Wnd* ch : l->children) {
            if (!ch->visible)
                continue;
            RECT v = VisibleRect(ch);
            cairo_rectangle_int_t r = {ox + int(v.left), oy + int(v.top), Width(v), Height(v)};
            if (r.width > 0 && r.height > 0)
                cairo_region_union_rectangle(shape, &r);
        }
    }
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

void vgtk::PlaceTopLevel(Wnd* w, int x, int y, int cx, int cy, bool move, bool size)
{
    RECT n = w->rect;
    if (move) {
        n.right = x + Width(w->rect);
        n.bottom = y + Height(w->rect);
        n.left = x;
        n.top = y;
    }
    if (size) {
        n.right = n.left + std::max(cx, 0);
        n.bottom = n.top + std::max(cy, 0);
    }
    const bool moved = n.left != w->rect.left || n.top != w->rect.top;
    const bool sized = Width(n) != Width(w->rect) || Height(n) != Height(w->rect);
    if (!moved && !sized)
        return;
    w->rect = n;
    if (w->gtkWindow) {
        if (moved)
            gtk_window_move(GTK_WINDOW(w->gtkWindow), int(n.left), int(n.top));
        if (sized) {
            const int nw = std::max(Width(n), 1), nh = std::max(Height(n), 1);
            // A window that cannot be resized takes the size its content
            // asks for.
            gtk_widget_set_size_request(w->container, IsLayered(w) ? nw : -1,
                                        IsLayered(w) ? nh : -1);
            gtk_window_resize(GTK_WINDOW(w->gtkWindow), nw, nh);
        }
    }
    GeometryChanged(w, moved, sized);
}

void vgtk::MapIfReady(Wnd* w)
{
    if (!w || w->kind != Kind::TopLevel || !w->gtkWindow || !w->visible || w->mapped)
        return;
    // A layered window shows nothing before its first picture.
    if (IsLayered(w) && !w->hasPicture)
        return;
    ApplyTopLevelStyle(w);
    gtk_window_move(GTK_WINDOW(w->gtkWindow), int(w->rect.left), int(w->rect.top));
    w->mapped = true;
    gtk_widget_show(w->gtkWindow);
    // Without a window manager focus follows the pointer; presenting asks a
    // window manager, where there is one, to give us the focus.
    if (!w->iconic)
        gtk_window_present(GTK_WINDOW(w->gtkWindow));
}

namespace {

void ShowInternal(Wnd* w, bool show, bool activate)
{
    switch (w->kind) {
    case Kind::TopLevel:
        if (show) {
            w->visible = true;
            if (!w->mapped) {
                MapIfReady(w);
            } else if (activate && !w->iconic &&
                       !gtk_window_is_active(GTK_WINDOW(w->gtkWindow))) {
                gtk_window_present(GTK_WINDOW(w->gtkWindow));
            }
        } else {
            w->visible = false;
            if (w->mapped) {
                w->mapped = false;
                gtk_widget_hide(w->gtkWindow);
            }
        }
        break;
    case Kind::Layer: {
        const bool was = w->visible;
        w->visible = show;
        if (w->container)
            gtk_widget_set_visible(w->container, show);
        Wnd* top = TopLevelOf(w);
        UpdateShape(top);
        if (!top)
            break;
        if (show && activate) {
            // The panel shown over its frame takes the keyboard, and the
            // frame's window is brought forward for it.
            top->keyTarget = w;
            if (top->mapped && !top->iconic &&
                (!was || !gtk_window_is_active(GTK_WINDOW(top->gtkWindow))))
                gtk_window_present(GTK_WINDOW(top->gtkWindow));
        } else if (!show && top->keyTarget == w) {
            top->keyTarget = nullptr;
        }
        break;
    }
    case Kind::Child:
        w->visible = show;
        ApplyChildGeometry(w);
        if (w->parent && w->parent->kind == Kind::Layer)
            UpdateShape(TopLevelOf(w));
        break;
    }
}

void BeginSystemMove(Wnd* w)
{
    Wnd* top = TopLevelOf(w);
    if (!top || !top->gtkWindow || !top->mapped)
        return;
    int button = 1;
    gint rx = 0, ry = 0;
    guint32 time = gtk_get_current_event_time();
    GdkEvent* ev = gtk_get_current_event();
    if (ev && ev->type == GDK_BUTTON_PRESS) {
        button = int(ev->button.button);
        rx = gint(ev->button.x_root);
        ry = gint(ev->button.y_root);
    } else {
        POINT pt = {0, 0};
        GetCursorPos(&pt);
        rx = pt.x;
        ry = pt.y;
    }
    if (ev)
        gdk_event_free(ev);
    // Hands the move to the window manager (or to GDK's own emulation when
    // there is none) and returns at once, unlike the Windows move loop; each
    // step of the move comes back as a configure event, which delivers
    // WM_MOVE, so the panel follows all the same.
    gtk_window_begin_move_drag(GTK_WINDOW(top->gtkWindow), button, rx, ry, time);
}

LRESULT DefProc(Wnd* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!w)
        return 0;
    switch (message) {
    case WM_CLOSE:
        if (w->isDialog)
            Send(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(ToHandle(w), IDCANCEL)));
        else
            DestroyWindow(ToHandle(w));
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MOVE: BeginSystemMove(w); break;
        case SC_MINIMIZE: ShowWindow(ToHandle(w), SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(ToHandle(w), SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(ToHandle(w), SW_RESTORE); break;
        case SC_CLOSE: Send(w, WM_CLOSE, 0, 0); break;
        default: break;
        }
        return 0;
    case BM_SETIMAGE:
        if (w->control == ControlClass::Button && wParam == IMAGE_BITMAP) {
            HBITMAP previous = w->image;
            w->image = reinterpret_cast<HBITMAP>(lParam);
            if (w->widget)
                gtk_widget_queue_draw(w->widget);
            return reinterpret_cast<LRESULT>(previous);
        }
        return 0;
    case BM_GETIMAGE:
        if (w->control == ControlClass::Button && wParam == IMAGE_BITMAP)
            return reinterpret_cast<LRESULT>(w->image);
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Dialogs

Wnd* CreateDialogWindow(CDialog* dlg, LPCWSTR templateName, Wnd* owner)
{
    DWORD size = 0;
    // RT_DIALOG is type 5.
    const uint8_t* bytes = static_cast<const uint8_t*>(
        FindResourceBytes(MAKEINTRESOURCEW(5), templateName, &size));
    vres::DialogTemplate t;
    if (!bytes || !vres::ParseDialogTemplate(bytes, size, t))
        return nullptr;

    POINT base = owner ? ClientOrigin(owner) : POINT{0, 0};
    const int x = int(base.x) + DluToPixelsX(t.x), y = int(base.y) + DluToPixelsY(t.y);
    const int cx = DluToPixelsX(t.cx), cy = DluToPixelsY(t.cy);
    // A layered popup with an owner is the colour-keyed panel kind: it
    // becomes a layer of its owner's window. Everything else is a window.
    const bool asLayer = owner && (t.exStyle & WS_EX_LAYERED) && (t.style & WS_POPUP) &&
                         TopLevelOf(owner);
    Wnd* w = asLayer ? NewLayer(owner) : NewTopLevel(owner, vres::ToUtf8(t.title));
    if (!w)
        return nullptr;
    w->isDialog = true;
    w->style = t.style & ~DWORD(WS_VISIBLE);
    w->exStyle = t.exStyle;
    w->rect = {x, y, x + cx, y + cy};
    if (w->kind == Kind::TopLevel) {
        gtk_window_move(GTK_WINDOW(w->gtkWindow), x, y);
        gtk_window_resize(GTK_WINDOW(w->gtkWindow), std::max(cx, 1), std::max(cy, 1));
    }
    Live().insert(w);
    if (owner)
        owner->owned.push_back(w);
    if (w->kind == Kind::Layer)
        ApplyLayerGeometry(w);

    HWND h = ToHandle(w);
    if (!dlg->Attach(h)) {
        DestroyWindow(h);
        return nullptr;
    }

    CREATESTRUCTW cs = {};
    cs.hInstance = AfxGetInstanceHandle();
    cs.hwndParent = owner ? ToHandle(owner) : nullptr;
    cs.cx = cx;
    cs.cy = cy;
    cs.x = x;
    cs.y = y;
    cs.style = LONG(t.style);
    cs.dwExStyle = t.exStyle;
    // The object sees its window being created before any control exists;
    // the frame creates its panel here.
    if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!IsWindow(h))
        return nullptr;
    Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(w->rect), Height(w->rect)));
    if (IsWindow(h))
        Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    if (!IsWindow(h))
        return nullptr;

    HWND focus = nullptr;
    for (const vres::DialogItem& item : t.items) {
        Wnd* c = NewChild(w, item);
        if (c && !focus && (c->style & WS_TABSTOP) && c->visible)
            focus = ToHandle(c);
    }
    Send(w, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), 0);
    if (!IsWindow(h))
        return nullptr;
    return w;
}

}  // namespace

// ---------------------------------------------------------------------------
// Class library: the platform half of windows and dialogs

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefProc(FromHandle(m_hWnd), message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    Wnd* w = FromHandle(m_hWnd);
    if (!w)
        return;
    RECT r = {0, 0, 0, 0};
    ::GetWindowRect(m_hWnd, &r);
    const int cw = Width(r), ch = Height(r);

    // The work area of the window's monitor.
    GdkRectangle wa = {0, 0, 0, 0};
    GdkDisplay* display = gdk_display_get_default();
    if (display) {
        GdkMonitor* monitor = nullptr;
        Wnd* top = TopLevelOf(w);
        GdkWindow* gw = top && top->gtkWindow ? gtk_widget_get_window(top->gtkWindow) : nullptr;
        if (gw)
            monitor = gdk_display_get_monitor_at_window(display, gw);
        if (!monitor)
            monitor = gdk_display_get_monitor_at_point(display, int(r.left) + cw / 2,
                                                       int(r.top) + ch / 2);
        if (!monitor)
            monitor = gdk_display_get_primary_monitor(display);
        if (monitor)
            gdk_monitor_get_workarea(monitor, &wa);
    }
    RECT area = {wa.x, wa.y, wa.x + wa.width, wa.y + wa.height};
    if (w->kind == Kind::Child && w->parent) {
        RECT pr = {0, 0, 0, 0};
        ::GetClientRect(ToHandle(w->parent), &pr);
        SetWindowPos(nullptr, (Width(pr) - cw) / 2, (Height(pr) - ch) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    RECT over = area;
    Wnd* alt = pAlternateOwner ? FromHandle(pAlternateOwner->m_hWnd) : nullptr;
    if (!alt && (w->style & WS_POPUP) && w->owner && ::IsWindowVisible(ToHandle(w->owner)) &&
        !::IsIconic(ToHandle(w->owner)))
        alt = w->owner;
    if (alt)
        ::GetWindowRect(ToHandle(alt), &over);
    int x = int(over.left) + (Width(over) - cw) / 2;
    int y = int(over.top) + (Height(over) - ch) / 2;
    if (Width(area) > 0 && Height(area) > 0) {
        x = std::max(int(area.left), std::min(x, int(area.right) - cw));
        y = std::max(int(area.top), std::min(y, int(area.bottom) - ch));
    }
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CDialog::DoModal()
{
    Wnd* owner = m_pParentWnd ? FromHandle(m_pParentWnd->m_hWnd) : nullptr;
    Wnd* w = CreateDialogWindow(this, m_lpszTemplateName, owner);
    if (!w) {
        DestroyWindow();
        return -1;
    }
    HWND h = m_hWnd;
    Wnd* ownerTop = TopLevelOf(owner);
    if (!w->ended) {
        if (w->kind == Kind::TopLevel && ownerTop)
            gtk_window_set_modal(GTK_WINDOW(w->gtkWindow), TRUE);
        ShowWindow(SW_SHOW);
        if (IsWindow(h) && !w->ended) {
            // The modal run: a nested main loop that EndDialog (or the
            // window's destruction) quits.
            GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
            w->loop = loop;
            g_main_loop_run(loop);
            if (IsWindow(h))
                w->loop = nullptr;
            g_main_loop_unref(loop);
        }
    }
    INT_PTR result = IsWindow(h) && w->ended ? w->result : -1;
    if (IsWindow(h))
        ShowWindow(SW_HIDE);
    DestroyWindow();
    return result;
}

BOOL CDialog::Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
{
    Wnd* owner = pParentWnd ? FromHandle(pParentWnd->m_hWnd) : nullptr;
    if (!CreateDialogWindow(this, lpszTemplateName, owner))
        return FALSE;
    if (GetStyle() & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    return TRUE;
}

void CDialog::EndDialog(int nResult)
{
    Wnd* w = FromHandle(m_hWnd);
    if (!w)
        return;
    w->ended = true;
    w->result = nResult;
    if (w->loop && g_main_loop_is_running(w->loop))
        g_main_loop_quit(w->loop);
    // As on Windows, the dialog disappears at once, modal or not.
    ShowWindow(SW_HIDE);
}

// Dialog keys: Escape cancels and Enter is OK for the dialog and its
// controls, except that a browser keeps Enter for its page.
BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (!pMsg || pMsg->message != WM_KEYDOWN)
        return FALSE;
    Wnd* self = FromHandle(m_hWnd);
    Wnd* target = FromHandle(pMsg->hwnd);
    if (!self || !target)
        return FALSE;
    bool ours = false;
    for (Wnd* c = target; c; c = c->kind == Kind::Child ? c->parent : nullptr)
        if (c == self)
            ours = true;
    if (!ours)
        return FALSE;
    UINT id = 0;
    if (pMsg->wParam == VK_ESCAPE)
        id = IDCANCEL;
    else if (pMsg->wParam == VK_RETURN && target->control != ControlClass::Browser)
        id = IDOK;
    if (!id)
        return FALSE;
    HWND h = m_hWnd;
    ::SendMessageW(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(h, int(id))));
    return TRUE;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (!pDX || !pDX->m_pDlgWnd || rControl.m_hWnd)
        return;
    HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
    if (h && !CWnd::FromHandlePermanent(h))
        rControl.Attach(h);
}

// ---------------------------------------------------------------------------
// Wnd calls

BOOL IsWindow(HWND hWnd) { return FromHandle(hWnd) != nullptr; }

BOOL DestroyWindow(HWND hWnd)
{
    Wnd* w = FromHandle(hWnd);
    if (!w || w->destroying)
        return FALSE;
    // Off the screen first, as on Windows.
    if (w->kind == Kind::TopLevel) {
        if (w->mapped && w->gtkWindow)
            gtk_widget_hide(w->gtkWindow);
        w->mapped = false;
    } else if (OuterWidget(w)) {
        gtk_widget_hide(OuterWidget(w));
    }
    std::vector<Wnd*> order;
    DestroyTree(w, order);
    for (Wnd* x : order) {
        CWnd* wnd = CWnd::FromHandlePermanent(ToHandle(x));
        if (wnd)
            wnd->OnNcDestroy();
    }
    std::unordered_set<Wnd*> gone(order.begin(), order.end());
    for (Wnd* x : order) {
        Live().erase(x);
        if (x->parent && !gone.count(x->parent))
            Unlink(x->parent->children, x);
        if (x->owner && !gone.count(x->owner))
            Unlink(x->owner->owned, x);
        Wnd* top = TopLevelOf(x);
        if (top && top != x && top->keyTarget == x)
            top->keyTarget = nullptr;
    }
    // The GTK side: no more signals to the dead objects, then each widget
    // whose container is not going away as well.
    auto containerOf = [](Wnd* x) -> Wnd* {
        return x->kind == Kind::Child ? x->parent
               : x->kind == Kind::Layer ? TopLevelOf(x->owner) : nullptr;
    };
    std::vector<GtkWidget*> outers;
    for (Wnd* x : order) {
        for (GtkWidget* wid : {x->gtkWindow, x->container, x->widget, x->content})
            if (wid)
                g_signal_handlers_disconnect_by_data(wid, x);
        bool inside = false;
        for (Wnd* p = containerOf(x); p && !inside; p = containerOf(p))
            inside = gone.count(p) > 0;
        if (!inside && OuterWidget(x))
            outers.push_back(OuterWidget(x));
    }
    for (GtkWidget* outer : outers)
        gtk_widget_destroy(outer);
    for (Wnd* x : order) {
        if (x->picture)
            cairo_surface_destroy(x->picture);
        if (x->pictureRegion)
            cairo_region_destroy(x->pictureRegion);
        if (x->shape)
            cairo_region_destroy(x->shape);
        x->picture = nullptr;
        x->pictureRegion = x->shape = nullptr;
        x->gtkWindow = x->container = x->widget = x->content = nullptr;
        Graveyard().push_back(x);
    }
    // What is left of it may have been a layer: the frame's shape changes.
    Wnd* top = nullptr;
    for (Wnd* x : order) {
        Wnd* c = containerOf(x);
        if (c && !gone.count(c))
            top = TopLevelOf(c);
    }
    if (top)
        UpdateShape(top);
    // Inside a main loop a handler further up may still hold one of them;
    // outside any (the end of the outermost modal run) nothing does.
    if (g_main_depth() == 0)
        FreeGraveyard(nullptr);
    else
        g_idle_add(FreeGraveyard, nullptr);
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    Wnd* w = FromHandle(hWnd);
    if (!w || !lpRect)
        return FALSE;
    if (w->kind == Kind::Child) {
        POINT o = ClientOrigin(w->parent);
        *lpRect = {o.x + w->rect.left, o.y + w->rect.top, o.x + w->rect.right, o.y + w->rect.bottom};
    } else {
        *lpRect = w->rect;
    }
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    Wnd* w = FromHandle(hWnd);
    if (!w || !lpRect)
        return FALSE;
    *lpRect = {0, 0, LONG(Width(w->rect)), LONG(Height(w->rect))};
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return FALSE;
    const bool move = !(uFlags & SWP_NOMOVE), size = !(uFlags & SWP_NOSIZE);
    if (w->kind == Kind::TopLevel) {
        PlaceTopLevel(w, X, Y, cx, cy, move, size);
    } else if (move || size) {
        RECT n = w->rect;
        if (move) {
            n = {X, Y, X + Width(w->rect), Y + Height(w->rect)};
        }
        if (size) {
            n.right = n.left + std::max(cx, 0);
            n.bottom = n.top + std::max(cy, 0);
        }
        const bool moved = n.left != w->rect.left || n.top != w->rect.top;
        const bool sized = Width(n) != Width(w->rect) || Height(n) != Height(w->rect);
        w->rect = n;
        if (w->kind == Kind::Layer) {
            ApplyLayerGeometry(w);
            if (w->visible)
                UpdateShape(TopLevelOf(w));
        } else {
            ApplyChildGeometry(w);
            if (w->parent && w->parent->kind == Kind::Layer && w->visible)
                UpdateShape(TopLevelOf(w));
        }
        if (moved)
            Send(w, WM_MOVE, 0, MAKELPARAM(n.left, n.top));
        if (sized && IsWindow(hWnd))
            Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(n), Height(n)));
    }
    if (!IsWindow(hWnd))
        return TRUE;
    if (!(uFlags & SWP_NOZORDER))
        Raise(w);
    if (uFlags & SWP_SHOWWINDOW)
        ShowInternal(w, true, !(uFlags & SWP_NOACTIVATE));
    else if (uFlags & SWP_HIDEWINDOW)
        ShowInternal(w, false, false);
    return TRUE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return FALSE;
    const BOOL was = w->visible;
    if (nCmdShow == SW_HIDE) {
        ShowInternal(w, false, false);
        return was;
    }
    const bool activate = nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE &&
                          nCmdShow != 7 /* SW_SHOWMINNOACTIVE */;
    if (w->kind != Kind::TopLevel) {
        ShowInternal(w, true, activate);
        return was;
    }
    GtkWindow* win = GTK_WINDOW(w->gtkWindow);
    switch (nCmdShow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case 7:    // SW_SHOWMINNOACTIVE
    case 11: { // SW_FORCEMINIMIZE
        w->visible = true;
        const bool wasIconic = w->iconic;
        w->iconic = true;
        MapIfReady(w);
        gtk_window_iconify(win);
        // The system hears of it now, as on Windows, not when the window
        // manager gets round to it: the frame places its panel from these,
        // and only then hides it. Without a window manager nothing is
        // iconified at all.
        if (!wasIconic) {
            Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
            if (IsWindow(hWnd))
                Send(w, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    }
    case SW_SHOWMAXIMIZED:
        ShowInternal(w, true, activate);
        gtk_window_maximize(win);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (w->maximized)
            gtk_window_unmaximize(win);
        if (w->iconic) {
            w->iconic = false;
            gtk_window_deiconify(win);
            ShowInternal(w, true, activate);
            if (IsWindow(hWnd))
                Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
            if (IsWindow(hWnd))
                Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(w->rect), Height(w->rect)));
        } else {
            ShowInternal(w, true, activate);
        }
        break;
    default:
        ShowInternal(w, true, activate);
        break;
    }
    return was;
}

BOOL IsWindowVisible(HWND hWnd)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return FALSE;
    if (w->kind == Kind::Child)
        return w->visible && IsWindowVisible(ToHandle(w->parent));
    if (w->kind == Kind::Layer) {
        // An owned popup is hidden while its owner is minimised.
        Wnd* top = TopLevelOf(w);
        return w->visible && !(top && top->iconic);
    }
    return w->visible;
}

BOOL IsIconic(HWND hWnd)
{
    Wnd* w = FromHandle(hWnd);
    return w && w->kind == Kind::TopLevel && w->iconic;
}

HWND GetParent(HWND hWnd)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return nullptr;
    if (w->kind == Kind::Child)
        return ToHandle(w->parent);
    return (w->style & WS_POPUP) && w->owner ? ToHandle(w->owner) : nullptr;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    Wnd* w = FromHandle(hDlg);
    if (!w)
        return nullptr;
    for (Wnd* c : w->children)
        if (c->id == nIDDlgItem)
            return ToHandle(c);
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    Wnd* w = FromHandle(hWnd);
    return w && w->kind == Kind::Child ? w->id : 0;
}

LONG GetWindowLongW(HWND hWnd, int nIndex)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return 0;
    switch (nIndex) {
    case GWL_STYLE: return LONG(w->style | (w->visible ? DWORD(WS_VISIBLE) : 0));
    case GWL_EXSTYLE: return LONG(w->exStyle);
    case GWL_ID: return LONG(w->id);
    default: return 0;
    }
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return 0;
    const LONG previous = GetWindowLongW(hWnd, nIndex);
    switch (nIndex) {
    case GWL_STYLE:
        // Showing and hiding go through ShowWindow, not the style bit.
        w->style = DWORD(dwNewLong) & ~DWORD(WS_VISIBLE);
        break;
    case GWL_EXSTYLE:
        w->exStyle = DWORD(dwNewLong);
        break;
    case GWL_ID:
        w->id = int(dwNewLong);
        break;
    default:
        return 0;
    }
    if (w->kind == Kind::TopLevel && w->mapped)
        ApplyTopLevelStyle(w);
    return previous;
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

int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return 0;
    vgtk::Region* r = Gdi<vgtk::Region>(hRgn, GdiType::Region);
    if (hRgn && !r)
        return 0;
    w->hasClip = r != nullptr;
    if (r)
        w->clip = r->rc;
    // The window owns the region from now on; we keep only its rectangle.
    if (hRgn)
        DeleteObject(hRgn);
    if (w->kind == Kind::Child) {
        ApplyChildGeometry(w);
        if (w->parent && w->parent->kind == Kind::Layer)
            UpdateShape(TopLevelOf(w));
    }
    return 1;
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    Wnd* w = FromHandle(hWnd);
    return w ? Send(w, Msg, wParam, lParam) : 0;
}

namespace {

struct Posted {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

gboolean DeliverPosted(gpointer data)
{
    Posted* p = static_cast<Posted*>(data);
    if (IsWindow(p->hwnd))
        SendMessageW(p->hwnd, p->message, p->wParam, p->lParam);
    return G_SOURCE_REMOVE;
}

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    TIMERPROC proc;
};

gboolean DeliverTimer(gpointer data)
{
    Timer* t = static_cast<Timer*>(data);
    Wnd* w = FromHandle(t->hwnd);
    if (!w || w->destroying)
        return G_SOURCE_CONTINUE;   // its window removes it
    if (t->proc)
        t->proc(t->hwnd, WM_TIMER, t->id, DWORD(g_get_monotonic_time() / 1000));
    else
        Send(w, WM_TIMER, t->id, 0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd && !IsWindow(hWnd))
        return FALSE;
    Posted* p = new (std::nothrow) Posted{hWnd, Msg, wParam, lParam};
    if (!p)
        return FALSE;
    g_idle_add_full(G_PRIORITY_DEFAULT, DeliverPosted, p,
                    [](gpointer d) { delete static_cast<Posted*>(d); });
    return TRUE;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    Wnd* w = FromHandle(hWnd);
    if (!w || w->destroying)
        return 0;
    KillTimer(hWnd, nIDEvent);
    Timer* t = new (std::nothrow) Timer{hWnd, nIDEvent, lpTimerFunc};
    if (!t)
        return 0;
    guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, std::max(uElapse, 10u), DeliverTimer, t,
                                      [](gpointer d) { delete static_cast<Timer*>(d); });
    w->timers[nIDEvent] = source;
    return nIDEvent ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return FALSE;
    auto it = w->timers.find(uIDEvent);
    if (it == w->timers.end())
        return FALSE;
    g_source_remove(it->second);
    w->timers.erase(it);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Pointer

namespace {

GdkDevice* Pointer()
{
    GdkDisplay* d = gdk_display_get_default();
    GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// The window of ours under a point of a top-level, in its coordinates:
// its layers' visible controls first, a layer that paints its background,
// the top-level's own controls, then the top-level itself where its shape
// has it.
Wnd* HitTest(Wnd* top, int x, int y)
{
    if (top->shape && !cairo_region_contains_point(top->shape, x, y))
        return nullptr;
    for (auto it = top->owned.rbegin(); it != top->owned.rend(); ++it) {
        Wnd* l = *it;
        if (l->kind != Kind::Layer || !l->visible)
            continue;
        const int lx = x - int(l->rect.left - top->rect.left);
        const int ly = y - int(l->rect.top - top->rect.top);
        if (!Contains({0, 0, Width(l->rect), Height(l->rect)}, lx, ly))
            continue;
        for (auto c = l->children.rbegin(); c != l->children.rend(); ++c)
            if ((*c)->visible && Contains(VisibleRect(*c), lx, ly))
                return *c;
        COLORREF colour;
        if (LayerBackground(l, &colour))
            return l;
    }
    for (auto c = top->children.rbegin(); c != top->children.rend(); ++c)
        if ((*c)->visible && Contains(VisibleRect(*c), x, y))
            return *c;
    return top;
}

}  // namespace

BOOL GetCursorPos(LPPOINT lpPoint)
{
    GdkDevice* p = Pointer();
    if (!lpPoint || !p)
        return FALSE;
    gint x = 0, y = 0;
    gdk_device_get_position(p, nullptr, &x, &y);
    lpPoint->x = x;
    lpPoint->y = y;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    GdkDevice* p = Pointer();
    GdkDisplay* d = gdk_display_get_default();
    if (!p || !d)
        return FALSE;
    gdk_device_warp(p, gdk_display_get_default_screen(d), x, y);
    return TRUE;
}

// The X server says which top-level window is on top at the point (window
// shapes included, so a transparent pixel of the frame is not the frame,
// and another client's window covering ours is not ours); inside one of
// ours we look up the control ourselves.
HWND WindowFromPoint(POINT Point)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    Display* dpy = GDK_DISPLAY_XDISPLAY(display);
    const ::Window root = DefaultRootWindow(dpy);
    std::vector<std::pair<::Window, Wnd*>> ours;
    for (Wnd* w : Live()) {
        if (w->kind != Kind::TopLevel || !w->mapped || !w->gtkWindow)
            continue;
        GdkWindow* gw = gtk_widget_get_window(w->gtkWindow);
        if (gw && GDK_IS_X11_WINDOW(gw))
            ours.push_back({gdk_x11_window_get_xid(gw), w});
    }
    if (ours.empty())
        return nullptr;
    Wnd* found = nullptr;
    int lx = 0, ly = 0;
    gdk_x11_display_error_trap_push(display);
    ::Window current = root;
    for (int depth = 0; depth < 32 && !found; ++depth) {
        ::Window child = 0;
        int tx = 0, ty = 0;
        if (!XTranslateCoordinates(dpy, root, current, int(Point.x), int(Point.y), &tx, &ty, &child) ||
            child == 0)
            break;
        for (auto& o : ours) {
            if (o.first == child) {
                found = o.second;
                ::Window dummy = 0;
                XTranslateCoordinates(dpy, root, child, int(Point.x), int(Point.y), &lx, &ly, &dummy);
            }
        }
        current = child;
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!found)
        return nullptr;
    return ToHandle(HitTest(found, lx, ly));
}
