// The platform-neutral half of the class library: run-time classes, message
// map dispatch, the handle map, the dialog's command routing and the
// application's start. Window operations that are plain calls of the
// platform API live here too; what needs the platform's own machinery
// (modal runs, dialog creation, default processing) is in win32/ or gtk/.
#include "afxwin.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

// ---------------------------------------------------------------------------
// Run-time classes

CObject* CRuntimeClass::CreateObject() const
{
    // Null when the class registered no factory, as CObject and CCmdTarget do here, so callers
    // must check the result.
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// Walks the base links upwards and compares descriptor addresses, not names, so a class must have
// exactly one CRuntimeClass object. A class counts as derived from itself. For CDialogEx the walk
// visits CDialogEx, CDialog, CWnd, CCmdTarget and CObject, then stops at the null base.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return true;
    return false;
}

CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), nullptr, nullptr};
CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

bool CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    // GetRuntimeClass is virtual, so the walk starts from the object's real class and not from the
    // static type of the pointer.
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

CRuntimeClass CCmdTarget::classCCmdTarget = {"CCmdTarget", int(sizeof(CCmdTarget)), nullptr,
                                             RUNTIME_CLASS(CObject)};
CRuntimeClass* CCmdTarget::GetRuntimeClass() const { return &classCCmdTarget; }

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

// ---------------------------------------------------------------------------
// Message maps

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The root map holds just the terminator, and its null base getter ends the walk in
    // FindMessageEntry.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches from the most derived map to the root and returns the first match, so a derived class's
// entry hides a base entry for the same message. Null means no handler at any level.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nMessage != 0; ++e) {
            if (e->nMessage != nMessage)
                continue;
            // Code and ID are compared for commands alone; for other messages the caller's zeros
            // are ignored.
            if (nMessage == WM_COMMAND && (e->nCode != nCode || e->nID != nID))
                continue;
            return e;
        }
    }
    return nullptr;
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

// ---------------------------------------------------------------------------
// Handle map and dispatch

namespace {

std::unordered_map<HWND, CWnd*>& HandleMap()
{
    // Built on first use, so a wrapper with static lifetime can be attached before this file's own
    // globals are initialised.
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

// The message being handled now, for Default(); nested sends save and
// restore it.
MSG g_currentMsg;

}  // namespace

CWnd::CWnd() = default;

// The derived parts are already gone here, so virtual calls caused by messages sent during the
// destroy reach CWnd's own versions, not the overrides. A class that needs its handlers to see the
// destroy must destroy its window earlier.
CWnd::~CWnd()
{
    if (m_hWnd) {
        // The copy is needed because detaching during the destroy clears m_hWnd; comparing the two
        // afterwards shows whether that has happened.
        HWND hWnd = m_hWnd;
        if (::IsWindow(hWnd))
            ::DestroyWindow(hWnd);
        // The window may already have detached itself while being destroyed.
        if (m_hWnd == hWnd)
            Detach();
    }
}

// Finds only wrappers registered through Attach and makes no temporary ones, so an unwrapped
// window gives null.
CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    auto it = HandleMap().find(hWnd);
    return it == HandleMap().end() ? nullptr : it->second;
}

// Fails on a null handle or when this wrapper already holds a window. If another wrapper is
// registered for the handle, the map entry moves to this one.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (!hWndNew || m_hWnd)
        return FALSE;
    m_hWnd = hWndNew;
    HandleMap()[hWndNew] = this;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd) {
        auto it = HandleMap().find(hWnd);
        // The entry is erased only if it still points here; otherwise a wrapper that has been
        // replaced would unregister its successor.
        if (it != HandleMap().end() && it->second == this)
            HandleMap().erase(it);
    }
    m_hWnd = nullptr;
    return hWnd;
}

// Offers the message to the maps first and falls back to default processing. The outer message is
// kept in a local, so when a handler sends another message, g_currentMsg is right again once the
// inner call returns.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG saved = g_currentMsg;
    g_currentMsg.hwnd = m_hWnd;
    g_currentMsg.message = message;
    g_currentMsg.wParam = wParam;
    g_currentMsg.lParam = lParam;
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    // From here on only locals and the global are touched, no members.
    g_currentMsg = saved;
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND) {
        // A command without a handler returns FALSE and so goes on to DefWindowProc; a handled one
        // always yields result 0.
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 0;
        return TRUE;
    }
    UINT lookup = message;
    // The range of per-control colour messages is folded into one map key, so a single WM_CTLCOLOR
    // entry serves them all. The handler still receives the original message and can tell the
    // kinds of control apart.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
        lookup = WM_CTLCOLOR;
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(lookup, 0, 0);
    if (!entry)
        return FALSE;
    *pResult = entry->pfn(this, message, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word is the notification code and the low word the ID. A click on the IDOK button
    // arrives with wParam 1, giving code 0 and ID 1.
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
    if (!entry)
        return FALSE;
    entry->pfn(this, WM_COMMAND, wParam, lParam);
    return TRUE;
}

// Repeats default processing with the parameters as they arrived, so changes a handler makes to
// its own arguments have no effect here. It is meant to be called while a message is being
// handled, since it reads g_currentMsg.
LRESULT CWnd::Default()
{
    return DefWindowProc(g_currentMsg.message, g_currentMsg.wParam, g_currentMsg.lParam);
}

// These base handlers ignore their decoded arguments and let Default() use the raw message, so an
// override can call its base version to get the system's behaviour.
int CWnd::OnCreate(LPCREATESTRUCT) { return int(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
BOOL CWnd::OnEraseBkgnd(HDC) { return BOOL(Default()); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
HBRUSH CWnd::OnCtlColor(HDC, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

// ---------------------------------------------------------------------------
// Window operations that are plain platform calls

BOOL CWnd::DestroyWindow()
{
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

// Drops every reference to the dying window: first the application's main window pointer, which
// AfxGetModalOwner would otherwise still follow, then the handle map entry.
void CWnd::OnNcDestroy()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = nullptr;
    Detach();
    // Comes last because an override may delete the object, after which no member may be touched.
    PostNcDestroy();
}

namespace {

BOOL ModifyWindowLong(HWND hWnd, int nIndex, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    DWORD style = DWORD(::GetWindowLongW(hWnd, nIndex));
    // Bits are removed before others are added, so a bit in both masks ends up set. Style 0x5 with
    // remove 0x1 and add 0x2 becomes 0x6.
    DWORD newStyle = (style & ~dwRemove) | dwAdd;
    // Without a change nothing is written and SetWindowPos is skipped too, even if nFlags is
    // given; FALSE here means "already so".
    if (style == newStyle)
        return FALSE;
    ::SetWindowLongW(hWnd, nIndex, LONG(newStyle));
    // The caller passes flags such as SWP_FRAMECHANGED when the new style affects the frame, which
    // the system caches until then. Size, position, order and activation stay as they are.
    if (nFlags)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyWindowLong(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyWindowLong(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

DWORD CWnd::GetStyle() const { return DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return DWORD(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    // A null pWndInsertAfter equals HWND_TOP, so the window is raised unless nFlags contains
    // SWP_NOZORDER.
    HWND hWndInsertAfter = pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr;
    // A hosted control moves through its site.
    if (m_pCtrlSite)
        return m_pCtrlSite->SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
}

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
void CWnd::SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }
// Null can mean either that there is no such window or that it has no attached wrapper; the same
// holds for GetDlgItem.
CWnd* CWnd::GetParent() const { return FromHandlePermanent(::GetParent(m_hWnd)); }
CWnd* CWnd::GetDlgItem(int nID) const { return FromHandlePermanent(::GetDlgItem(m_hWnd, nID)); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

// Returns the bitmap the button showed before. The button does not free it, so that remains the
// caller's task.
HBITMAP CButton::SetBitmap(HBITMAP hBitmap)
{
    return reinterpret_cast<HBITMAP>(
        SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}

HBITMAP CButton::GetBitmap() const
{
    // Calls the platform directly because the SendMessage member is not const.
    return reinterpret_cast<HBITMAP>(::SendMessageW(m_hWnd, BM_GETIMAGE, IMAGE_BITMAP, 0));
}

// ---------------------------------------------------------------------------
// Dialogs: command routing and data exchange

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

// The template ID is packed into the pointer value, so m_lpszTemplateName is then no readable
// string and must not be dereferenced.
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEW(nIDTemplate)), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog() = default;

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return Create(MAKEINTRESOURCEW(nIDTemplate), pParentWnd);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    // The result goes back to the system: TRUE lets it set the default focus, FALSE says that
    // OnInitDialog has set the focus itself.
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog()
{
    // This first exchange is what binds controls through DDX_Control, so an override must call the
    // base version before using its control members.
    UpdateData(FALSE);
    return TRUE;
}

// FALSE moves data from the members to the controls, TRUE from the controls to the members. The
// work is done by the class's DoDataExchange override.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // DoDataExchange runs again on every UpdateData, so an already bound control is left alone.
    // The direction of the exchange plays no part.
    if (!pDX || !pDX->m_pDlgWnd || rControl.m_hWnd)
        return;
    HWND hWndDlg = pDX->m_pDlgWnd->m_hWnd;
    HWND hWndCtrl = hWndDlg ? ::GetDlgItem(hWndDlg, nIDC) : nullptr;
    // A missing control, or one bound to another wrapper, stays unbound.
    if (!hWndCtrl || CWnd::FromHandlePermanent(hWndCtrl))
        return;
    AfxAttachControl(rControl, hWndDlg, UINT(nIDC), hWndCtrl);
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// ---------------------------------------------------------------------------
// Application

namespace {
CWinApp* g_pApp = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_pszAppName(lpszAppName)
{
    // The application object registers itself, so it must be constructed before AfxWinMain runs;
    // with several, the last one constructed is current.
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    // Clears the pointer only if no later application object has taken its place.
    if (g_pApp == this)
        g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetRegistryKey(LPCWSTR lpszRegistryKey) { m_pszRegistryKey = lpszRegistryKey; }

// The launcher has no help file; the command is routed but does nothing.
void CWinApp::OnHelp() {}

int AfxWinMain()
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return -1;
    // This launcher's InitInstance always returns FALSE: its whole life is
    // one modal run, and there is no message pump of the application's own.
    pApp->InitInstance();
    return pApp->ExitInstance();
}

// ---------------------------------------------------------------------------
// Modal runs and centring, alike on both platforms

namespace {
AFX_MODALSTATE* g_pModalTop = nullptr;
}

// The caller owns the state and must keep it alive until AfxPopModalState, as the list links the
// object itself. The result starts as IDCANCEL and stays so unless something sets it.
void AfxPushModalState(AFX_MODALSTATE* pState, CDialog* pDlg)
{
    pState->pDlg = pDlg;
    pState->nResult = IDCANCEL;
    pState->bEnded = false;
    pState->pPrev = g_pModalTop;
    g_pModalTop = pState;
}

void AfxPopModalState(AFX_MODALSTATE* pState)
{
    // Runs end innermost first; unlink wherever it stands all the same.
    for (AFX_MODALSTATE** pp = &g_pModalTop; *pp; pp = &(*pp)->pPrev) {
        if (*pp == pState) {
            *pp = pState->pPrev;
            return;
        }
    }
}

AFX_MODALSTATE* AfxFindModalState(const CDialog* pDlg)
{
    // Searches from the innermost run outwards; null means the dialog has no modal run in
    // progress.
    for (AFX_MODALSTATE* s = g_pModalTop; s; s = s->pPrev)
        if (s->pDlg == pDlg)
            return s;
    return nullptr;
}

// Prefers the explicit parent, then the main window, each only if it has a window now. The main
// window is passed over when it is the dialog itself, which cannot own itself.
CWnd* AfxGetModalOwner(const CDialog* pDlg)
{
    if (pDlg->m_pParentWnd && pDlg->m_pParentWnd->m_hWnd)
        return pDlg->m_pParentWnd;
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd && pApp->m_pMainWnd != pDlg && pApp->m_pMainWnd->m_hWnd)
        return pApp->m_pMainWnd;
    return nullptr;
}

// Centres a cx by cy window over rcOver and then pushes it inside rcArea; an empty rcArea turns
// the clamping off.
POINT AfxCenterPosition(int cx, int cy, const RECT& rcOver, const RECT& rcArea)
{
    LONG x = (rcOver.left + rcOver.right) / 2 - cx / 2;
    LONG y = (rcOver.top + rcOver.bottom) / 2 - cy / 2;
    if (rcArea.right > rcArea.left && rcArea.bottom > rcArea.top) {
        if (x + cx > rcArea.right)
            x = rcArea.right - cx;
        // The left and top edges are checked last so that they win when the window is too large.
        // With an area of 0 to 800, cx 1000 and centre 400, x goes from -100 to -200 and finally
        // to 0.
        if (x < rcArea.left)
            x = rcArea.left;
        if (y + cy > rcArea.bottom)
            y = rcArea.bottom - cy;
        if (y < rcArea.top)
            y = rcArea.top;
    }
    POINT pt;
    pt.x = x;
    pt.y = y;
    return pt;
}

// ---------------------------------------------------------------------------
// UTF conversion

std::string AfxWideToUtf8(LPCWSTR psz)
{
    std::string out;
    if (!psz)
        return out;
    for (const wchar_t* p = psz; *p; ++p) {
        uint32_t c = uint32_t(*p);
        // Only 16-bit wchar_t uses surrogate pairs. Reading p[1] stays in bounds because at worst
        // it is the terminator. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 &&
            p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
            ++p;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = 0xFFFD;   // a lone surrogate or no character at all
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring AfxUtf8ToWide(const char* psz)
{
    std::wstring out;
    if (!psz)
        return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(psz);
    while (*p) {
        uint32_t c = *p++;
        // The lead byte tells how many continuation bytes should follow.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && more == 0) {
            c = 0xFFFD;   // a stray continuation byte
        } else if (more) {
            // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one,
            // two or three further bytes.
            c &= 0x3F >> more;
            for (int i = 0; i < more; ++i) {
                // The terminator fails this test as well, so a cut-off sequence never reads past
                // the end. The offending byte is not consumed and is decoded afresh: E2 41 gives
                // U+FFFD and then "A".
                if ((*p & 0xC0) != 0x80) {
                    c = 0xFFFD;
                    break;
                }
                c = (c << 6) | (*p++ & 0x3F);
            }
        }
        if (sizeof(wchar_t) == 2 && c >= 0x10000 && c <= 0x10FFFF) {
            // Splits the 20 bits left into two halves: 0x1F600 becomes 0xF600, then D83D and DE00.
            c -= 0x10000;
            out += wchar_t(0xD800 + (c >> 10));
            out += wchar_t(0xDC00 + (c & 0x3FF));
        } else {
            out += wchar_t(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    return out;
}
