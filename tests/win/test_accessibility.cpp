// What assistive technology and the keyboard get from the launcher's panel
// on Windows, in the launcher's own modal run: the caption buttons' names as
// the system's accessibility reads them, and the dialog manager's tab order
// and keys. Wine's accessibility names a button by its window text but gives
// every button the role of a client area and no default action, so role and
// action can only be checked on Windows itself.
#include "launcher/DemoBackDialog.h"
#include "launcher/DemoForeDialog.h"
#include "launcher/Launcher.h"
#include "res/resource.h"
#include "win_test_util.h"

// Defines the interface identifiers here: with mingw the import library's
// IID_IAccessible is a code thunk, and every call would answer E_NOINTERFACE.
#include <initguid.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The launcher's modal run with `step` called on a timer inside it, each
// call after the run has handled what the previous one posted, with the
// call's number, until it answers false. A run that outlasts its steps is
// closed, so a failing test ends.
using StepFn = bool (*)(int n);
StepFn g_step = nullptr;
int g_nStep = 0;
const int kMaxSteps = 100;

void CALLBACK OnStep(HWND, UINT, UINT_PTR idEvent, DWORD)
{
    const int n = g_nStep++;
    if (n >= kMaxSteps) {
        ::KillTimer(nullptr, idEvent);
        ADD_FAILURE() << "the launcher outlasted its steps";
        ::PostMessageW(g_pBackDlg->m_hWnd, WM_CLOSE, 0, 0);
    } else if (!g_step(n)) {
        ::KillTimer(nullptr, idEvent);
    }
}

INT_PTR RunLauncher(StepFn step)
{
    CDemoBackDialog frame;
    g_pBackDlg = &frame;
    g_step = step;
    g_nStep = 0;
    const UINT_PTR idTimer = ::SetTimer(nullptr, 0, 100, &OnStep);
    EXPECT_NE(idTimer, 0u);
    const INT_PTR result = frame.DoModal();
    ::KillTimer(nullptr, idTimer);
    return result;
}

HWND PanelItem(int nID) { return ::GetDlgItem(g_pForeDlg ? g_pForeDlg->m_hWnd : nullptr, nID); }

std::wstring AccessibleName(HWND hWnd)
{
    IAccessible* pAcc = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(hWnd, OBJID_CLIENT, IID_IAccessible,
                                            reinterpret_cast<void**>(&pAcc))) ||
        !pAcc)
        return L"(no accessible object)";
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR bstrName = nullptr;
    std::wstring name;
    if (pAcc->get_accName(self, &bstrName) == S_OK && bstrName)
        name = bstrName;
    ::SysFreeString(bstrName);
    pAcc->Release();
    return name;
}

std::wstring g_names[2];

TEST(Accessibility, CaptionButtonsAreNamed)
{
    RunLauncher([](int) {
        g_names[0] = AccessibleName(PanelItem(IDC_BTN_MINIMIZE));
        g_names[1] = AccessibleName(PanelItem(IDC_BTN_CLOSE));
        ::PostMessageW(g_pBackDlg->m_hWnd, WM_CLOSE, 0, 0);
        return false;
    });
    EXPECT_EQ(g_names[0], L"最小化");
    EXPECT_EQ(g_names[1], L"关闭");
}

// A key as the keyboard gives it to the focused window: queued, so the
// modal run pre-translates it.
void PostKey(UINT vk)
{
    HWND hFocus = ::GetFocus();
    ::PostMessageW(hFocus, WM_KEYDOWN, vk, 1);
    ::PostMessageW(hFocus, WM_KEYUP, vk, 0xC0000001);
}

// The control that has the keyboard at each step (0: none of the panel's).
std::vector<int> g_focusIds;

// The dialog manager in the launcher's run: the close button, first in the
// template, has the keyboard at start but is not yet the default button, so
// Enter does nothing; Tab goes round the template's order and makes the
// button it reaches the default one, which Enter then presses.
TEST(Accessibility, TabGoesInTemplateOrderAndEnterPressesTheButtonReached)
{
    g_focusIds.clear();
    const INT_PTR result = RunLauncher([](int n) {
        if (n <= 4)
            g_focusIds.push_back(::GetDlgCtrlID(::GetFocus()));
        if (n <= 3)
            PostKey(n == 0 ? VK_RETURN : VK_TAB);
        else if (n == 4)
            PostKey(VK_RETURN);
        return true;   // until the run ends
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(g_focusIds, (std::vector<int>{IDC_BTN_CLOSE, IDC_BTN_CLOSE, IDC_BTN_MINIMIZE,
                                            IDC_LAUNCHER_BROWSER, IDC_BTN_CLOSE}));
}

bool g_bIconic = false;

// The last steps of a run that minimizes the launcher: wait a while for the
// frame to be minimized, then close it.
bool CloseOnceIconic(int n)
{
    g_bIconic = ::IsIconic(g_pBackDlg->m_hWnd) != FALSE;
    if (!g_bIconic && n < 50)
        return true;
    ::PostMessageW(g_pBackDlg->m_hWnd, WM_CLOSE, 0, 0);
    return false;
}

// Arrows move round the panel's one group in template order (close,
// minimize, the browser) and wrap; the push button they reach becomes the
// default one, which Enter presses.
TEST(Accessibility, ArrowsGoRoundTheGroupAndEnterPressesTheButtonReached)
{
    static const UINT kKeys[] = {VK_RIGHT, VK_LEFT, VK_LEFT, VK_TAB, VK_RIGHT, VK_RETURN};
    g_focusIds.clear();
    g_bIconic = false;
    RunLauncher([](int n) {
        const int nKeys = int(sizeof(kKeys) / sizeof(kKeys[0]));
        if (n < nKeys) {
            g_focusIds.push_back(::GetDlgCtrlID(::GetFocus()));
            PostKey(kKeys[n]);
            return true;
        }
        return CloseOnceIconic(n);
    });
    EXPECT_EQ(g_focusIds, (std::vector<int>{IDC_BTN_CLOSE, IDC_BTN_MINIMIZE, IDC_BTN_CLOSE,
                                            IDC_LAUNCHER_BROWSER, IDC_BTN_CLOSE,
                                            IDC_BTN_MINIMIZE}));
    EXPECT_TRUE(g_bIconic);
}

bool g_bRunning = false;

// A button lets go of a held Space when it loses the keyboard: Space down on
// close, Tab away, Space up; Space down on minimize, back to close, Space
// up: neither button is clicked.
TEST(Accessibility, HeldSpaceIsLetGoWhenTheButtonLosesTheKeyboard)
{
    g_focusIds.clear();
    g_bRunning = false;
    RunLauncher([](int n) {
        HWND hFocus = ::GetFocus();
        switch (n) {
        case 0:
            ::PostMessageW(hFocus, WM_KEYDOWN, VK_SPACE, 1);
            PostKey(VK_TAB);
            return true;
        case 1:
            ::PostMessageW(hFocus, WM_KEYUP, VK_SPACE, 0xC0000001);
            ::PostMessageW(hFocus, WM_KEYDOWN, VK_SPACE, 1);
            PostKey(VK_LEFT);
            return true;
        case 2:
            g_focusIds.push_back(::GetDlgCtrlID(hFocus));
            ::PostMessageW(hFocus, WM_KEYUP, VK_SPACE, 0xC0000001);
            return true;
        case 10:
            g_bRunning = !::IsIconic(g_pBackDlg->m_hWnd);
            ::PostMessageW(g_pBackDlg->m_hWnd, WM_CLOSE, 0, 0);
            return false;
        default:
            return true;
        }
    });
    EXPECT_EQ(g_focusIds, std::vector<int>{IDC_BTN_CLOSE});
    EXPECT_TRUE(g_bRunning) << "a Space let go elsewhere clicked a button";
}

TEST(Accessibility, SpaceOnTheMinimizeButtonMinimizes)
{
    g_focusIds.clear();
    g_bIconic = false;
    RunLauncher([](int n) {
        if (n == 0) {
            PostKey(VK_TAB);
            return true;
        }
        if (n == 1) {
            g_focusIds.push_back(::GetDlgCtrlID(::GetFocus()));
            PostKey(VK_SPACE);
            return true;
        }
        return CloseOnceIconic(n);
    });
    EXPECT_EQ(g_focusIds, std::vector<int>{IDC_BTN_MINIMIZE});
    EXPECT_TRUE(g_bIconic);
}

}  // namespace
