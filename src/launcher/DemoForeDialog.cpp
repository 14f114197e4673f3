#include "DemoForeDialog.h"

#include "GameMain.h"
#include "Launcher.h"
#include "browser/WebBrowser.h"
#include "layered/BackDialogBase.h"
#include "res/resource.h"
#include "res/words.h"

#include <iterator>
#include <new>

CBackDialogBase* g_pBackDlg = nullptr;
CDemoForeDialog* g_pForeDlg = nullptr;

namespace {
const COLORREF kKeyColour = RGB(0, 255, 0);
const UINT_PTR kHoverTimer = 1;
const UINT kHoverPeriodMs = 200;

// The launcher page: the brand's (vornak_brand.h, through res/words.h), unless
// the environment variable of the same name gives another (tests, staging).
CString LauncherPageUrl()
{
    wchar_t buffer[2048];
    const DWORD n = ::GetEnvironmentVariableW(L"LAUNCHER_PAGE_URL", buffer, DWORD(std::size(buffer)));
    if (n > 0 && n < std::size(buffer))
        return CString(buffer);
    return CString(LAUNCHER_PAGE_URL_DEFAULT);
}
}  // namespace

IMPLEMENT_DYNAMIC(CDemoForeDialog, CForeDialogBase)

BEGIN_MESSAGE_MAP(CDemoForeDialog, CForeDialogBase)
    ON_BN_CLICKED(IDC_BTN_CLOSE, &CForeDialogBase::OnCancel)
    ON_BN_CLICKED(IDC_BTN_MINIMIZE, &CDemoForeDialog::OnBnClickedBtnMinimize)
    ON_WM_DESTROY()
    ON_WM_TIMER()
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CDemoForeDialog, CForeDialogBase)
    ON_EVENT(CDemoForeDialog, IDC_LAUNCHER_BROWSER, Browser::kBeforeNavigate2,
             CDemoForeDialog::BeforeNavigate2LauncherBrowser,
             VTS_DISPATCH VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PBOOL)
    ON_EVENT(CDemoForeDialog, IDC_LAUNCHER_BROWSER, Browser::kDocumentComplete,
             CDemoForeDialog::DocumentCompleteLauncherBrowser, VTS_DISPATCH VTS_PVARIANT)
END_EVENTSINK_MAP()

CDemoForeDialog::CDemoForeDialog(CWnd* pParent)
    : CForeDialogBase(IDD_LAUNCHER_PANEL, pParent, kKeyColour),
      m_hbmMinimizeNormal(nullptr), m_hbmCloseNormal(nullptr), m_hbmMinimizeHover(nullptr),
      m_hbmCloseHover(nullptr), m_bMinimizeHover(false), m_bCloseHover(false),
      m_bGameRunning(false)
{
}

CDemoForeDialog::~CDemoForeDialog()
{
    // The panel owns the bitmaps; the buttons only showed them, and their
    // windows are gone by now.
    HBITMAP* owned[] = {&m_hbmMinimizeNormal, &m_hbmCloseNormal, &m_hbmMinimizeHover,
                        &m_hbmCloseHover};
    for (HBITMAP* phbm : owned) {
        if (*phbm != nullptr) {
            ::DeleteObject(*phbm);
            *phbm = nullptr;
        }
    }
}

void CDemoForeDialog::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_LAUNCHER_BROWSER, m_browser);
    DDX_Control(pDX, IDC_BTN_MINIMIZE, m_btnMinimize);
    DDX_Control(pDX, IDC_BTN_CLOSE, m_btnClose);
}

BOOL CDemoForeDialog::OnInitDialog()
{
    CForeDialogBase::OnInitDialog();
    g_pForeDlg = this;

    // Over the minimize and close glyphs painted into the frame picture.
    m_btnMinimize.SetWindowPos(nullptr, 862, 127, 20, 20, 0);
    m_btnClose.SetWindowPos(nullptr, 884, 127, 20, 20, 0);
    // Their names for assistive technology, the ones Windows gives its own
    // caption buttons; a picture button does not draw its text.
    m_btnMinimize.SetWindowText(WORDS_MINIMIZE);
    m_btnClose.SetWindowText(WORDS_CLOSE);

    // The browser over the frame's dark centre, in silent mode, clipped to
    // the 846 x 513 pixels from (68, 151) to (913, 663) of the frame.
    m_browser.SetWindowPos(nullptr, 66, 148, 868, 536, SWP_NOZORDER | SWP_NOACTIVATE);
    Browser::PutSilent(m_browser, TRUE);
    HRGN hrgnClip = ::CreateRectRgn(2, 3, 848, 516);
    // The window owns the region once it is set; otherwise it is ours.
    if (hrgnClip && !::SetWindowRgn(m_browser.GetSafeHwnd(), hrgnClip, TRUE))
        ::DeleteObject(hrgnClip);

    m_bMinimizeHover = false;
    m_bCloseHover = false;

    HINSTANCE hInst = AfxGetResourceHandle();
    m_hbmMinimizeHover = ::LoadBitmapW(hInst, MAKEINTRESOURCEW(IDB_MINIMIZE_HOVER));
    m_hbmCloseHover = ::LoadBitmapW(hInst, MAKEINTRESOURCEW(IDB_CLOSE_HOVER));
    m_hbmMinimizeNormal = ::LoadBitmapW(hInst, MAKEINTRESOURCEW(IDB_MINIMIZE_NORMAL));
    m_btnMinimize.SetBitmap(m_hbmMinimizeNormal);
    m_hbmCloseNormal = ::LoadBitmapW(hInst, MAKEINTRESOURCEW(IDB_CLOSE_NORMAL));
    m_btnClose.SetBitmap(m_hbmCloseNormal);

    // The page loads while the initialisation goes on.
    m_strUrl = LauncherPageUrl();
    Browser::Navigate(m_browser, m_strUrl);

    SetTimer(kHoverTimer, kHoverPeriodMs, nullptr);
    return TRUE;
}

void CDemoForeDialog::OnOK()
{
    // The panel never ends on the OK command.
}

void CDemoForeDialog::OnBnClickedBtnMinimize()
{
    // Minimizing the frame places and shows the panel over it again, so the
    // panel is hidden second.
    if (g_pBackDlg)
        g_pBackDlg->ShowWindow(SW_SHOWMINIMIZED);
    if (g_pForeDlg)
        g_pForeDlg->ShowWindow(SW_HIDE);
}

void RestoreLauncher()
{
    // A game window may close while the launcher is being torn down.
    if (g_pBackDlg)
        g_pBackDlg->ShowWindow(SW_SHOW);
    if (g_pForeDlg)
        g_pForeDlg->ShowWindow(SW_SHOW);
}

void CDemoForeDialog::BeforeNavigate2LauncherBrowser(LPDISPATCH, VARIANT* URL, VARIANT*, VARIANT*,
                                                     VARIANT*, VARIANT*, BOOL* Cancel)
{
    const CString strUrl = URL && URL->vt == VT_BSTR ? URL->bstrVal : nullptr;
    *Cancel = FALSE;
    if (!IsGameAddress(strUrl))
        return;

    // The hidden page may start a game again while one runs: that one
    // neither opens a second window nor loads in the panel.
    if (m_bGameRunning) {
        *Cancel = TRUE;
        return;
    }

    if (g_pBackDlg)
        g_pBackDlg->ShowWindow(SW_HIDE);
    ShowWindow(SW_HIDE);
    *Cancel = TRUE;

    GameMain* pGame = new (std::nothrow) GameMain;
    if (!pGame) {
        RestoreLauncher();
        return;
    }
    // The event's own string: it stays valid for the whole run, which takes
    // place inside this handler.
    pGame->OpenUrl(URL->bstrVal);
    pGame->m_pfnOnClosed = RestoreLauncher;
    m_bGameRunning = true;
    pGame->DoModal();
    m_bGameRunning = false;
    delete pGame;
}

void CDemoForeDialog::DocumentCompleteLauncherBrowser(LPDISPATCH, VARIANT*)
{
    // Whichever frame completed, the scroll bars of the top-level page go.
    IDispatch* pDisp = Browser::GetDocument(m_browser);
    if (!pDisp)
        return;
    IHTMLDocument2* pDoc = nullptr;
    if (SUCCEEDED(pDisp->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&pDoc))) &&
        pDoc) {
        IHTMLElement* pBody = nullptr;
        if (SUCCEEDED(pDoc->get_body(&pBody)) && pBody) {
            // A frameset's body is no body element.
            IHTMLBodyElement* pBodyElement = nullptr;
            if (SUCCEEDED(pBody->QueryInterface(IID_IHTMLBodyElement,
                                                reinterpret_cast<void**>(&pBodyElement))) &&
                pBodyElement) {
                BSTR bstrNo = ::SysAllocString(L"no");
                if (bstrNo) {
                    pBodyElement->put_scroll(bstrNo);
                    ::SysFreeString(bstrNo);
                }
            }
            pBody->Release();
            if (pBodyElement)
                pBodyElement->Release();
        }
        pDoc->Release();
    }
    pDisp->Release();
}

void CDemoForeDialog::OnTimer(UINT_PTR nIDEvent)
{
    POINT pt = {0, 0};
    ::GetCursorPos(&pt);
    HWND hWndUnder = ::WindowFromPoint(pt);

    const bool overMinimize = hWndUnder != nullptr &&
                              hWndUnder == ::GetDlgItem(m_hWnd, IDC_BTN_MINIMIZE);
    const bool overClose = !overMinimize && hWndUnder != nullptr &&
                           hWndUnder == ::GetDlgItem(m_hWnd, IDC_BTN_CLOSE);

    // Images are set only when a state changes, so a resting pointer
    // causes no repaint.
    if (TakeHoverState(m_bMinimizeHover, overMinimize))
        m_btnMinimize.SetBitmap(m_bMinimizeHover ? m_hbmMinimizeHover : m_hbmMinimizeNormal);
    if (TakeHoverState(m_bCloseHover, overClose))
        m_btnClose.SetBitmap(m_bCloseHover ? m_hbmCloseHover : m_hbmCloseNormal);

    CForeDialogBase::OnTimer(nIDEvent);
}

void CDemoForeDialog::OnDestroy()
{
    g_pForeDlg = nullptr;
    CForeDialogBase::OnDestroy();
}
