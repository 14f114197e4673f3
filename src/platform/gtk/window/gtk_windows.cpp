// The window object behind each HWND, from its handle to its destruction.
// What every kind of window shares beyond that: messages (gtk_messages.cpp),
// geometry and showing (gtk_placement.cpp), relations and styles
// (gtk_styles.cpp), the pointer (gtk_pointer.cpp). The kinds themselves:
// gtk_toplevel.cpp, gtk_layered.cpp, gtk_controls.cpp; dialogs:
// gtk_dialog.cpp.
#include "window/gtk_internal.h"

#include <algorithm>
#include <new>
#include <unordered_map>

// After our own headers: Xlib defines macros (Status, Bool, None) that
// would clash with the declarations above.
#include <gdk/gdkx.h>

using namespace vgtk;

namespace {

const char kWindowKey[] = "vornak-window";

std::unordered_map<HWND, Wnd*>& Table()
{
    static std::unordered_map<HWND, Wnd*> table;
    return table;
}

// Handles count up from here and are never given twice.
const uintptr_t kFirstHandle = 0x10000;
uintptr_t g_handlesGiven = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Window objects and handles

Hold::~Hold() { Release(m_w); }

Wnd* vgtk::NewWnd(Kind kind)
{
    Wnd* w = new (std::nothrow) Wnd;
    if (!w)
        return nullptr;
    w->kind = kind;
    w->handle = reinterpret_cast<HWND>(kFirstHandle + 4 * ++g_handlesGiven);
    Table()[w->handle] = w;
    return w;
}

void vgtk::DiscardWnd(Wnd* w)
{
    if (!w)
        return;
    Table().erase(w->handle);
    Release(w);
}

void vgtk::Release(Wnd* w)
{
    if (w && --w->refs == 0)
        delete w;
}

Wnd* vgtk::FromHandle(HWND hWnd)
{
    auto it = Table().find(hWnd);
    return it == Table().end() ? nullptr : it->second;
}

std::vector<Wnd*> vgtk::TopLevels()
{
    std::vector<Wnd*> list;
    for (auto& entry : Table())
        if (entry.second->kind == Kind::TopLevel)
            list.push_back(entry.second);
    return list;
}

bool vgtk::IsOnScreen(Wnd* w)
{
    GdkWindow* gw = w && w->gtkWindow ? gtk_widget_get_window(w->gtkWindow) : nullptr;
    GdkDisplay* display = gw ? gdk_window_get_display(gw) : nullptr;
    if (!display || !GDK_IS_X11_WINDOW(gw))
        return false;
    XWindowAttributes a = {};
    gdk_x11_display_error_trap_push(display);
    const bool ok = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), gdk_x11_window_get_xid(gw), &a);
    gdk_x11_display_error_trap_pop_ignored(display);
    return ok && a.map_state == IsViewable;
}

void vgtk::TagWidget(GtkWidget* widget, Wnd* w)
{
    // The handle, not the object: a widget can outlive its window's object.
    g_object_set_data(G_OBJECT(widget), kWindowKey, w->handle);
}

Wnd* vgtk::WindowOfWidget(GtkWidget* widget)
{
    for (GtkWidget* p = widget; p; p = gtk_widget_get_parent(p)) {
        HWND h = static_cast<HWND>(g_object_get_data(G_OBJECT(p), kWindowKey));
        if (h)
            return FromHandle(h);
    }
    return nullptr;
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

bool vgtk::IsLayered(const Wnd* w) { return w && (w->exStyle & WS_EX_LAYERED); }

int vgtk::Width(const RECT& r) { return int(r.right - r.left); }
int vgtk::Height(const RECT& r) { return int(r.bottom - r.top); }

RECT vgtk::MovedRect(RECT r, int x, int y, int cx, int cy, bool move, bool size)
{
    if (move)
        r = {x, y, x + Width(r), y + Height(r)};
    if (size) {
        r.right = r.left + std::max(cx, 0);
        r.bottom = r.top + std::max(cy, 0);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Destruction, in the order of Windows: the window leaves the screen; the
// windows it owns are destroyed, each completely; WM_DESTROY goes to it and
// then to its controls; WM_NCDESTROY to the controls and then to it, each
// handle dying with its message.

namespace {

void CollectTree(Wnd* w, std::vector<Wnd*>& order)
{
    order.push_back(w);
    for (Wnd* c : w->children)
        CollectTree(c, order);
}

void Unlink(std::vector<Wnd*>& list, Wnd* w)
{
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

}  // namespace

GtkWidget* vgtk::OuterWidget(Wnd* w)
{
    switch (w->kind) {
    case Kind::TopLevel: return w->gtkWindow;
    case Kind::Layer: return w->container;
    case Kind::Child: return w->widget;
    }
    return nullptr;
}

BOOL IsWindow(HWND hWnd) { return FromHandle(hWnd) != nullptr; }

BOOL DestroyWindow(HWND hWnd)
{
    Wnd* w = FromHandle(hWnd);
    if (!w || w->destroying)
        return FALSE;
    Hold keep(w);
    w->destroying = true;
    // What is left of a layer's top-level, or of a layer's control's, shows
    // a new shape afterwards.
    Wnd* shaped = w->kind == Kind::Layer ? TopLevelOf(w->owner)
                  : w->kind == Kind::Child && w->parent && w->parent->kind == Kind::Layer
                      ? TopLevelOf(w->parent)
                      : nullptr;
    const HWND hShaped = ToHandle(shaped);

    if (w->kind == Kind::TopLevel) {
        if (w->mapped && w->gtkWindow)
            gtk_widget_hide(w->gtkWindow);
        w->mapped = false;
    } else if (OuterWidget(w)) {
        gtk_widget_hide(OuterWidget(w));
    }
    w->visible = false;

    std::vector<HWND> owned;
    for (Wnd* o : w->owned)
        owned.push_back(o->handle);
    for (HWND o : owned)
        DestroyWindow(o);

    // Every object below is held until the end. A control whose own
    // destruction is already under way (its handler destroys its dialog)
    // gets no second WM_DESTROY.
    std::vector<Wnd*> order;
    CollectTree(w, order);
    std::vector<bool> fresh;
    for (Wnd* x : order) {
        ++x->refs;
        fresh.push_back(x == w || !x->destroying);
        x->destroying = true;
        for (auto& t : x->timers)
            g_source_remove(t.second);
        x->timers.clear();
    }
    for (size_t i = 0; i < order.size(); ++i)
        if (fresh[i])
            Send(order[i], WM_DESTROY, 0, 0);
    // Hosted controls let go of their events and sites before any wrapper
    // is detached.
    for (Wnd* x : order)
        if (x->hosted)
            x->hosted->destroy(x);
    std::vector<Wnd*> died;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Wnd* x = *it;
        if (CWnd* wnd = CWnd::FromHandlePermanent(x->handle))
            wnd->OnNcDestroy();
        if (Table().erase(x->handle))
            died.push_back(x);
    }

    if (w->parent)
        Unlink(w->parent->children, w);
    if (w->owner)
        Unlink(w->owner->owned, w);
    // A window it owns that is still there (its own destruction is under
    // way further up) loses its owner; a layer also loses its widgets,
    // which live inside this window's.
    for (Wnd* o : w->owned) {
        o->owner = nullptr;
        if (o->kind == Kind::Layer && o->container) {
            g_signal_handlers_disconnect_by_data(o->container, o);
            o->container = nullptr;
        }
    }
    // The GTK side: no more signals to these objects, then the widgets (the
    // outer one holds all the others).
    for (Wnd* x : order)
        for (GtkWidget* wid : {x->gtkWindow, x->container, x->widget, x->content})
            if (wid)
                g_signal_handlers_disconnect_by_data(wid, x);
    if (GtkWidget* outer = OuterWidget(w))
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
        x->parent = x->owner = nullptr;
        x->children.clear();
        x->owned.clear();
    }
    for (Wnd* x : died)
        Release(x);   // its window
    for (Wnd* x : order)
        Release(x);   // the hold above
    if (Wnd* top = FromHandle(hShaped))
        UpdateShape(top);
    return TRUE;
}
