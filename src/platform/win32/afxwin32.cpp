// The Windows half of the class library: routing every message of our
// windows through CWnd::WindowProc, dialogs from templates (modal and
// modeless), dialog keyboard handling, centring, data exchange binding and
// the application's start-up services.
#include "afxocc.h"

#include <iterator>
#include <unordered_map>

namespace {

// The class library runs on one user-interface thread; the state below
// belongs to it.

// The window procedure each window of ours had before we subclassed it.
std::unordered_map<HWND, WNDPROC>& OriginalProcs()
{
    static std::unordered_map<HWND, WNDPROC> map;
    return map;
}

WNDPROC FindOriginalProc(HWND hWnd)
{
    auto it = OriginalProcs().find(hWnd);
    return it == OriginalProcs().end() ? nullptr : it->second;
}

// A dialog being created: the wrapper that the next dialog window gets, and
// the hosted controls that its initialisation creates.
struct CreateContext {
    CWnd* pWnd;
    vres::ResId windowClass;   // of the dialog window the template asks for; none: standard
    const std::vector<COleDlgTemplate::Control>* pControls;
    const BYTE* pInit;
    DWORD cbInit;
};
CreateContext* g_pCreating = nullptr;
std::unordered_map<HWND, CreateContext*> g_pendingInit;

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The size of each window of ours at its last WM_WINDOWPOSCHANGED, and
// whether a WM_SIZE came during the current one.
struct SizeWatch {
    SIZE last;
    bool bKnown;
    bool bSized;
};
std::unordered_map<HWND, SizeWatch> g_sizeWatch;

SIZE WindowSize(HWND hWnd)
{
    RECT rc = {0, 0, 0, 0};
    ::GetWindowRect(hWnd, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// Every size change must reach OnSize. Some systems (Wine, for one) resize a
// window through UpdateLayeredWindow and report WM_WINDOWPOSCHANGED without
// the WM_SIZE that should follow; send it then.
void SizeNotifyAfterPosChanged(HWND hWnd)
{
    SizeWatch& watch = g_sizeWatch[hWnd];
    const SIZE now = WindowSize(hWnd);
    const bool bChanged = watch.bKnown && (now.cx != watch.last.cx || now.cy != watch.last.cy);
    const bool bSized = watch.bSized;
    watch.last = now;
    watch.bKnown = true;
    watch.bSized = false;
    if (!bChanged || bSized)
        return;
    RECT rcClient = {0, 0, 0, 0};
    ::GetClientRect(hWnd, &rcClient);
    WPARAM type = ::IsIconic(hWnd) ? SIZE_MINIMIZED : ::IsZoomed(hWnd) ? SIZE_MAXIMIZED
                                                                          : SIZE_RESTORED;
    ::SendMessageW(hWnd, WM_SIZE, type, MAKELPARAM(rcClient.right, rcClient.bottom));
}

}  // namespace

bool AfxSubclassWindow(CWnd* pWnd, HWND hWnd)
{
    if (!pWnd->Attach(hWnd))
        return false;
    WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (!old) {
        pWnd->Detach();
        return false;
    }
    // A window bound again keeps its first original procedure.
    if (old != &AfxWndProc)
        OriginalProcs()[hWnd] = old;
    return true;
}

namespace {

void RunPendingInit(HWND hWnd)
{
    auto it = g_pendingInit.find(hWnd);
    if (it == g_pendingInit.end())
        return;
    CreateContext* ctx = it->second;
    g_pendingInit.erase(it);
    // A damaged record list yields no records: controls then start fresh.
    std::vector<vres::DlgInitRecord> init;
    vres::ParseDlgInit(ctx->pInit, ctx->cbInit, init);
    AfxFillDialogItems(hWnd, init);
    if (ctx->pControls)
        AfxCreateOleControls(hWnd, *ctx->pControls, init);
}

// Private message: raise the window's visible owned popups above it.
const UINT kRaiseOwnedPopups = WM_APP + 0x3A1;

BOOL CALLBACK RaiseOwnedPopup(HWND hWnd, LPARAM lParam)
{
    if (::GetWindow(hWnd, GW_OWNER) == reinterpret_cast<HWND>(lParam) && ::IsWindowVisible(hWnd)) {
        // Through the bottom, so that a system that believes the popup is on
        // top already still restacks it.
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        ::SetWindowPos(hWnd, HWND_BOTTOM, 0, 0, 0, 0, flags);
        ::SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, flags);
    }
    return TRUE;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd) {
        WNDPROC orig = FindOriginalProc(hWnd);
        return orig ? ::CallWindowProcW(orig, hWnd, message, wParam, lParam)
                    : ::DefWindowProcW(hWnd, message, wParam, lParam);
    }
    // Hosted controls exist before the dialog's own initialisation binds them.
    if (message == WM_INITDIALOG)
        RunPendingInit(hWnd);
    if (message == kRaiseOwnedPopups) {
        if (::IsWindowVisible(hWnd))
            ::EnumThreadWindows(::GetCurrentThreadId(), &RaiseOwnedPopup,
                                reinterpret_cast<LPARAM>(hWnd));
        return 0;
    }

    if (message == WM_WINDOWPOSCHANGED)
        g_sizeWatch[hWnd].bSized = false;
    else if (message == WM_SIZE)
        g_sizeWatch[hWnd].bSized = true;

    LRESULT lResult = pWnd->WindowProc(message, wParam, lParam);

    if (message == WM_WINDOWPOSCHANGED) {
        SizeNotifyAfterPosChanged(hWnd);
        // Owned popups stay above their owner. Wine without window
        // management (and some window managers) stack an owner that is
        // shown, activated or raised above them, so raise them again
        // whenever the owner's place in the stack may have changed.
        // The raise is posted: the system restacks the owner only once the
        // change is complete.
        const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (pos && (!(pos->flags & SWP_NOZORDER) || (pos->flags & SWP_SHOWWINDOW)) &&
            !(::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD))
            ::PostMessageW(hWnd, kRaiseOwnedPopups, 0, 0);
    } else if ((message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) ||
               message == WM_SYSCOMMAND) {
        // Activation and the system's move loop raise the owner too.
        ::PostMessageW(hWnd, kRaiseOwnedPopups, 0, 0);
    } else if (message == WM_DESTROY) {
        AfxDestroyOleControls(hWnd);
    } else if (message == WM_NCDESTROY) {
        // A modal loop waiting for this window to go must wake to see it.
        if (pWnd->IsKindOf(RUNTIME_CLASS(CDialog)) &&
            AfxFindModalState(static_cast<CDialog*>(pWnd)))
            ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
        // A hosted control's window is gone: its wrapper is no longer bound.
        pWnd->m_pCtrlSite = nullptr;
        WNDPROC orig = FindOriginalProc(hWnd);
        if (orig && ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC) ==
                        reinterpret_cast<LONG_PTR>(&AfxWndProc))
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(orig));
        OriginalProcs().erase(hWnd);
        g_pendingInit.erase(hWnd);
        g_sizeWatch.erase(hWnd);
        AfxDestroyOleControls(hWnd);
        if (CWnd::FromHandlePermanent(hWnd) == pWnd)
            pWnd->OnNcDestroy();
    }
    return lResult;
}

// Whether hWnd has the dialog window class a template asks for: a class
// given as an ordinal is an atom, one given as a string a name.
bool IsOfDialogClass(HWND hWnd, const vres::ResId& windowClass)
{
    if (windowClass.isId)
        return ::GetClassLongW(hWnd, GCW_ATOM) == DWORD(windowClass.id);
    const std::wstring expected = windowClass.IsNone()
        ? std::wstring(L"#32770")
        : std::wstring(windowClass.name.begin(), windowClass.name.end());
    wchar_t name[256] = L"";
    ::GetClassNameW(hWnd, name, 256);
    return ::lstrcmpiW(name, expected.c_str()) == 0;
}

// Attaches the wrapper to its dialog window as soon as the window exists, so
// that WM_NCCREATE and WM_CREATE already reach it.
LRESULT CALLBACK CbtHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND && g_pCreating && g_pCreating->pWnd) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        if (IsOfDialogClass(hWnd, g_pCreating->windowClass)) {
            CWnd* pWnd = g_pCreating->pWnd;
            g_pCreating->pWnd = nullptr;
            if (AfxSubclassWindow(pWnd, hWnd))
                g_pendingInit[hWnd] = g_pCreating;
        }
    }
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// Our windows handle every message through AfxWndProc; the dialog manager's
// own procedure has nothing left to do.
INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Creates the dialog window of pWnd from a template resource and its
// initialisation data, owned by hWndOwner. Null when the template is missing
// or the creation fails.
HWND CreateDialogFromResource(CWnd* pWnd, LPCWSTR lpszTemplateName, HWND hWndOwner)
{
    if (!lpszTemplateName)
        return nullptr;
    HINSTANCE hInst = AfxGetResourceHandle();
    HRSRC hRes = ::FindResourceW(hInst, lpszTemplateName, RT_DIALOG);
    HGLOBAL hData = hRes ? ::LoadResource(hInst, hRes) : nullptr;
    const void* pTemplate = hData ? ::LockResource(hData) : nullptr;
    if (!pTemplate)
        return nullptr;

    // The dialog initialisation data has the template's own name.
    const BYTE* pInit = nullptr;
    DWORD cbInit = 0;
    if (HRSRC hInitRes = ::FindResourceW(hInst, lpszTemplateName, RT_DLGINIT)) {
        HGLOBAL hInitData = ::LoadResource(hInst, hInitRes);
        pInit = hInitData ? static_cast<const BYTE*>(::LockResource(hInitData)) : nullptr;
        cbInit = pInit ? ::SizeofResource(hInst, hInitRes) : 0;
    }
    return AfxCreateDialogIndirect(pWnd, pTemplate, ::SizeofResource(hInst, hRes), pInit, cbInit,
                                   hWndOwner);
}

// Gives the message to PreTranslateMessage of the wrappers of its window and
// of that window's parents and owners, innermost first.
BOOL PreTranslateChain(MSG* pMsg)
{
    // A hosted control sees its keys before any dialog handling does.
    if (AfxPreTranslateControlKey(pMsg))
        return TRUE;
    for (HWND h = pMsg->hwnd; h;) {
        if (CWnd* pWnd = CWnd::FromHandlePermanent(h))
            if (pWnd->PreTranslateMessage(pMsg))
                return TRUE;
        h = (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD) ? ::GetAncestor(h, GA_PARENT)
                                                          : ::GetWindow(h, GW_OWNER);
    }
    return FALSE;
}


}  // namespace

HWND AfxCreateDialogIndirect(CWnd* pWnd, const void* pTemplate, size_t cbTemplate,
                             const BYTE* pInit, DWORD cbInit, HWND hWndOwner)
{
    if (!pWnd || pWnd->m_hWnd || !pTemplate)
        return nullptr;
    COleDlgTemplate tmpl;
    const bool bRead = tmpl.Load(pTemplate, cbTemplate);

    CreateContext ctx;
    ctx.pWnd = pWnd;
    ctx.windowClass = tmpl.windowClass;
    ctx.pControls = &tmpl.controls;
    ctx.pInit = pInit;
    ctx.cbInit = cbInit;

    HHOOK hHook = ::SetWindowsHookExW(WH_CBT, &CbtHookProc, nullptr, ::GetCurrentThreadId());
    if (!hHook)
        return nullptr;   // without the hook our window would miss its first messages
    CreateContext* pOuter = g_pCreating;
    g_pCreating = &ctx;
    HWND hWnd = ::CreateDialogIndirectParamW(
        AfxGetResourceHandle(),
        static_cast<LPCDLGTEMPLATEW>(bRead ? static_cast<const void*>(tmpl.bytes.data())
                                           : pTemplate),
        hWndOwner, &AfxDlgProc, 0);
    g_pCreating = pOuter;
    ::UnhookWindowsHookEx(hHook);

    // ctx dies here: nothing may refer to it any more.
    for (auto it = g_pendingInit.begin(); it != g_pendingInit.end();)
        it = it->second == &ctx ? g_pendingInit.erase(it) : std::next(it);
    if (!hWnd && pWnd->m_hWnd && !::IsWindow(pWnd->m_hWnd)) {
        OriginalProcs().erase(pWnd->m_hWnd);
        pWnd->Detach();
    }
    return hWnd;
}

// ---------------------------------------------------------------------------
// CWnd

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd)
        return 0;
    WNDPROC orig = FindOriginalProc(m_hWnd);
    return orig ? ::CallWindowProcW(orig, m_hWnd, message, wParam, lParam)
                : ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    if (!m_hWnd)
        return;
    RECT rcWnd;
    if (!::GetWindowRect(m_hWnd, &rcWnd))
        return;
    RECT rcArea, rcCenter;
    if (GetStyle() & WS_CHILD) {
        // Within the parent's client area, in its coordinates.
        HWND hParent = ::GetParent(m_hWnd);
        if (!hParent || !::GetClientRect(hParent, &rcArea))
            return;
        ::MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rcWnd), 2);
        rcCenter = rcArea;
    } else {
        HWND hCenter = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
        // A hidden or minimized owner is no place to centre on.
        if (hCenter && (!::IsWindowVisible(hCenter) || ::IsIconic(hCenter)))
            hCenter = nullptr;
        MONITORINFO mi;
        mi.cbSize = sizeof(mi);
        HMONITOR hMon = ::MonitorFromWindow(hCenter ? hCenter : m_hWnd, MONITOR_DEFAULTTONEAREST);
        if (!hMon || !::GetMonitorInfoW(hMon, &mi))
            ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &mi.rcWork, 0);
        rcArea = mi.rcWork;
        if (!hCenter || !::GetWindowRect(hCenter, &rcCenter))
            rcCenter = rcArea;
    }
    const POINT pt = AfxCenterPosition(rcWnd.right - rcWnd.left, rcWnd.bottom - rcWnd.top,
                                       rcCenter, rcArea);
    ::SetWindowPos(m_hWnd, nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------------------
// CDialog

INT_PTR CDialog::DoModal()
{
    // Owned by the parent, or else by the application's main window (a
    // dialog run from inside the launcher belongs to it), even a hidden one.
    CWnd* pOwner = AfxGetModalOwner(this);
    HWND hWndOwner = pOwner ? pOwner->m_hWnd : nullptr;
    if (hWndOwner && !::IsWindow(hWndOwner))
        hWndOwner = nullptr;
    if (hWndOwner)
        hWndOwner = ::GetAncestor(hWndOwner, GA_ROOT);

    // The owner takes no input while the dialog runs.
    bool bOwnerDisabled = false;
    if (hWndOwner && ::IsWindowEnabled(hWndOwner)) {
        ::EnableWindow(hWndOwner, FALSE);
        bOwnerDisabled = true;
    }

    // EndDialog may already be called during the window's initialisation.
    AFX_MODALSTATE state;
    AfxPushModalState(&state, this);

    HWND hWnd = CreateDialogFromResource(this, m_lpszTemplateName, hWndOwner);
    if (!hWnd) {
        state.nResult = -1;
        state.bEnded = true;
    } else if (!state.bEnded) {
        if (!::IsWindowVisible(hWnd))
            ::ShowWindow(hWnd, SW_SHOWNORMAL);
        MSG msg;
        while (!state.bEnded && ::IsWindow(hWnd)) {
            BOOL bRet = ::GetMessageW(&msg, nullptr, 0, 0);
            if (bRet == -1)
                break;
            if (bRet == 0) {
                // The quit request belongs to the outer loop: pass it on.
                ::PostQuitMessage(int(msg.wParam));
                break;
            }
            if (!PreTranslateChain(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
    }
    AfxPopModalState(&state);

    // Enable the owner before hiding, so that it can take the activation.
    if (bOwnerDisabled && ::IsWindow(hWndOwner))
        ::EnableWindow(hWndOwner, TRUE);
    if (hWnd && ::IsWindow(hWnd))
        ::ShowWindow(hWnd, SW_HIDE);
    // Also when the window could not be created: the dialog's own ending
    // (a close callback, say) runs all the same.
    DestroyWindow();
    return state.nResult;
}

BOOL CDialog::Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    m_pParentWnd = pParentWnd;
    // A popup template created with a parent window is owned by it.
    HWND hWndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    return CreateDialogFromResource(this, lpszTemplateName, hWndOwner) != nullptr;
}

void CDialog::EndDialog(int nResult)
{
    if (AFX_MODALSTATE* s = AfxFindModalState(this)) {
        s->nResult = nResult;
        s->bEnded = true;
        // The run may be waiting for a message (EndDialog can come from a
        // message sent while it waits): give it one.
        if (!m_hWnd || !::PostMessageW(m_hWnd, WM_NULL, 0, 0))
            ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
        return;
    }
    // A modeless dialog just disappears; its owner decides when it goes.
    if (m_hWnd)
        ::ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (!m_hWnd || !pMsg || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST)
        return FALSE;
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd))
        return FALSE;
    // Tab, arrows, Enter and Escape as in any dialog (Escape: IDCANCEL).
    return ::IsDialogMessageW(m_hWnd, pMsg);
}

bool AfxAttachControl(CWnd& rControl, HWND hWndDlg, UINT nID, HWND hWndCtrl)
{
    if (!AfxSubclassWindow(&rControl, hWndCtrl))
        return false;
    rControl.m_pCtrlSite = AfxFindControlSite(hWndDlg, nID);
    return true;
}

BOOL CWnd::CreateControl(REFCLSID clsid, LPCWSTR, DWORD dwStyle, const RECT& rect,
                         CWnd* pParentWnd, UINT nID, CFile* pPersist, BOOL bStorage,
                         BSTR bstrLicKey)
{
    // Controls start new here: persisted state, storage and licence keys
    // are not supported, and asking for them fails rather than being
    // ignored. The window name is not the control's business either.
    if (m_hWnd || !pParentWnd || pPersist || bStorage || bstrLicKey)
        return FALSE;
    HWND hWndParent = pParentWnd->m_hWnd;
    COleControlSite* pSite =
        AfxCreateControlSite(hWndParent, clsid, nID, dwStyle, rect, nullptr, 0);
    if (!pSite)
        return FALSE;
    if (!AfxSubclassWindow(this, pSite->m_hWnd)) {
        // The site stays with its parent and goes with it.
        return FALSE;
    }
    m_pCtrlSite = pSite;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Application

BOOL CWinApp::InitInstance()
{
    if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART) {
        // Looked up at run time: older systems have no restart support.
        typedef HRESULT(WINAPI * PFN_REGISTER)(PCWSTR, DWORD);
        HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
        FARPROC proc = hKernel ? ::GetProcAddress(hKernel, "RegisterApplicationRestart") : nullptr;
        if (proc)
            reinterpret_cast<PFN_REGISTER>(reinterpret_cast<void*>(proc))(nullptr, 0);
    }
    return TRUE;
}

HINSTANCE AfxGetInstanceHandle() { return ::GetModuleHandleW(nullptr); }
HINSTANCE AfxGetResourceHandle() { return ::GetModuleHandleW(nullptr); }
