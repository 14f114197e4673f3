// Dialogs from the embedded templates: creation (a layered popup with an
// owner becomes a layer of its owner's window, every other dialog a
// top-level), the modal run as on Windows, EndDialog, the dialog keys and
// the binding of controls to wrappers.
#include "window/gtk_internal.h"

#include <algorithm>

using namespace vgtk;

namespace {

// Dialog units to pixels. Templates name "MS Shell Dlg" at 8 points; on
// Windows at 96 dots per inch that font gives base units of 6 x 13 pixels,
// and we use those for every template so that dialogs keep their Windows
// size (a horizontal unit is a quarter, a vertical one an eighth of them).
int DluToPixelsX(int dlu) { return dlu >= 0 ? (dlu * 6 + 2) / 4 : -((-dlu * 6 + 2) / 4); }
int DluToPixelsY(int dlu) { return dlu >= 0 ? (dlu * 13 + 4) / 8 : -((-dlu * 13 + 4) / 8); }

// The control after `from` that has the style `need` (before it with
// `back`), round the dialog's controls in their order, or the first (the
// last) when `from` is none of them: with WS_TABSTOP as GetNextDlgTabItem
// finds it (Tab), with 0 as GetNextDlgGroupItem does (arrows; no template
// of ours marks a group, so a dialog's controls are one group).
Wnd* NextControl(Wnd* dlg, Wnd* from, bool back, DWORD need)
{
    std::vector<Wnd*> stops;
    for (Wnd* c : dlg->children)
        if ((c->style & need) == need && !(c->style & WS_DISABLED) && c->visible)
            stops.push_back(c);
    if (stops.empty())
        return nullptr;
    const auto it = std::find(stops.begin(), stops.end(), from);
    if (it == stops.end())
        return back ? stops.back() : stops.front();
    const size_t n = stops.size(), i = size_t(it - stops.begin());
    return stops[(i + (back ? n - 1 : 1)) % n];
}

// The keyboard to `next`, as WM_NEXTDLGCTL moves it: a push button it
// reaches becomes the default one, which Enter presses.
void MoveFocus(Wnd* dlg, Wnd* next)
{
    if (next->control == ControlClass::Button) {
        for (Wnd* c : dlg->children)
            if (c->control == ControlClass::Button)
                c->style &= ~DWORD(BS_DEFPUSHBUTTON);
        next->style |= BS_DEFPUSHBUTTON;
    }
    FocusControl(next);
}

Wnd* CreateDialogWindow(CDialog* dlg, LPCWSTR templateName, Wnd* owner)
{
    DWORD size = 0;
    // RT_DIALOG is type 5.
    const uint8_t* bytes = static_cast<const uint8_t*>(
        FindResourceBytes(MAKEINTRESOURCEW(5), templateName, &size));
    vres::DialogTemplate t;
    if (!bytes || !vres::ParseDialogTemplate(bytes, size, t))
        return nullptr;
    return CreateDialogFromTemplate(dlg, t, owner);
}

}  // namespace

Wnd* vgtk::CreateDialogFromTemplate(CDialog* dlg, const vres::DialogTemplate& t, Wnd* owner)
{
    const POINT base = owner ? ClientOrigin(owner) : POINT{0, 0};
    const int x = int(base.x) + DluToPixelsX(t.x), y = int(base.y) + DluToPixelsY(t.y);
    const int cx = DluToPixelsX(t.cx), cy = DluToPixelsY(t.cy);
    // A layered popup with an owner is the colour-keyed panel kind: it
    // becomes a layer of its owner's window. Everything else is a window.
    const bool asLayer = owner && (t.exStyle & WS_EX_LAYERED) && (t.style & WS_POPUP) &&
                         TopLevelOf(owner);
    Wnd* w = asLayer ? NewLayer(owner) : NewTopLevel(owner, vres::ToUtf8(t.title));
    if (!w)
        return nullptr;
    const HWND h = w->handle;
    w->isDialog = true;
    w->style = t.style & ~DWORD(WS_VISIBLE);
    w->exStyle = t.exStyle;
    // Until a window has been shown its frame is unknown: the template's
    // size is its client area and its outer rectangle alike.
    w->rect = {x, y, x + cx, y + cy};
    if (w->kind == Kind::TopLevel) {
        ApplyTopLevelStyle(w);
        gtk_window_move(GTK_WINDOW(w->gtkWindow), x, y);
        gtk_window_resize(GTK_WINDOW(w->gtkWindow), std::max(cx, 1), std::max(cy, 1));
    } else {
        ApplyLayerGeometry(w);
    }

    if (!dlg->Attach(h)) {
        DestroyWindow(h);
        return nullptr;
    }
    CREATESTRUCTW cs = {};
    cs.hInstance = AfxGetInstanceHandle();
    cs.hwndParent = ToHandle(owner);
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
    if (w->kind == Kind::TopLevel)
        ReportSize(w);
    else
        Send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
    if (IsWindow(h))
        Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    if (!IsWindow(h))
        return nullptr;

    // Every control of the template, or no dialog: as on Windows, a control
    // that cannot be made (a browser without its engine) fails the dialog.
    HWND focus = nullptr;
    for (const vres::DialogItem& item : t.items) {
        const int ix = DluToPixelsX(item.x), iy = DluToPixelsY(item.y);
        const RECT r = {ix, iy, ix + DluToPixelsX(item.cx), iy + DluToPixelsY(item.cy)};
        Wnd* c = NewChild(w, item.windowClass, item.style, item.exStyle,
                          int(item.id & 0xFFFF), r);
        if (!c) {
            DestroyWindow(h);
            return nullptr;
        }
        if (!focus && (c->style & WS_TABSTOP) && c->visible)
            focus = c->handle;
    }
    const LRESULT setFocus = Send(w, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), 0);
    if (!IsWindow(h))
        return nullptr;
    // The first control that takes Tab gets the keyboard, as the dialog
    // manager does when WM_INITDIALOG answers TRUE: in the game window the
    // page takes Enter, Escape and Tab; in the panel the close button has
    // it, though it is not the default button that Enter presses.
    if (setFocus && FromHandle(focus))
        FocusControl(FromHandle(focus));
    if ((t.style & WS_VISIBLE) && !w->visible)
        ShowWindow(h, SW_SHOWNORMAL);
    return IsWindow(h) ? w : nullptr;
}

// ---------------------------------------------------------------------------
// Class library

// As on Windows: the owner (the parent, or else the main window) takes no
// input while the dialog runs and gets it back after, also when hidden;
// EndDialog's result is kept in the run's state, so it survives the
// window's destruction; the run ends with DestroyWindow, also when the
// window could not be made.
INT_PTR CDialog::DoModal()
{
    CWnd* pOwner = AfxGetModalOwner(this);
    Wnd* owner = pOwner ? FromHandle(pOwner->m_hWnd) : nullptr;
    const HWND hOwnerTop = ToHandle(TopLevelOf(owner));
    const bool disabled = hOwnerTop && ::IsWindowEnabled(hOwnerTop);
    if (disabled)
        ::EnableWindow(hOwnerTop, FALSE);

    AFX_MODALSTATE state;
    AfxPushModalState(&state, this);
    Wnd* w = CreateDialogWindow(this, m_lpszTemplateName, owner);
    const HWND h = ToHandle(w);
    if (!h) {
        state.nResult = -1;
        state.bEnded = true;
    } else if (!state.bEnded) {
        if (!::IsWindowVisible(h))
            ::ShowWindow(h, SW_SHOWNORMAL);
        // The modal run: a nested main loop, one dispatch at a time, until
        // EndDialog or the window's destruction.
        while (!state.bEnded && ::IsWindow(h))
            g_main_context_iteration(nullptr, TRUE);
    }
    AfxPopModalState(&state);

    // The owner first, so that it can take the activation.
    if (disabled)
        ::EnableWindow(hOwnerTop, TRUE);
    if (::IsWindow(h))
        ::ShowWindow(h, SW_HIDE);
    DestroyWindow();
    return state.nResult;
}

BOOL CDialog::Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    m_pParentWnd = pParentWnd;
    Wnd* owner = pParentWnd ? FromHandle(pParentWnd->m_hWnd) : nullptr;
    return CreateDialogWindow(this, lpszTemplateName, owner) != nullptr;
}

void CDialog::EndDialog(int nResult)
{
    if (AFX_MODALSTATE* state = AfxFindModalState(this)) {
        state->nResult = nResult;
        state->bEnded = true;
        return;
    }
    // A modeless dialog just disappears; its owner decides when it goes.
    if (m_hWnd)
        ShowWindow(SW_HIDE);
}

// Dialog keys, as the dialog manager has them: Tab and Shift+Tab move the
// keyboard round the controls that take it, the arrows round the dialog's
// group; Enter clicks the focused button if it is the default one and is OK
// anywhere else; Escape cancels. A browser keeps Tab, the arrows and Enter
// for its page. A dialog that does not call this has no dialog keys.
BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (!pMsg || pMsg->message != WM_KEYDOWN)
        return FALSE;
    Wnd* self = FromHandle(m_hWnd);
    Wnd* target = FromHandle(pMsg->hwnd);
    if (!self || !target)
        return FALSE;
    bool ours = false;
    for (Wnd* c = target; c && !ours; c = c->kind == Kind::Child ? c->parent : nullptr)
        ours = c == self;
    if (!ours)
        return FALSE;
    const WPARAM vk = pMsg->wParam;
    const bool arrow = vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN;
    if ((vk == VK_TAB || arrow) && target->control != ControlClass::Browser) {
        bool back = vk == VK_LEFT || vk == VK_UP;
        if (vk == VK_TAB) {
            GdkModifierType state = GdkModifierType(0);
            gtk_get_current_event_state(&state);
            back = state & GDK_SHIFT_MASK;
        }
        if (Wnd* next = NextControl(self, target, back, arrow ? 0 : WS_TABSTOP))
            MoveFocus(self, next);
        return TRUE;
    }
    if (vk == VK_RETURN && target->control == ControlClass::Button &&
        (target->style & BS_DEFPUSHBUTTON)) {
        ClickButton(target);
        return TRUE;
    }
    UINT id = 0;
    if (vk == VK_ESCAPE)
        id = IDCANCEL;
    else if (vk == VK_RETURN && target->control != ControlClass::Browser)
        id = IDOK;
    if (!id)
        return FALSE;
    HWND h = m_hWnd;
    ::SendMessageW(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(h, int(id))));
    return TRUE;
}

// The page hands the keyboard back at its end (Tab) and its start
// (Shift+Tab) by asking its top-level to move it on, which GTK would do in
// the order of the controls' places on screen. A dialog takes it on in its
// own order instead, as the dialog manager does once the browser control
// lets Tab through; a page alone in its dialog is left to GTK's round.
gboolean vgtk::OnTabOutOfControl(GtkWidget* window, GtkDirectionType direction, gpointer)
{
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
        return FALSE;
    Wnd* from = WindowOfWidget(gtk_window_get_focus(GTK_WINDOW(window)));
    if (!from || from->control != ControlClass::Browser || !from->parent ||
        !from->parent->isDialog)
        return FALSE;
    Wnd* next = NextControl(from->parent, from, direction == GTK_DIR_TAB_BACKWARD, WS_TABSTOP);
    if (!next || next == from)
        return FALSE;
    MoveFocus(from->parent, next);
    return TRUE;
}

// A page's view gives back a key its page did not take (Tab at the page's
// end or start, once the page has asked its window to move the keyboard
// on) by sending the same event round the program again, a few ms later
// or, with the page busy, much later and after further keys; until that
// event reaches the view again, the view passes on the next key it gets
// unseen. So every Tab given to a view is remembered, and each one that
// comes back goes to its view alone, matched in order however many are in
// flight, whoever has the keyboard by then: it has moved the keyboard
// already. The view answers its keys in order, so a Tab that comes back
// also tells that those given before it were taken by the page. A key
// pressed anew is never taken for one coming back: only events sent round
// within the program are matched (see WatchServerEvents).
namespace {

// More Tabs than a page can have in flight: the page took the oldest.
const size_t kMostTabsGiven = 32;

// The event GDK is handing over from the X server now, if any.
const GdkEvent* g_serverEvent = nullptr;

void DispatchFromServer(GdkEvent* e, gpointer)
{
    const GdkEvent* outer = g_serverEvent;
    g_serverEvent = e;
    gtk_main_do_event(e);
    g_serverEvent = outer;
}

bool Same(const GivenTab& t, const GdkEventKey* e)
{
    return t.time == e->time && t.keyval == e->keyval && t.state == e->state &&
           t.keycode == e->hardware_keycode;
}

}  // namespace

void vgtk::WatchServerEvents()
{
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    gdk_event_handler_set(DispatchFromServer, nullptr, nullptr);
}

void vgtk::NoteTabGiven(Wnd* top, Wnd* page, const GdkEventKey* e)
{
    if (!top || !page)
        return;
    if (top->tabsGiven.size() >= kMostTabsGiven)
        top->tabsGiven.pop_front();
    top->tabsGiven.push_back({page->handle, e->time, e->keyval, e->state, e->hardware_keycode});
}

bool vgtk::TakeBackGivenTab(Wnd* top, GdkEventKey* e)
{
    if (!top || reinterpret_cast<const GdkEvent*>(e) == g_serverEvent)
        return false;
    auto& given = top->tabsGiven;
    const auto it = std::find_if(given.begin(), given.end(),
                                 [e](const GivenTab& t) { return Same(t, e); });
    if (it == given.end())
        return false;
    Wnd* page = FromHandle(it->page);
    given.erase(given.begin(), it + 1);
    // The view forgets its pass-on as it sees the event; a page gone
    // meanwhile leaves the key spent.
    if (page && page->content && !page->destroying) {
        Hold hold(page);
        gtk_widget_event(page->content, reinterpret_cast<GdkEvent*>(e));
    }
    return true;
}

bool AfxAttachControl(CWnd& rControl, HWND, UINT, HWND hWndCtrl)
{
    if (!rControl.Attach(hWndCtrl))
        return false;
    Wnd* w = FromHandle(hWndCtrl);
    rControl.m_pCtrlSite = w ? w->site : nullptr;
    return true;
}
