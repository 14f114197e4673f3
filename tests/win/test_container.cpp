// The control container: templates with class-id controls, the browser
// control hosted and bound by id, ambient properties, teardown.
#include "afxocc.h"
#include "res/resource.h"
#include "win_test_util.h"

#include <exdisp.h>
#include <idispids.h>
#include <olectl.h>

#include <gtest/gtest.h>

namespace {

std::vector<BYTE> TemplateBytes(UINT nID)
{
    HINSTANCE hInst = AfxGetResourceHandle();
    HRSRC hRes = ::FindResourceW(hInst, MAKEINTRESOURCEW(nID), MAKEINTRESOURCEW(5));
    if (!hRes)
        return {};
    const BYTE* p = static_cast<const BYTE*>(::LockResource(::LoadResource(hInst, hRes)));
    return std::vector<BYTE>(p, p + ::SizeofResource(hInst, hRes));
}

WORD ItemCount(const std::vector<BYTE>& tmpl)
{
    WORD n = 0;
    memcpy(&n, tmpl.data() + 16, sizeof(n));   // after version, signature, help id and styles
    return n;
}

TEST(Container, TemplatesLoseTheirClassIdControls)
{
    const struct {
        UINT nTemplate;
        WORD nKept;
        UINT nControlID;   // 0: no class-id control
        RECT rcDlgUnits;
    } cases[] = {
        {IDD_LAUNCHER_PANEL, 2, IDC_LAUNCHER_BROWSER, {84, 122, 604, 387}},
        {IDD_GAME_WINDOW, 0, IDC_GAME_BROWSER, {7, 7, 304, 158}},
        {IDD_LAUNCHER_FRAME, 0, 0, {}},
        {IDD_SAMPLE_CONTROLS, 10, 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> original = TemplateBytes(c.nTemplate);
        ASSERT_FALSE(original.empty()) << c.nTemplate;
        COleDlgTemplate tmpl;
        ASSERT_TRUE(tmpl.Load(original.data(), original.size())) << c.nTemplate;
        EXPECT_EQ(ItemCount(tmpl.bytes), c.nKept) << c.nTemplate;
        if (c.nControlID == 0) {
            EXPECT_TRUE(tmpl.controls.empty()) << c.nTemplate;
            EXPECT_EQ(tmpl.bytes, original) << c.nTemplate;
            continue;
        }
        ASSERT_EQ(tmpl.controls.size(), 1u) << c.nTemplate;
        const COleDlgTemplate::Control& ctl = tmpl.controls[0];
        EXPECT_EQ(ctl.nID, c.nControlID);
        EXPECT_TRUE(IsEqualCLSID(ctl.clsid, CLSID_WebBrowser));
        EXPECT_EQ(ctl.dwStyle, DWORD(WS_CHILD | WS_VISIBLE | WS_TABSTOP));
        EXPECT_TRUE(SameRect(ctl.rcDlgUnits, c.rcDlgUnits)) << c.nTemplate;
    }

    // A cut template is refused or read whole, never read past its end.
    std::vector<BYTE> panel = TemplateBytes(IDD_LAUNCHER_PANEL);
    for (size_t n = 0; n < panel.size(); ++n) {
        std::vector<BYTE> cut(panel.begin(), panel.begin() + long(n));
        COleDlgTemplate tmpl;
        if (tmpl.Load(cut.data(), cut.size()))
            EXPECT_EQ(tmpl.controls.size(), 1u) << n;
    }
}

TEST(Container, BrowserIsHostedBoundAndTornDown)
{
    CDialog dlg(IDD_GAME_WINDOW);
    ASSERT_TRUE(dlg.Create(dlg.m_lpszTemplateName, nullptr));
    HWND hDlg = dlg.m_hWnd;
    HWND hBrowser = ::GetDlgItem(hDlg, IDC_GAME_BROWSER);
    ASSERT_NE(hBrowser, nullptr);
    wchar_t cls[64] = L"";
    ::GetClassNameW(hBrowser, cls, 64);
    EXPECT_STREQ(cls, L"Shell Embedding");
    EXPECT_EQ(::GetParent(hBrowser), hDlg);
    EXPECT_TRUE(::GetWindowLongW(hBrowser, GWL_STYLE) & WS_VISIBLE);

    RECT rcExpected = {7, 7, 304, 158};
    ::MapDialogRect(hDlg, &rcExpected);
    RECT rc = WindowRectOf(hBrowser);
    ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_TRUE(SameRect(rc, rcExpected));

    CWnd browser;
    CDataExchange dx(&dlg, FALSE);
    DDX_Control(&dx, IDC_GAME_BROWSER, browser);
    EXPECT_EQ(browser.m_hWnd, hBrowser);
    ASSERT_NE(browser.m_pCtrlSite, nullptr);
    ASSERT_NE(browser.m_pCtrlSite->m_pDispatch, nullptr);
    IWebBrowser2* pWebBrowser = nullptr;
    EXPECT_EQ(browser.m_pCtrlSite->m_pDispatch->QueryInterface(
                  IID_IWebBrowser2, reinterpret_cast<void**>(&pWebBrowser)), S_OK);
    if (pWebBrowser)
        pWebBrowser->Release();

    // The site answers the control's ambient property queries.
    IDispatch* pAmbient = nullptr;
    ASSERT_EQ(static_cast<IOleClientSite*>(browser.m_pCtrlSite)->QueryInterface(
                  IID_IDispatch, reinterpret_cast<void**>(&pAmbient)), S_OK);
    const struct {
        DISPID dispid;
        HRESULT hr;
        VARTYPE vt;
        LONG value;   // boolVal or lVal
    } ambient[] = {
        {DISPID_AMBIENT_USERMODE, S_OK, VT_BOOL, VARIANT_TRUE},
        {DISPID_AMBIENT_UIDEAD, S_OK, VT_BOOL, VARIANT_FALSE},
        {DISPID_AMBIENT_OFFLINEIFNOTCONNECTED, S_OK, VT_BOOL, VARIANT_FALSE},
        {DISPID_AMBIENT_SILENT, S_OK, VT_BOOL, VARIANT_FALSE},
        {DISPID_AMBIENT_LOCALEID, S_OK, VT_I4, LONG(::GetUserDefaultLCID())},
        {-5512 /* download control: the control's own default */, DISP_E_MEMBERNOTFOUND, VT_EMPTY, 0},
        {12345, DISP_E_MEMBERNOTFOUND, VT_EMPTY, 0},
    };
    for (const auto& a : ambient) {
        VARIANT v;
        ::VariantInit(&v);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        EXPECT_EQ(pAmbient->Invoke(a.dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v,
                                   nullptr, nullptr), a.hr) << a.dispid;
        EXPECT_EQ(v.vt, a.vt) << a.dispid;
        if (a.vt == VT_BOOL)
            EXPECT_EQ(v.boolVal, VARIANT_BOOL(a.value)) << a.dispid;
        else if (a.vt == VT_I4)
            EXPECT_EQ(v.lVal, a.value) << a.dispid;
    }
    pAmbient->Release();

    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_EQ(browser.m_hWnd, nullptr);
    EXPECT_EQ(browser.m_pCtrlSite, nullptr);
    EXPECT_EQ(AfxFindControlSite(hDlg, IDC_GAME_BROWSER), nullptr);
}

}  // namespace
