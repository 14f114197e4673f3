/*
 * Invokes a method on a dialog's browser control; the event sink prints the URL it receives and
 * sets the event's BOOL to TRUE.
 */
#include "afxocc.h"
#include "res/resource.h"
#include "win_test_util.h"
#include <gtest/gtest.h>
#include <cstdio>
class CHomeDlg : public CDialog {
public:
    CHomeDlg() : CDialog(IDD_GAME_WINDOW) {}
    void Before(IDispatch*, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*, BOOL* c) { printf("home -> %ls\n", url->vt == VT_BSTR ? url->bstrVal : L"?"); *c = TRUE; }
    DECLARE_EVENTSINK_MAP()
};
BEGIN_EVENTSINK_MAP(CHomeDlg, CDialog)
    ON_EVENT(CHomeDlg, IDC_GAME_BROWSER, 250, CHomeDlg::Before, VTS_DISPATCH VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PBOOL)
END_EVENTSINK_MAP()
TEST(ZProbe, Home)
{
    // The constructor stored the template ID here, so the modeless Create reuses it.
    CHomeDlg d; ASSERT_TRUE(d.Create(d.m_lpszTemplateName, nullptr));
    // Attaches w to the existing control; no data is saved back.
    CWnd w; CDataExchange dx(&d, FALSE); DDX_Control(&dx, IDC_GAME_BROWSER, w);
    w.InvokeHelper(102, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
    // Destroys the windows while w still exists, so w detaches before its destructor runs.
    d.DestroyWindow();
}
