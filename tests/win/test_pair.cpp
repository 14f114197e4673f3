// The launcher's frame and panel as the class library brings them up on
// Windows: geometry, styles, hover images, minimize and restore.
#include "launcher/DemoBackDialog.h"
#include "launcher/DemoForeDialog.h"
#include "launcher/Launcher.h"
#include "res/resource.h"
#include "win_test_util.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The window size to expect whenever the real picture loads. PairTest and PairVariants both
// compare against it, so a picture of another size means changing these numbers.
const int kPictureWidth = 986;
const int kPictureHeight = 681;

// The frame created modeless and shown, as its modal run would show it.
class PairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_pBackDlg = &m_frame;
        ASSERT_TRUE(m_frame.Create(m_frame.m_lpszTemplateName, nullptr));
        m_frame.ShowWindow(SW_SHOWNORMAL);
        PumpFor(100);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use m_hPanel
        // without checking it again.
        ASSERT_NE(g_pForeDlg, nullptr);
        m_hPanel = g_pForeDlg->m_hWnd;
    }
    void TearDown() override
    {
        // Destroying an owner window also destroys the windows it owns, so the panel goes here too
        // and m_hPanel is dead afterwards.
        m_frame.DestroyWindow();
        PumpFor(50);
    }

    CDemoBackDialog m_frame;
    HWND m_hPanel = nullptr;
};

TEST_F(PairTest, PanelCoversFrameAtThePicturesSize)
{
    RECT rcFrame = WindowRectOf(m_frame.m_hWnd);
    EXPECT_EQ(rcFrame.right - rcFrame.left, kPictureWidth);
    EXPECT_EQ(rcFrame.bottom - rcFrame.top, kPictureHeight);
    RECT rcPanel = WindowRectOf(m_hPanel);
    EXPECT_TRUE(SameRect(rcPanel, rcFrame)) << rcPanel.left << "," << rcPanel.top << " " << rcPanel.right << "," << rcPanel.bottom << " vs " << rcFrame.left << "," << rcFrame.top << " " << rcFrame.right << "," << rcFrame.bottom;
    EXPECT_TRUE(::IsWindowVisible(m_hPanel));
    EXPECT_EQ(::GetWindow(m_hPanel, GW_OWNER), m_frame.m_hWnd);
    // Owned popups stay above their owner.
    POINT pt = {rcFrame.left + 300, rcFrame.top + 400};
    // The point is 300 right and 400 down, inside the 986 by 681 frame, so both windows cover it.
    // The hit may be a control on the panel, hence the IsChild alternative.
    HWND hTop = ::WindowFromPoint(pt);
    EXPECT_TRUE(hTop == m_hPanel || ::IsChild(m_hPanel, hTop));
}

TEST_F(PairTest, WindowsAreRestyledAfterInit)
{
    const DWORD panelStyle = DWORD(::GetWindowLongW(m_hPanel, GWL_STYLE));
    const DWORD panelExStyle = DWORD(::GetWindowLongW(m_hPanel, GWL_EXSTYLE));
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so a zero result rules out a plain border
    // as well.
    EXPECT_EQ(panelStyle & (WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME), 0u);
    EXPECT_NE(panelStyle & WS_POPUP, 0u);
    EXPECT_NE(panelExStyle & WS_EX_LAYERED, 0u);
    EXPECT_EQ(panelExStyle & (WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME), 0u);

    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    // This call fails on a window that has the layered style but never had its attributes set, so
    // it proves more than the style bit. The flags must then be the colour key alone, which leaves
    // alpha without effect.
    ASSERT_TRUE(::GetLayeredWindowAttributes(m_hPanel, &key, &alpha, &flags));
    EXPECT_EQ(key, RGB(0, 255, 0));
    EXPECT_EQ(flags, DWORD(LWA_COLORKEY));

    const DWORD frameStyle = DWORD(::GetWindowLongW(m_frame.m_hWnd, GWL_STYLE));
    EXPECT_EQ(frameStyle & (WS_CHILD | WS_CAPTION), 0u);
    EXPECT_NE(DWORD(::GetWindowLongW(m_frame.m_hWnd, GWL_EXSTYLE)) & WS_EX_LAYERED, 0u);
}

TEST_F(PairTest, OneBrushForEveryDialogBackground)
{
    HDC hdc = ::GetDC(m_hPanel);
    HBRUSH first = reinterpret_cast<HBRUSH>(
        ::SendMessageW(m_hPanel, WM_CTLCOLORDLG, WPARAM(hdc), LPARAM(m_hPanel)));
    // Windows does not free the brush a dialog returns, so making one per message would leak a GDI
    // object at each repaint. All 50 further messages must return the first handle.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(reinterpret_cast<HBRUSH>(::SendMessageW(m_hPanel, WM_CTLCOLORDLG, WPARAM(hdc),
                                                          LPARAM(m_hPanel))),
                  first);
    ::ReleaseDC(m_hPanel, hdc);
    LOGBRUSH lb = {};
    ASSERT_EQ(::GetObjectW(first, sizeof(lb), &lb), int(sizeof(lb)));
    EXPECT_EQ(lb.lbStyle, UINT(BS_SOLID));
    // The same green as the panel's colour key, which is what makes the bare background
    // transparent. The two must change together.
    EXPECT_EQ(lb.lbColor, RGB(0, 255, 0));
}

// Counts BM_SETIMAGE per button.
std::map<HWND, int> g_setImageCount;
// The buttons' previous procedures, kept for forwarding and for putting back. A missing entry
// would give CallWindowProcW a null procedure.
std::map<HWND, WNDPROC> g_buttonProcs;

LRESULT CALLBACK CountingButtonProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == BM_SETIMAGE)
        ++g_setImageCount[hWnd];
    return ::CallWindowProcW(g_buttonProcs[hWnd], hWnd, message, wParam, lParam);
}

TEST_F(PairTest, HoverPollSetsImagesOnlyOnChange)
{
    HWND hMin = ::GetDlgItem(m_hPanel, IDC_BTN_MINIMIZE);
    HWND hClose = ::GetDlgItem(m_hPanel, IDC_BTN_CLOSE);
    ASSERT_TRUE(hMin && hClose);
    // Images set while the dialog came up are not counted, because the buttons are subclassed only
    // after that.
    g_setImageCount.clear();
    for (HWND h : {hMin, hClose})
        g_buttonProcs[h] = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
            h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingButtonProc)));

    auto centre = [](HWND h) {
        RECT rc = WindowRectOf(h);
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    };
    RECT rcPanel = WindowRectOf(m_hPanel);
    const POINT away = {rcPanel.left + 400, rcPanel.top + 400};

    // Cumulative image changes after the pointer rests for a few ticks.
    struct Step {
        const char* where;
        POINT pt;
        // Entering and leaving a button each set its image once. Moving from minimize to close
        // does both, taking the totals from 1, 0 to 2, 1. As totals run on, the rows depend on
        // their order.
        int minimizeSets;
        int closeSets;
    } steps[] = {
        {"away", away, 0, 0},
        {"minimize", centre(hMin), 1, 0},
        {"minimize, resting", centre(hMin), 1, 0},
        {"close", centre(hClose), 2, 1},
        {"away again", away, 2, 2},
    };
    for (const Step& s : steps) {
        ::SetCursorPos(s.pt.x, s.pt.y);
        PumpFor(500);
        // A button that got no image message has no entry yet, and operator[] then yields the 0
        // that the first row expects.
        EXPECT_EQ(g_setImageCount[hMin], s.minimizeSets) << s.where;
        EXPECT_EQ(g_setImageCount[hClose], s.closeSets) << s.where;
    }
    for (HWND h : {hMin, hClose})
        ::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_buttonProcs[h]));
}

TEST_F(PairTest, MinimizeHidesPanelAndRestoreBringsItBack)
{
    ::SendMessageW(m_hPanel, WM_COMMAND, MAKEWPARAM(IDC_BTN_MINIMIZE, BN_CLICKED),
                   LPARAM(::GetDlgItem(m_hPanel, IDC_BTN_MINIMIZE)));
    PumpFor(100);
    EXPECT_TRUE(::IsIconic(m_frame.m_hWnd));
    // A minimized window still counts as visible to IsWindowVisible, so the frame is tested with
    // IsIconic and only the panel by visibility.
    EXPECT_FALSE(::IsWindowVisible(m_hPanel));

    m_frame.ShowWindow(SW_RESTORE);
    PumpFor(100);
    EXPECT_FALSE(::IsIconic(m_frame.m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(m_hPanel));
    EXPECT_TRUE(SameRect(WindowRectOf(m_hPanel), WindowRectOf(m_frame.m_hWnd)));
    RECT rc = WindowRectOf(m_frame.m_hWnd);
    EXPECT_EQ(rc.right - rc.left, kPictureWidth);
}

// A frame whose picture is missing or undecodable, or that has no panel.
class CTestFrame : public CBackDialogBase {
public:
    enum Picture { kReal, kNone, kUndecodable };
    CTestFrame(Picture picture, bool bPanel) : m_bPanel(bPanel)
    {
        if (picture != kReal) {
            delete m_pImage;
            // A failed load still gives a non-null Image whose status is an error, so kUndecodable
            // exercises a different path from kNone.
            m_pImage = picture == kNone ? nullptr : new Gdiplus::Image(L"Z:\\no\\such.png");
        }
    }
    CForeDialogBase* CreateForeDialog() override
    {
        return m_bPanel ? new CDemoForeDialog(this) : nullptr;
    }

private:
    bool m_bPanel;
};

TEST(PairVariants, FrameWithoutPictureOrPanelStillComesUp)
{
    struct Case {
        const char* name;
        CTestFrame::Picture picture;
        bool bPanel;
        bool bPictureSize;
    } cases[] = {
        {"no panel", CTestFrame::kReal, false, true},
        {"undecodable picture", CTestFrame::kUndecodable, true, false},
        {"no picture object", CTestFrame::kNone, true, false},
    };
    for (const Case& c : cases) {
        CTestFrame frame(c.picture, c.bPanel);
        g_pBackDlg = &frame;
        ASSERT_TRUE(frame.Create(frame.m_lpszTemplateName, nullptr)) << c.name;
        frame.ShowWindow(SW_SHOWNORMAL);
        PumpFor(100);
        RECT rc = WindowRectOf(frame.m_hWnd);
        // Compares two booleans: without a usable picture, a difference in either width or height
        // makes the left side false, as the row expects.
        EXPECT_EQ(rc.right - rc.left == kPictureWidth && rc.bottom - rc.top == kPictureHeight,
                  c.bPictureSize) << c.name;
        if (c.bPanel) {
            ASSERT_NE(g_pForeDlg, nullptr) << c.name;
            EXPECT_TRUE(SameRect(WindowRectOf(g_pForeDlg->m_hWnd), rc)) << c.name;
        }
        EXPECT_TRUE(frame.DestroyWindow()) << c.name;
        EXPECT_EQ(frame.m_hWnd, nullptr) << c.name;
        // Checked without pumping, so the pointer must be cleared by the time DestroyWindow
        // returns. Otherwise the next row's null check could pass on the panel of this one.
        EXPECT_EQ(g_pForeDlg, nullptr) << c.name;
    }
}

}  // namespace
