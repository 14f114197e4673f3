// Dialogs of the class library: the order of the first messages, the dialog
// manager's own work, modal runs and how they end, centring.
#include "launcher/DemoBackDialog.h"
#include "launcher/DemoForeDialog.h"
#include "launcher/Launcher.h"
#include "res/resource.h"
#include "win_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records which of its handlers ran, in order.
class CProbeDialog : public CDialog {
public:
    explicit CProbeDialog(UINT nIDTemplate, bool bEndInInit = false)
        : CDialog(nIDTemplate), m_bEndInInit(bEndInInit) {}
    std::string m_log;
    int m_nDestroyCalls = 0;

    BOOL DestroyWindow() override
    {
        ++m_nDestroyCalls;
        return CDialog::DestroyWindow();
    }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        m_log += "create ";
        return CDialog::OnCreate(lpcs);
    }
    BOOL OnInitDialog() override
    {
        m_log += "init ";
        CDialog::OnInitDialog();
        if (m_bEndInInit)
            EndDialog(IDOK);
        return TRUE;
    }
    bool m_bEndInInit;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeDialog, CDialog)
    ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(Dialogs, CreateReachesTheObjectBeforeInitAndTheDialogManagerStillInits)
{
    CProbeDialog dlg(IDD_SAMPLE_CONTROLS);
    ASSERT_TRUE(dlg.Create(dlg.m_lpszTemplateName, nullptr));
    dlg.ShowWindow(SW_SHOW);
    PumpFor(50);
    EXPECT_EQ(dlg.m_log, "create init ");
    // The dialog manager filled the combo box from the initialisation data
    // and gave the focus to the first tab stop.
    EXPECT_EQ(::SendDlgItemMessageW(dlg.m_hWnd, IDC_SAMPLE_COMBO, CB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, IDC_BTN_CLOSE));
    // Once the window is gone the object lets go of it.
    HWND hDlg = dlg.m_hWnd;
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hDlg), nullptr);
}

TEST(Dialogs, ModalRunThatCannotStartOrEndsInInit)
{
    CProbeDialog missing(9999);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(missing.m_nDestroyCalls, 1);

    CProbeDialog endsAtOnce(IDD_SAMPLE_EMPTY, true);
    EXPECT_EQ(endsAtOnce.DoModal(), IDOK);
    EXPECT_EQ(endsAtOnce.m_nDestroyCalls, 1);
    EXPECT_EQ(endsAtOnce.m_hWnd, nullptr);
}

// What a timer does to the running launcher.
enum class Ending { CloseFrame, EscapeInPanel, CloseButton };
Ending g_ending;

void CALLBACK EndLauncher(HWND, UINT, UINT_PTR idEvent, DWORD)
{
    ::KillTimer(nullptr, idEvent);
    HWND hPanel = g_pForeDlg ? g_pForeDlg->m_hWnd : nullptr;
    HWND hClose = ::GetDlgItem(hPanel, IDC_BTN_CLOSE);
    switch (g_ending) {
    case Ending::CloseFrame:
        ::PostMessageW(g_pBackDlg->m_hWnd, WM_CLOSE, 0, 0);
        break;
    case Ending::EscapeInPanel:
        // Queued, so the modal loop pre-translates it like a key press.
        ::PostMessageW(hClose, WM_KEYDOWN, VK_ESCAPE, 1);
        break;
    case Ending::CloseButton:
        ::SendMessageW(hPanel, WM_COMMAND, MAKEWPARAM(IDC_BTN_CLOSE, BN_CLICKED), LPARAM(hClose));
        break;
    }
}

TEST(Dialogs, LauncherModalRunEndsWithCancel)
{
    const struct {
        const char* name;
        Ending ending;
    } cases[] = {
        {"WM_CLOSE to the frame", Ending::CloseFrame},
        {"Escape in the panel", Ending::EscapeInPanel},
        {"close button", Ending::CloseButton},
    };
    for (const auto& c : cases) {
        CDemoBackDialog frame;
        g_pBackDlg = &frame;
        g_ending = c.ending;
        ASSERT_NE(::SetTimer(nullptr, 0, 300, &EndLauncher), 0u);
        EXPECT_EQ(frame.DoModal(), IDCANCEL) << c.name;
        EXPECT_EQ(frame.m_hWnd, nullptr) << c.name;
        EXPECT_EQ(g_pForeDlg, nullptr) << c.name;
    }
}

TEST(Dialogs, CenterWindowOnWorkAreaOrOverOwner)
{
    CProbeDialog owner(IDD_SAMPLE_EMPTY);
    ASSERT_TRUE(owner.Create(owner.m_lpszTemplateName, nullptr));
    owner.SetWindowPos(nullptr, 100, 80, 700, 500, SWP_NOZORDER | SWP_SHOWWINDOW);

    RECT rcWork;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcWork, 0);
    const struct {
        const char* name;
        CWnd* pOwner;
        RECT rcExpectedArea;
    } cases[] = {
        {"no owner", nullptr, rcWork},
        {"owner", &owner, {100, 80, 800, 580}},
    };
    for (const auto& c : cases) {
        CProbeDialog dlg(IDD_SAMPLE_EMPTY);
        ASSERT_TRUE(dlg.Create(dlg.m_lpszTemplateName, c.pOwner)) << c.name;
        dlg.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        dlg.CenterWindow();
        RECT rc = WindowRectOf(dlg.m_hWnd);
        EXPECT_EQ(rc.right - rc.left, 300) << c.name;
        EXPECT_NEAR((rc.left + rc.right) / 2, (c.rcExpectedArea.left + c.rcExpectedArea.right) / 2, 1)
            << c.name;
        EXPECT_NEAR((rc.top + rc.bottom) / 2, (c.rcExpectedArea.top + c.rcExpectedArea.bottom) / 2, 1)
            << c.name;
        dlg.DestroyWindow();
    }
    owner.DestroyWindow();
}


// The application object the modal run asks for its main window.
class CTestApp : public CWinApp {
};

// A modal dialog that looks at its owner while it runs, then ends itself
// with a result of its own.
class COwnerProbe : public CDialog {
public:
    COwnerProbe(CWnd* pParent, bool bRefuseCreate = false)
        : CDialog(IDD_SAMPLE_EMPTY, pParent), m_bRefuseCreate(bRefuseCreate) {}
    HWND m_hOwnerSeen = nullptr;
    BOOL m_bOwnerEnabledDuring = TRUE;
    BOOL m_bOwnerVisibleDuring = TRUE;
    int m_nDestroyCalls = 0;

    BOOL DestroyWindow() override
    {
        ++m_nDestroyCalls;
        return CDialog::DestroyWindow();
    }

protected:
    bool m_bRefuseCreate;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        return m_bRefuseCreate ? -1 : CDialog::OnCreate(lpcs);
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        SetTimer(1, 50, nullptr);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR)
    {
        KillTimer(1);
        m_hOwnerSeen = ::GetWindow(m_hWnd, GW_OWNER);
        m_bOwnerEnabledDuring = ::IsWindowEnabled(m_hOwnerSeen);
        m_bOwnerVisibleDuring = ::IsWindowVisible(m_hOwnerSeen);
        EndDialog(42);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwnerProbe, CDialog)
    ON_WM_CREATE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(Dialogs, ModalRunWithAHiddenOwnerDisablesItForTheRun)
{
    // The game window's case: no parent, owned by the hidden main window.
    CTestApp app;
    CProbeDialog owner(IDD_SAMPLE_EMPTY);
    ASSERT_TRUE(owner.Create(owner.m_lpszTemplateName, nullptr));
    ASSERT_FALSE(::IsWindowVisible(owner.m_hWnd));

    const struct {
        const char* name;
        bool bAsParent;         // else as the application's main window
        bool bRefuseCreate;
        BOOL bOwnerEnabledBefore;
    } cases[] = {
        {"main window", false, false, TRUE},
        {"parent", true, false, TRUE},
        {"owner already disabled", false, false, FALSE},
        {"creation fails", false, true, TRUE},
    };
    for (const auto& c : cases) {
        app.m_pMainWnd = c.bAsParent ? nullptr : &owner;
        ::EnableWindow(owner.m_hWnd, c.bOwnerEnabledBefore);
        COwnerProbe dlg(c.bAsParent ? &owner : nullptr, c.bRefuseCreate);
        const INT_PTR nResult = dlg.DoModal();
        // It always ends with DestroyWindow, and leaves no window behind.
        EXPECT_EQ(dlg.m_nDestroyCalls, 1) << c.name;
        EXPECT_EQ(dlg.m_hWnd, nullptr) << c.name;
        // The owner is as it was before the run.
        EXPECT_EQ(::IsWindowEnabled(owner.m_hWnd), c.bOwnerEnabledBefore) << c.name;
        EXPECT_FALSE(::IsWindowVisible(owner.m_hWnd)) << c.name;
        if (c.bRefuseCreate) {
            EXPECT_EQ(nResult, -1) << c.name;
            EXPECT_EQ(dlg.m_hOwnerSeen, nullptr) << c.name;
            continue;
        }
        // EndDialog's result outlives the window.
        EXPECT_EQ(nResult, 42) << c.name;
        EXPECT_EQ(dlg.m_hOwnerSeen, owner.m_hWnd) << c.name;
        EXPECT_FALSE(dlg.m_bOwnerEnabledDuring) << c.name;
        EXPECT_FALSE(dlg.m_bOwnerVisibleDuring) << c.name;
    }
    app.m_pMainWnd = nullptr;
    owner.DestroyWindow();
}

// A modal dialog that another thread ends while the run waits for messages.
class CWaitingDialog : public CDialog {
public:
    explicit CWaitingDialog(bool bDestroy) : CDialog(IDD_SAMPLE_EMPTY), m_bDestroy(bDestroy) {}
    HANDLE m_hThread = nullptr;
    DWORD m_dwSentAt = 0;

    static const UINT kDestroyYourself = WM_APP + 7;

protected:
    bool m_bDestroy;
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_hThread = ::CreateThread(nullptr, 0, &Sender, this, 0, nullptr);
        return TRUE;
    }
    LRESULT OnDestroyYourself(WPARAM, LPARAM)
    {
        ::DestroyWindow(m_hWnd);
        return 0;
    }
    // Waits until the run has nothing left to do, then sends the end.
    static DWORD WINAPI Sender(LPVOID pv)
    {
        CWaitingDialog* pDlg = static_cast<CWaitingDialog*>(pv);
        ::Sleep(500);
        pDlg->m_dwSentAt = ::GetTickCount();
        DWORD_PTR result = 0;
        if (pDlg->m_bDestroy)
            ::SendMessageTimeoutW(pDlg->m_hWnd, kDestroyYourself, 0, 0, SMTO_BLOCK, 5000, &result);
        else
            ::SendMessageTimeoutW(pDlg->m_hWnd, WM_COMMAND, IDCANCEL, 0, SMTO_BLOCK, 5000, &result);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CWaitingDialog, CDialog)
    ON_MESSAGE(CWaitingDialog::kDestroyYourself, &CWaitingDialog::OnDestroyYourself)
END_MESSAGE_MAP()

// Wakes a run that nothing else would wake, so that a failure is a slow
// test rather than a hung one.
void CALLBACK Watchdog(HWND, UINT, UINT_PTR idEvent, DWORD)
{
    ::KillTimer(nullptr, idEvent);
}

TEST(Dialogs, ModalRunEndedWhileWaitingReturnsAtOnce)
{
    for (bool bDestroy : {false, true}) {
        CWaitingDialog dlg(bDestroy);
        const UINT_PTR watchdog = ::SetTimer(nullptr, 0, 4000, &Watchdog);
        const INT_PTR nResult = dlg.DoModal();
        const DWORD dwReturnedAt = ::GetTickCount();
        ::KillTimer(nullptr, watchdog);
        ASSERT_NE(dlg.m_hThread, nullptr);
        ::WaitForSingleObject(dlg.m_hThread, 5000);
        ::CloseHandle(dlg.m_hThread);
        EXPECT_EQ(nResult, IDCANCEL) << bDestroy;
        EXPECT_LT(dwReturnedAt - dlg.m_dwSentAt, 1000u) << bDestroy;
        EXPECT_EQ(dlg.m_hWnd, nullptr) << bDestroy;
    }
}

}  // namespace
