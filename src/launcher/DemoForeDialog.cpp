#include "DemoForeDialog.h"

#include "Launcher.h"
#include "layered/BackDialogBase.h"
#include "res/resource.h"

CBackDialogBase* g_pBackDlg = nullptr;
CDemoForeDialog* g_pForeDlg = nullptr;

namespace {
const COLORREF kKeyColour = RGB(0, 255, 0);
const UINT_PTR kHoverTimer = 1;
const UINT kHoverPeriodMs = 200;
}  // namespace

IMPLEMENT_DYNAMIC(CDemoForeDialog, CForeDialogBase)

BEGIN_MESSAGE_MAP(CDemoForeDialog, CForeDialogBase)
    ON_BN_CLICKED(IDC_BTN_CLOSE, &CForeDialogBase::OnCancel)
    ON_BN_CLICKED(IDC_BTN_MINIMIZE, &CDemoForeDialog::OnBnClickedBtnMinimize)
    ON_WM_DESTROY()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CDemoForeDialog::CDemoForeDialog(CWnd* pParent)
    : CForeDialogBase(IDD_LAUNCHER_PANEL, pParent, kKeyColour),
      m_hbmMinimizeNormal(nullptr), m_hbmCloseNormal(nullptr), m_hbmMinimizeHover(nullptr),
      m_hbmCloseHover(nullptr), m_bMinimizeHover(false), m_bCloseHover(false)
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

    m_bMinimizeHover = false;
    m_bCloseHover = false;

    HINSTANCE hInst = AfxGetResourceHandle();
    m_hbmMinimizeHover = ::LoadBitmapW(hInst, MAKEINTRESOURCEW(IDB_MINIMIZE_HOVER));
    m_hbmCloseHover = ::LoadBitmapW(hInst, MAKEINTRESOURCEW(IDB_CLOSE_HOVER));
    m_hbmMinimizeNormal = ::LoadBitmapW(hInst, MAKEINTRESOURCEW(IDB_MINIMIZE_NORMAL));
    m_btnMinimize.SetBitmap(m_hbmMinimizeNormal);
    m_hbmCloseNormal = ::LoadBitmapW(hInst, MAKEINTRESOURCEW(IDB_CLOSE_NORMAL));
    m_btnClose.SetBitmap(m_hbmCloseNormal);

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
    g_pBackDlg->ShowWindow(SW_SHOWMINIMIZED);
    g_pForeDlg->ShowWindow(SW_HIDE);
}

void RestoreLauncher()
{
    g_pBackDlg->ShowWindow(SW_SHOW);
    g_pForeDlg->ShowWindow(SW_SHOW);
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
