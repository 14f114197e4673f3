// Top-level windows: a GtkWindow each, holding a GtkFixed for its controls
// and layers. A decorated one (the game window: caption, system menu,
// minimize and maximize boxes) lives inside the window manager's frame, so
// its outer rectangle (GetWindowRect, SetWindowPos) and its client area
// (WM_SIZE, WM_MOVE, GetClientRect) differ; a layered one (the launcher
// frame) is undecorated and shows the picture of gtk_layered.cpp. Here too:
// showing, minimize and maximize as the window manager reports them, what
// the window manager may do by the styles, the program's icon, the keyboard
// path, centring.
#include "window/gtk_internal.h"

#include <algorithm>

using namespace vgtk;

// The client area's container: a GtkFixed that asks for no size of its
// own, so that the controls in it never set the window's minimum size (the
// window manager could not restore a maximized window to a size smaller
// than its browser had then). A size request still sets a layered window's
// size.
typedef struct { GtkFixed parent; } VornakClientArea;
typedef struct { GtkFixedClass parent; } VornakClientAreaClass;
G_DEFINE_TYPE(VornakClientArea, vornak_client_area, GTK_TYPE_FIXED)

static void vornak_client_area_no_size(GtkWidget*, gint* minimum, gint* natural)
{
    *minimum = *natural = 0;
}

static void vornak_client_area_class_init(VornakClientAreaClass* klass)
{
    GTK_WIDGET_CLASS(klass)->get_preferred_width = vornak_client_area_no_size;
    GTK_WIDGET_CLASS(klass)->get_preferred_height = vornak_client_area_no_size;
}

static void vornak_client_area_init(VornakClientArea*) {}

namespace {

// How long the window manager has to answer the program's move or resize.
const int kPendingMs = 500;

bool IsDecorated(const Wnd* w)
{
    return !IsLayered(w) && (w->style & WS_CAPTION) == WS_CAPTION;
}

GdkWindow* GdkOf(Wnd* w)
{
    return w->gtkWindow ? gtk_widget_get_window(w->gtkWindow) : nullptr;
}

// What the window manager lets the user do, from the styles. openbox offers
// maximize only to a window it may resize, so a window without a sizing
// border may be resized while it is (or is about to be) maximized, and not
// once it is restored.
int Functions(const Wnd* w)
{
    int f = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
    if (w->style & WS_MINIMIZEBOX)
        f |= GDK_FUNC_MINIMIZE;
    if (w->style & WS_THICKFRAME) {
        f |= GDK_FUNC_RESIZE;
        if (w->style & WS_MAXIMIZEBOX)
            f |= GDK_FUNC_MAXIMIZE;
    }
    if (w->maximized || w->maximizing)
        f |= GDK_FUNC_RESIZE | GDK_FUNC_MAXIMIZE;
    // openbox also refuses the program's own resizing without it.
    if (w->pending && w->pendingSize)
        f |= GDK_FUNC_RESIZE;
    return f;
}

void ApplyFunctions(Wnd* w)
{
    GdkWindow* gw = GdkOf(w);
    if (!gw || !IsDecorated(w))
        return;
    const int f = Functions(w);
    if (f == w->functions)
        return;
    w->functions = f;
    gdk_window_set_functions(gw, GdkWMFunction(f));
}

// The frame around a shown decorated window, as widths.
RECT FrameWidths(Wnd* w, int x, int y, int cx, int cy)
{
    RECT f = {0, 0, 0, 0};
    GdkWindow* gw = GdkOf(w);
    if (!gw || !IsDecorated(w))
        return f;
    GdkRectangle outer = {x, y, cx, cy};
    gdk_window_get_frame_extents(gw, &outer);
    f = {x - outer.x, y - outer.y, outer.x + outer.width - (x + cx),
         outer.y + outer.height - (y + cy)};
    // Not a frame around the window (no window manager, or a stale answer).
    if (f.left < 0 || f.top < 0 || f.right < 0 || f.bottom < 0 || f.left > 200 || f.top > 200 ||
        f.right > 200 || f.bottom > 200)
        f = {0, 0, 0, 0};
    return f;
}

// A top-level's client area took a new place or size (w->rect): its layers
// follow, and it hears of the move and of the size and state.
void Changed(Wnd* w, bool moved)
{
    Hold keep(w);
    for (Wnd* o : w->owned)
        if (o->kind == Kind::Layer)
            ApplyLayerGeometry(o);
    if (moved)
        Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    if (!w->destroying)
        ReportSize(w);
}

// Reads from the X server where the window manager has put the window
// (client area and frame) and tells the window of a change. The server's
// answer is current even when its configure event is still on its way, as
// after a maximize whose state came first.
void SyncFromServer(Wnd* w)
{
    GdkWindow* gw = GdkOf(w);
    // Before the window manager shows it, the window is where we put it.
    if (!gw || !w->mapped || w->iconic || w->destroying || !IsOnScreen(w))
        return;
    int x = 0, y = 0, cx = 0, cy = 0;
    gdk_window_get_origin(gw, &x, &y);
    gdk_window_get_geometry(gw, nullptr, nullptr, &cx, &cy);
    const RECT n = {x, y, x + cx, y + cy};
    // While the program's own move or resize is on its way, the server
    // shows earlier states of the window: they are not news. The window
    // manager has answered when the window is there, or after a while (it
    // may have placed it otherwise).
    if (w->pending) {
        const bool arrived = n.left == w->pendingRect.left && n.top == w->pendingRect.top &&
                             n.right == w->pendingRect.right && n.bottom == w->pendingRect.bottom;
        if (!arrived && g_get_monotonic_time() - w->pendingSince < kPendingMs * 1000)
            return;
        w->pending = false;
        ApplyFunctions(w);
        // The sizing handle drawn meanwhile goes again: the frame is the
        // one from before.
        if (w->pendingSize)
            w->frame = w->pendingFrame;
        else
            w->frame = FrameWidths(w, x, y, cx, cy);
    } else {
        w->frame = FrameWidths(w, x, y, cx, cy);
    }
    const bool moved = n.left != w->rect.left || n.top != w->rect.top;
    const bool sized = Width(n) != Width(w->rect) || Height(n) != Height(w->rect);
    w->rect = n;
    if (moved || sized)
        Changed(w, moved);
    else
        ReportSize(w);   // a new state at the same size
}

gboolean PendingExpired(gpointer data)
{
    if (Wnd* w = FromHandle(static_cast<HWND>(data)))
        SyncFromServer(w);
    return G_SOURCE_REMOVE;
}

// Moves and sizes the client area to n and tells the window at once, as
// Windows does; the window manager's answer follows.
void SetClientRect(Wnd* w, const RECT& n)
{
    const bool moved = n.left != w->rect.left || n.top != w->rect.top;
    const bool sized = Width(n) != Width(w->rect) || Height(n) != Height(w->rect);
    if (!moved && !sized)
        return;
    w->rect = n;
    if (w->gtkWindow && IsOnScreen(w)) {
        w->pending = true;
        w->pendingSize = sized;
        w->pendingFrame = w->frame;
        w->pendingRect = n;
        w->pendingSince = g_get_monotonic_time();
        ApplyFunctions(w);
        g_timeout_add(kPendingMs + 50, PendingExpired, w->handle);
    }
    if (w->gtkWindow) {
        GtkWindow* win = GTK_WINDOW(w->gtkWindow);
        // The frame's top-left corner goes where it is asked to.
        if (moved)
            gtk_window_move(win, int(n.left - w->frame.left), int(n.top - w->frame.top));
        if (sized) {
            const int cx = std::max(Width(n), 1), cy = std::max(Height(n), 1);
            // A layered window cannot be resized: it takes the size its
            // content asks for.
            gtk_widget_set_size_request(w->container, IsLayered(w) ? cx : -1,
                                        IsLayered(w) ? cy : -1);
            gtk_window_resize(win, cx, cy);
        }
    }
    Changed(w, moved);
}

void Show(Wnd* w, bool activate)
{
    w->visible = true;
    if (!w->mapped)
        MapIfReady(w);
    else if (activate && !w->iconic && !gtk_window_is_active(GTK_WINDOW(w->gtkWindow)))
        gtk_window_present(GTK_WINDOW(w->gtkWindow));
}

void Hide(Wnd* w)
{
    w->visible = false;
    if (w->mapped) {
        w->mapped = false;
        gtk_widget_hide(w->gtkWindow);
    }
}

// ---------------------------------------------------------------------------
// GTK signal handlers

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    PaintPicture(static_cast<Wnd*>(data), cr);
    return FALSE;
}

// The window manager placed, sized or showed the window.
gboolean OnConfigure(GtkWidget*, GdkEvent*, gpointer data)
{
    SyncFromServer(static_cast<Wnd*>(data));
    return FALSE;
}

// The frame around the window changed (openbox draws a sizing handle only
// while it may resize the window): the outer rectangle follows.
gboolean OnProperty(GtkWidget*, GdkEventProperty* e, gpointer data)
{
    if (e->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))
        SyncFromServer(static_cast<Wnd*>(data));
    return FALSE;
}

// How long a window manager has to minimize a window before the request
// counts as refused.
const guint kMinimizeAnswerMs = 1500;

// A window manager may ignore a request to minimize (some Wayland
// compositors' X11 support does; without one nobody answers it). A window
// still on the screen is then restored as the user would restore it, so
// that whatever its minimizing hid (the launcher's panel) shows again.
gboolean CheckMinimized(gpointer handle)
{
    Wnd* w = FromHandle(static_cast<HWND>(handle));
    if (!w)
        return G_SOURCE_REMOVE;
    w->minimizeCheck = 0;
    GdkWindow* gw = !w->destroying && w->iconic && w->visible && w->mapped ? GdkOf(w) : nullptr;
    if (gw && !(gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED))
        ShowTopLevel(w, SW_RESTORE);
    return G_SOURCE_REMOVE;
}

// Only the last minimize is checked, and only until the window is told or
// seen to do anything else: an earlier check must not undo a later
// minimize (minimize, restore, minimize again within the time).
void DropMinimizeCheck(Wnd* w)
{
    if (w->minimizeCheck)
        g_source_remove(w->minimizeCheck);
    w->minimizeCheck = 0;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* e, gpointer data)
{
    Wnd* w = static_cast<Wnd*>(data);
    if (w->destroying)
        return FALSE;
    Hold keep(w);
    // The window manager minimized, restored, maximized or filled the screen
    // with it: whatever a minimize asked, it has its answer.
    if (e->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED |
                           GDK_WINDOW_STATE_FULLSCREEN))
        DropMinimizeCheck(w);
    const bool iconic = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    const bool maximized = e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    if (maximized)
        w->maximizing = false;
    if (maximized != w->maximized) {
        w->stateChangedSince = g_get_monotonic_time();
        g_timeout_add(kPendingMs + 50, PendingExpired, w->handle);
    }
    w->maximized = maximized;
    ApplyFunctions(w);
    if (iconic != w->iconic) {
        w->iconic = iconic;
        // As on Windows: minimized is 0 x 0, whatever the window manager does.
        Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
        if (iconic && !w->destroying)
            ReportSize(w);
    }
    SyncFromServer(w);
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    // The title bar's close button, the window menu's Close and Alt+F4.
    Send(static_cast<Wnd*>(data), WM_CLOSE, 0, 0);
    return TRUE;   // the window goes only when the system destroys it
}

gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* e, gpointer data)
{
    Wnd* top = static_cast<Wnd*>(data);
    if (e->type != GDK_BUTTON_PRESS || e->button != 1 || top->destroying)
        return FALSE;
    Hold keep(top);
    gint ox = 0, oy = 0;
    GdkWindow* gw = gtk_widget_get_window(widget);
    if (gw)
        gdk_window_get_origin(gw, &ox, &oy);
    const int x = int(e->x_root) - ox, y = int(e->y_root) - oy;
    // A press on a layer's see-through background belongs to the window
    // below, which is the picture.
    Wnd* layer = LayerAt(top, x, y);
    if (top->destroying)
        return TRUE;
    HWND target = layer ? layer->handle : top->handle;
    const POINT origin = layer ? POINT{layer->rect.left, layer->rect.top}
                               : POINT{top->rect.left, top->rect.top};
    // As on Windows, a click activates the window it lands on: the keyboard
    // leaves any control (the page) and goes to that window.
    gtk_window_set_focus(GTK_WINDOW(widget), nullptr);
    top->keyTarget = target;
    const int cx = x + int(top->rect.left - origin.x), cy = y + int(top->rect.top - origin.y);
    Send(FromHandle(target), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cx, cy));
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
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Down: return VK_DOWN;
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
// them takes goes on to GTK's own handling (the focused widget, such as a
// page). So Escape and Enter are a dialog's keys only if its
// PreTranslateMessage takes them.
gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* e, gpointer data)
{
    Wnd* top = static_cast<Wnd*>(data);
    if (top->destroying)
        return FALSE;
    const UINT vk = VirtualKey(e->keyval);
    if (!vk)
        return FALSE;
    // A Tab a page's view gives back has moved the keyboard already: it goes
    // back to that view alone, wherever the keyboard is now.
    if (vk == VK_TAB && TakeBackGivenTab(top, e))
        return TRUE;
    Wnd* focus = WindowOfWidget(gtk_window_get_focus(GTK_WINDOW(widget)));
    if (!focus || focus == top) {
        // No control has the GTK focus: the key belongs to the panel shown
        // over the frame, or else to the frame itself.
        Wnd* k = FromHandle(top->keyTarget);
        focus = k && k->visible ? k : top;
    }
    MSG msg = {};
    msg.hwnd = focus->handle;
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    msg.lParam = LPARAM(1) | (LPARAM(e->hardware_keycode & 0xFF) << 16);
    msg.time = e->time;
    GetCursorPos(&msg.pt);
    for (HWND h = focus->handle; h;) {
        CWnd* wnd = CWnd::FromHandlePermanent(h);
        if (wnd && wnd->PreTranslateMessage(&msg))
            return TRUE;
        Wnd* c = FromHandle(h);
        if (!c)
            return TRUE;   // gone meanwhile: the key is spent
        h = ToHandle(c->kind == Kind::Child ? c->parent : c->owner);
    }
    // A page's view gets the Tab next; the page may give it back (see
    // TakeBackGivenTab).
    if (vk == VK_TAB && focus->control == ControlClass::Browser)
        NoteTabGiven(top, focus, e);
    // A window that is no control does nothing with Tab of its own (the
    // frame, once clicked): GTK would move the keyboard to a control.
    return vk == VK_TAB && focus->kind != Kind::Child;
}

// The program's icon for every window, as its taskbar button and title bar
// show it (Windows takes it from the executable).
void SetProgramIcon()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    GdkPixbuf* icon = LoadIconPixbuf(MAKEINTRESOURCEW(128));   // IDR_MAINFRAME
    if (icon) {
        gtk_window_set_default_icon(icon);
        g_object_unref(icon);
    }
}

// The work area of the monitor that shows w (or would show it).
RECT WorkArea(Wnd* w)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return {0, 0, 0, 0};
    GdkMonitor* monitor = nullptr;
    Wnd* top = TopLevelOf(w);
    GdkWindow* gw = top && top->mapped ? GdkOf(top) : nullptr;
    if (gw)
        monitor = gdk_display_get_monitor_at_window(display, gw);
    if (!monitor && w) {
        RECT r = {0, 0, 0, 0};
        GetWindowRect(w->handle, &r);
        monitor = gdk_display_get_monitor_at_point(display, int(r.left + r.right) / 2,
                                                   int(r.top + r.bottom) / 2);
    }
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        return {0, 0, 0, 0};
    GdkRectangle wa = {0, 0, 0, 0};
    gdk_monitor_get_workarea(monitor, &wa);
    return {wa.x, wa.y, wa.x + wa.width, wa.y + wa.height};
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal API

Wnd* vgtk::NewTopLevel(Wnd* owner, const std::string& title)
{
    Wnd* w = NewWnd(Kind::TopLevel);
    if (!w)
        return nullptr;
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* fixed = GTK_WIDGET(g_object_new(vornak_client_area_get_type(), nullptr));
    if (!win || !fixed) {
        if (fixed) {
            g_object_ref_sink(fixed);
            g_object_unref(fixed);
        }
        if (win)
            gtk_widget_destroy(win);
        DiscardWnd(w);
        return nullptr;
    }
    SetProgramIcon();
    WatchServerEvents();
    // An RGBA visual, set before the window is realized, so that a layered
    // picture's alpha reaches the compositor (a window becomes layered only
    // after it is made).
    GdkScreen* screen = gtk_widget_get_screen(win);
    GdkVisual* rgba = screen ? gdk_screen_get_rgba_visual(screen) : nullptr;
    if (rgba)
        gtk_widget_set_visual(win, rgba);
    gtk_window_set_title(GTK_WINDOW(win), title.c_str());
    gtk_widget_add_events(win, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_KEY_PRESS_MASK | GDK_STRUCTURE_MASK |
                                   GDK_PROPERTY_CHANGE_MASK);
    gtk_container_add(GTK_CONTAINER(win), fixed);
    gtk_widget_show(fixed);
    // The owner's window, also when hidden: the window manager keeps the
    // window with it and gives it no taskbar button of its own.
    Wnd* ownerTop = TopLevelOf(owner);
    if (ownerTop && ownerTop->gtkWindow)
        gtk_window_set_transient_for(GTK_WINDOW(win), GTK_WINDOW(ownerTop->gtkWindow));

    w->gtkWindow = win;
    w->container = fixed;
    w->owner = owner;
    if (owner)
        owner->owned.push_back(w);
    TagWidget(win, w);
    g_signal_connect(win, "draw", G_CALLBACK(OnDraw), w);
    g_signal_connect(win, "configure-event", G_CALLBACK(OnConfigure), w);
    g_signal_connect(win, "map-event", G_CALLBACK(OnConfigure), w);
    g_signal_connect(win, "window-state-event", G_CALLBACK(OnWindowState), w);
    g_signal_connect(win, "property-notify-event", G_CALLBACK(OnProperty), w);
    g_signal_connect(win, "delete-event", G_CALLBACK(OnDelete), w);
    g_signal_connect(win, "button-press-event", G_CALLBACK(OnButtonPress), w);
    g_signal_connect(win, "key-press-event", G_CALLBACK(OnKeyPress), w);
    g_signal_connect(win, "focus", G_CALLBACK(OnTabOutOfControl), nullptr);
    return w;
}

void vgtk::ApplyTopLevelStyle(Wnd* w)
{
    if (!w->gtkWindow)
        return;
    GtkWindow* win = GTK_WINDOW(w->gtkWindow);
    const bool layered = IsLayered(w);
    const bool decorated = IsDecorated(w);
    if (bool(gtk_window_get_decorated(win)) != decorated)
        gtk_window_set_decorated(win, decorated);
    // A layered window takes its size from its picture alone; the user
    // sizes other windows as the window manager functions allow.
    if (bool(gtk_window_get_resizable(win)) == layered)
        gtk_window_set_resizable(win, !layered);
    gtk_widget_set_app_paintable(w->gtkWindow, layered);
    // An owned window has no taskbar button unless it asks for one.
    const bool skip = w->owner && !(w->exStyle & WS_EX_APPWINDOW);
    gtk_window_set_skip_taskbar_hint(win, skip);
    gtk_window_set_skip_pager_hint(win, skip);
    ApplyFunctions(w);
}

RECT vgtk::OuterRect(Wnd* w)
{
    const RECT& r = w->rect;
    const RECT& f = w->frame;
    return {r.left - f.left, r.top - f.top, r.right + f.right, r.bottom + f.bottom};
}

void vgtk::PlaceTopLevel(Wnd* w, int x, int y, int cx, int cy, bool move, bool size)
{
    const RECT outer = MovedRect(OuterRect(w), x, y, cx, cy, move, size);
    const RECT& f = w->frame;
    const LONG left = outer.left + f.left, top = outer.top + f.top;
    SetClientRect(w, {left, top, std::max(left, outer.right - f.right),
                      std::max(top, outer.bottom - f.bottom)});
}

void vgtk::ShowTopLevel(Wnd* w, int nCmdShow)
{
    if (!w->gtkWindow)
        return;
    Hold keep(w);
    DropMinimizeCheck(w);
    GtkWindow* win = GTK_WINDOW(w->gtkWindow);
    const bool activate = nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE &&
                          nCmdShow != 7 /* SW_SHOWMINNOACTIVE */;
    switch (nCmdShow) {
    case SW_HIDE:
        Hide(w);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case 7:    // SW_SHOWMINNOACTIVE
    case 11: { // SW_FORCEMINIMIZE
        w->visible = true;
        const bool wasIconic = w->iconic;
        w->iconic = true;
        gtk_window_iconify(win);   // before the first show: shown minimized
        MapIfReady(w);
        // The system hears of it now, as on Windows, not when the window
        // manager gets round to it: the frame places its panel from these,
        // and only then hides it. Without a window manager nothing is
        // iconified at all.
        if (!wasIconic) {
            Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
            if (!w->destroying)
                ReportSize(w);
        }
        // A handler told of it above may have minimized the window again,
        // with a check of its own: one check is enough.
        DropMinimizeCheck(w);
        if (w->mapped && !w->destroying && w->iconic)
            w->minimizeCheck = g_timeout_add(kMinimizeAnswerMs, CheckMinimized, w->handle);
        break;
    }
    case SW_SHOWMAXIMIZED:
        // Maximized before the first show, so that the rectangle it had
        // stays its restore rectangle; the window manager's answer brings
        // WM_SIZE with the new client size.
        w->maximizing = true;
        ApplyFunctions(w);
        gtk_window_maximize(win);
        Show(w, activate);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (w->maximized || w->maximizing) {
            w->maximizing = false;
            gtk_window_unmaximize(win);
        }
        if (w->iconic) {
            w->iconic = false;
            gtk_window_deiconify(win);
            Show(w, activate);
            if (!w->destroying)
                Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
            if (!w->destroying)
                ReportSize(w);
        } else {
            Show(w, activate);
        }
        break;
    default:
        Show(w, activate);
        break;
    }
}

void vgtk::RaiseTopLevel(Wnd* w)
{
    GdkWindow* gw = GdkOf(w);
    if (gw && w->mapped)
        gdk_window_raise(gw);
}

void vgtk::MapIfReady(Wnd* w)
{
    if (!w || w->kind != Kind::TopLevel || !w->gtkWindow || !w->visible || w->mapped)
        return;
    // A layered window shows nothing before its first picture.
    if (IsLayered(w) && !w->hasPicture)
        return;
    GtkWindow* win = GTK_WINDOW(w->gtkWindow);
    gtk_widget_realize(w->gtkWindow);
    ApplyTopLevelStyle(w);
    const RECT outer = OuterRect(w);
    gtk_window_move(win, int(outer.left), int(outer.top));
    w->mapped = true;
    gtk_widget_show(w->gtkWindow);
    // Without a window manager focus follows the pointer; presenting asks a
    // window manager, where there is one, to give us the focus.
    if (!w->iconic)
        gtk_window_present(win);
}

void vgtk::ReportSize(Wnd* w)
{
    const UINT type = w->iconic ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    const int cx = w->iconic ? 0 : Width(w->rect), cy = w->iconic ? 0 : Height(w->rect);
    if (w->sizeSent && type == w->sentSizeType && cx == w->sentCx && cy == w->sentCy)
        return;
    // A maximize or restore with the size from before is the window
    // manager's state arriving ahead of its resize: it waits for the new
    // size, or a while (the window may have had that size already).
    if (w->sizeSent && w->stateChangedSince && type != SIZE_MINIMIZED &&
        w->sentSizeType != SIZE_MINIMIZED && cx == w->sentCx && cy == w->sentCy &&
        g_get_monotonic_time() - w->stateChangedSince < kPendingMs * 1000)
        return;
    w->stateChangedSince = 0;
    w->sizeSent = true;
    w->sentSizeType = type;
    w->sentCx = cx;
    w->sentCy = cy;
    Send(w, WM_SIZE, type, MAKELPARAM(cx, cy));
}

void vgtk::BeginSystemMove(Wnd* w)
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

// ---------------------------------------------------------------------------
// Class library

// Over the owner (or the window given) when that is shown, else over the
// work area of the monitor; kept inside the work area. A control is centred
// in its dialog.
void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    Wnd* w = FromHandle(m_hWnd);
    if (!w)
        return;
    RECT r = {0, 0, 0, 0};
    ::GetWindowRect(m_hWnd, &r);
    if (w->kind == Kind::Child) {
        RECT client = {0, 0, 0, 0};
        ::GetClientRect(ToHandle(w->parent), &client);
        const POINT p = AfxCenterPosition(Width(r), Height(r), client, client);
        ::SetWindowPos(m_hWnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    Wnd* center = pAlternateOwner ? FromHandle(pAlternateOwner->m_hWnd) : w->owner;
    if (center && (!::IsWindowVisible(center->handle) || ::IsIconic(ToHandle(TopLevelOf(center)))))
        center = nullptr;
    const RECT area = WorkArea(center ? center : w);
    RECT over = area;
    if (center)
        ::GetWindowRect(center->handle, &over);
    const POINT p = AfxCenterPosition(Width(r), Height(r), over, area);
    ::SetWindowPos(m_hWnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
