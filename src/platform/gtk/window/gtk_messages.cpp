// What every kind of window shares: messages, their delivery and default
// processing, posted messages and timers.
#include "window/gtk_internal.h"

#include <algorithm>
#include <new>

using namespace vgtk;

// ---------------------------------------------------------------------------
// Messages

LRESULT vgtk::Send(Wnd* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The handle must still lead back to this very Wnd, otherwise the message is dropped with
    // result 0. The check reads w itself, so a caller that sends twice has to hold w in between.
    if (!w || FromHandle(w->handle) != w)
        return 0;
    // An attached CWnd sees the message first and can pass it on through DefWindowProc, which ends
    // in DefProc; a window without one goes there directly.
    CWnd* wnd = CWnd::FromHandlePermanent(w->handle);
    if (wnd)
        return wnd->WindowProc(message, wParam, lParam);
    return DefProc(w, message, wParam, lParam);
}

void vgtk::SendMoveSize(Wnd* w, bool moved, bool sized)
{
    // The WM_MOVE handler may destroy the window, and the hold keeps w readable for the check
    // before WM_SIZE. Both messages report the rectangle copied here, even if the first handler
    // changes it again.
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
        // The low four bits of the command are not part of it and are masked off: 0xF012, a move
        // started from the caption, becomes 0xF010, which is SC_MOVE.
        switch (wParam & 0xFFF0) {
        case SC_MOVE: BeginSystemMove(w); break;
        case SC_MINIMIZE: ShowWindow(w->handle, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(w->handle, SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(w->handle, SW_RESTORE); break;
        // Sent rather than destroyed directly, so that the window's own WM_CLOSE handling runs
        // first.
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
    // The window may have gone between posting and delivery; its message is then dropped.
    if (IsWindow(p->hwnd))
        SendMessageW(p->hwnd, p->message, p->wParam, p->lParam);
    // Each source delivers once, and its removal runs the notifier that frees p.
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
    // The clock counts microseconds and the callback expects milliseconds: 5,000,000 becomes 5000.
    // The DWORD wraps after about 49.7 days, so only differences are meaningful.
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
    // Default priority instead of the lower idle one, so posted messages do not wait behind
    // redraws. TRUE means queued, not handled.
    g_idle_add_full(G_PRIORITY_DEFAULT, DeliverPosted, p,
                    [](gpointer d) { delete static_cast<Posted*>(d); });
    return TRUE;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    Wnd* w = FromHandle(hWnd);
    if (!w || w->destroying)
        return 0;
    // Setting an id again replaces its timer. Otherwise the map would forget the old source, which
    // would go on ticking with nothing able to stop it.
    KillTimer(hWnd, nIDEvent);
    Timer* t = new (std::nothrow) Timer{hWnd, nIDEvent, lpTimerFunc};
    if (!t)
        return 0;
    // Intervals below 10 ms are raised to it, so 0 does not spin the main loop. The source owns t
    // and frees it on removal.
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
    // Removing the source also frees its Timer; the map entry goes afterwards because it holds the
    // source id.
    g_source_remove(it->second);
    w->timers.erase(it);
    return TRUE;
}
