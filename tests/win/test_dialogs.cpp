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

}  // namespace
