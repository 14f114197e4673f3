#include "GameMain.h"

#include "browser/WebBrowser.h"
#include "res/resource.h"

namespace {
const int kOpenWidth = 1200;
const int kOpenHeight = 800;
}  // namespace

IMPLEMENT_DYNAMIC(GameMain, CDialogEx)

BEGIN_MESSAGE_MAP(GameMain, CDialogEx)
    ON_WM_SIZE()
END_MESSAGE_MAP()

GameMain::GameMain()
    : CDialogEx(IDD_GAME_WINDOW, nullptr), m_pfnOnClosed(nullptr), m_bInitDone(false),
      m_pszPendingUrl(nullptr)
{
}

GameMain::~GameMain() = default;

void GameMain::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_GAME_BROWSER, m_browser);
}

void GameMain::OpenUrl(LPCWSTR pszUrl)
{
    if (m_bInitDone)
        Browser::Navigate(m_browser, pszUrl);
    else
        m_pszPendingUrl = pszUrl;
}

BOOL GameMain::OnInitDialog()
{
    CDialogEx::OnInitDialog();

    SetWindowPos(nullptr, 0, 0, kOpenWidth, kOpenHeight, 0);
    // The launcher is hidden now: this centres on the monitor's work area.
    CenterWindow();
    // A taskbar button of its own, although a hidden launcher window owns it.
    ModifyStyleEx(0, WS_EX_APPWINDOW, 0);
    m_browser.SetWindowPos(nullptr, 0, 0, kOpenWidth, kOpenHeight, 0);

    m_bInitDone = true;
    if (m_pszPendingUrl != nullptr)
        Browser::Navigate(m_browser, m_pszPendingUrl);

    // The maximize's WM_SIZE fits the browser; the centred rectangle stays
    // the restore rectangle.
    ShowWindow(SW_SHOWMAXIMIZED);
    return TRUE;
}

void GameMain::OnSize(UINT nType, int cx, int cy)
{
    CDialogEx::OnSize(nType, cx, cy);
    // Before initialisation the browser is not bound yet.
    if (m_bInitDone)
        m_browser.SetWindowPos(nullptr, 0, 0, cx, cy, 0);
}

BOOL GameMain::DestroyWindow()
{
    if (m_pfnOnClosed != nullptr) {
        void (*pfnOnClosed)() = m_pfnOnClosed;
        m_pfnOnClosed = nullptr;
        pfnOnClosed();
    }
    Browser::GoHome(m_browser);
    return CDialogEx::DestroyWindow();
}

// No dialog keys: Tab, Enter and Escape reach the game page as they are.
BOOL GameMain::PreTranslateMessage(MSG*) { return FALSE; }

// An IDOK command never ends the game window.
void GameMain::OnOK() {}
