// What every kind of window shares: the pointer and the window under it.
#include "window/gtk_internal.h"

#include <utility>
#include <vector>

// After our own headers: Xlib defines macros (Status, Bool, None) that
// would clash with the declarations above.
#include <gdk/gdkx.h>

using namespace vgtk;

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
