// The window object behind each HWND and what every kind of window shares:
// handles, message delivery and default processing, destruction, styles and
// enabling, the Win32 calls that dispatch to each kind, timers and posted
// messages, and the pointer with the window under it. The kinds themselves:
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
// Messages

LRESULT vgtk::Send(Wnd* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!w || FromHandle(w->handle) != w)
        return 0;
    CWnd* wnd = CWnd::FromHandlePermanent(w->handle);
    if (wnd)
        return wnd->WindowProc(message, wParam, lParam);
    return DefProc(w, message, wParam, lParam);
}

void vgtk::SendMoveSize(Wnd* w, bool moved, bool sized)
{
    Hold keep(w);
    const RECT r = w->rect;
    if (moved)
        Send(w, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    if (sized && !w->destroying)
        Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(r), Height(r)));
}

LRESULT vgtk::DefProc(Wnd* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!w)
        return 0;
    switch (message) {
    case WM_CLOSE:
        // A dialog's close is its Cancel command; other windows go.
        if (w->isDialog)
            Send(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(w->handle, IDCANCEL)));
        else
            DestroyWindow(w->handle);
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MOVE: BeginSystemMove(w); break;
        case SC_MINIMIZE: ShowWindow(w->handle, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(w->handle, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(w->handle, SW_RESTORE); break;
        case SC_CLOSE: Send(w, WM_CLOSE, 0, 0); break;
        default: break;
        }
        return 0;
    default:
        return w->kind == Kind::Child ? ControlDefProc(w, message, wParam, lParam) : 0;
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefProc(FromHandle(m_hWnd), message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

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

// ---------------------------------------------------------------------------
// Geometry and showing: each kind does its own

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    Wnd* w = FromHandle(hWnd);
    if (!w || !lpRect)
        return FALSE;
    switch (w->kind) {
    case Kind::TopLevel: *lpRect = OuterRect(w); break;
    case Kind::Layer: *lpRect = w->rect; break;
    case Kind::Child: {
        const POINT o = ClientOrigin(w->parent);
        *lpRect = {o.x + w->rect.left, o.y + w->rect.top, o.x + w->rect.right,
                   o.y + w->rect.bottom};
        break;
    }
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

namespace {

void ShowInternal(Wnd* w, bool show, bool activate)
{
    switch (w->kind) {
    case Kind::TopLevel:
        ShowTopLevel(w, !show ? SW_HIDE : activate ? SW_SHOW : SW_SHOWNA);
        break;
    case Kind::Layer: ShowLayer(w, show, activate); break;
    case Kind::Child: ShowChild(w, show); break;
    }
}

}  // namespace

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return FALSE;
    Hold keep(w);
    const bool move = !(uFlags & SWP_NOMOVE), size = !(uFlags & SWP_NOSIZE);
    if (move || size) {
        switch (w->kind) {
        case Kind::TopLevel: PlaceTopLevel(w, X, Y, cx, cy, move, size); break;
        case Kind::Layer: PlaceLayer(w, X, Y, cx, cy, move, size); break;
        case Kind::Child: PlaceChild(w, X, Y, cx, cy, move, size); break;
        }
    }
    if (w->destroying)
        return TRUE;
    if (!(uFlags & SWP_NOZORDER)) {
        if (w->kind == Kind::TopLevel)
            RaiseTopLevel(w);
        else if (w->kind == Kind::Child)
            RaiseChild(w);
    }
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
    if (w->kind == Kind::TopLevel) {
        ShowTopLevel(w, nCmdShow);
    } else {
        const bool activate = nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE &&
                              nCmdShow != 7 /* SW_SHOWMINNOACTIVE */;
        ShowInternal(w, nCmdShow != SW_HIDE, activate);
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

// ---------------------------------------------------------------------------
// Relations and styles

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

// A top-level's text is its title, which assistive technology reads as its
// name; any other window's text is that name alone (a picture button does
// not draw it).
BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return FALSE;
    const std::string text = AfxWideToUtf8(lpString ? lpString : L"");
    if (w->kind == Kind::TopLevel) {
        if (w->gtkWindow)
            gtk_window_set_title(GTK_WINDOW(w->gtkWindow), text.c_str());
        return TRUE;
    }
    GtkWidget* widget = w->content ? w->content : OuterWidget(w);
    AtkObject* a = widget ? gtk_widget_get_accessible(widget) : nullptr;
    if (a)
        atk_object_set_name(a, text.c_str());
    return TRUE;
}

namespace {

// A disabled window takes no input: its widgets are insensitive.
void ApplyEnabled(Wnd* w)
{
    GtkWidget* outer = OuterWidget(w);
    const bool enabled = !(w->style & WS_DISABLED);
    if (outer && gtk_widget_get_sensitive(outer) != enabled)
        gtk_widget_set_sensitive(outer, enabled);
}

}  // namespace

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
        ApplyEnabled(w);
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
    if (w->kind == Kind::TopLevel && w->gtkWindow)
        ApplyTopLevelStyle(w);
    return previous;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return FALSE;
    const BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
    if (bEnable)
        w->style &= ~DWORD(WS_DISABLED);
    else
        w->style |= WS_DISABLED;
    ApplyEnabled(w);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    Wnd* w = FromHandle(hWnd);
    return w && !(w->style & WS_DISABLED);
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
    std::vector<std::pair<::Window, HWND>> ours;
    for (Wnd* w : TopLevels()) {
        if (!w->mapped || !w->gtkWindow)
            continue;
        GdkWindow* gw = gtk_widget_get_window(w->gtkWindow);
        if (gw && GDK_IS_X11_WINDOW(gw))
            ours.push_back({gdk_x11_window_get_xid(gw), w->handle});
    }
    if (ours.empty())
        return nullptr;
    HWND found = nullptr;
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
    Wnd* top = FromHandle(found);
    return top ? ToHandle(HitTest(top, lx, ly)) : nullptr;
}
