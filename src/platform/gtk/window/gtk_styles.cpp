// What every kind of window shares: relations, text, styles and enabling.
#include "window/gtk_internal.h"

#include <string>

using namespace vgtk;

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
