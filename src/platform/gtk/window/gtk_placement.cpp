// What every kind of window shares: geometry and showing, the Win32 calls
// that dispatch to each kind.
#include "window/gtk_internal.h"

#include <algorithm>

using namespace vgtk;

// ---------------------------------------------------------------------------
// Geometry and showing: each kind does its own

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    Wnd* w = FromHandle(hWnd);
    if (!w || !lpRect)
        return FALSE;
    // The stored rectangles differ by kind: a layer's is already in screen coordinates, a child's
    // is relative to its parent's client area. With the parent's client origin at (100, 50), a
    // child at {10, 20, 60, 40} yields {110, 70, 160, 90}.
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

// The activate flag counts only when showing, and a child ignores it.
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
    // Placing a window sends it move and size messages whose handlers may destroy it, so it is
    // held for the checks that follow.
    Hold keep(w);
    const bool move = !(uFlags & SWP_NOMOVE), size = !(uFlags & SWP_NOSIZE);
    if (move || size) {
        switch (w->kind) {
        case Kind::TopLevel: PlaceTopLevel(w, X, Y, cx, cy, move, size); break;
        case Kind::Layer: PlaceLayer(w, X, Y, cx, cy, move, size); break;
        case Kind::Child: PlaceChild(w, X, Y, cx, cy, move, size); break;
        }
    }
    // The placement has been carried out, so a window destroyed by its handlers still reports
    // success.
    if (w->destroying)
        return TRUE;
    if (!(uFlags & SWP_NOZORDER)) {
        if (w->kind == Kind::TopLevel)
            RaiseTopLevel(w);
        else if (w->kind == Kind::Child)
            RaiseChild(w);
    }
    // Showing comes after placing, so the window appears at its new position. If both flags are
    // given, showing wins.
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
    // The result is the earlier visibility, so it is read before the call that changes it.
    const BOOL was = w->visible;
    if (w->kind == Kind::TopLevel) {
        ShowTopLevel(w, nCmdShow);
    } else {
        // Layers and children know only shown or hidden, plus activation for layers: SW_SHOWNA
        // becomes show without activate.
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
    // A child counts as visible only if the whole chain above it is: one marked visible in a
    // hidden parent gives FALSE. The recursion ends at a layer or top-level, so controls in a
    // layer follow the minimised rule below too.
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
    // Only a top-level can be minimised; layers and children give FALSE even while theirs is.
    return w && w->kind == Kind::TopLevel && w->iconic;
}
