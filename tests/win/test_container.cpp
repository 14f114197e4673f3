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
    COleControlSite* pSite = static_cast<COleControlSite*>(browser.m_pCtrlSite);
    ASSERT_NE(pSite->m_pDispatch, nullptr);
    IWebBrowser2* pWebBrowser = nullptr;
    EXPECT_EQ(pSite->m_pDispatch->QueryInterface(
                  IID_IWebBrowser2, reinterpret_cast<void**>(&pWebBrowser)), S_OK);
    if (pWebBrowser)
        pWebBrowser->Release();

    // The site answers the control's ambient property queries.
    IDispatch* pAmbient = nullptr;
    ASSERT_EQ(static_cast<IOleClientSite*>(pSite)->QueryInterface(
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


// A dialog template built by hand: a button (1), the browser (2) and a
// button (3), in either form, with or without a font.
std::vector<BYTE> BuildTemplate(bool bExtended, DWORD dwStyle, const vres::ResId& windowClass,
                                bool bBrowser = true)
{
    std::vector<BYTE> b;
    auto w = [&b](WORD v) { b.push_back(BYTE(v)); b.push_back(BYTE(v >> 8)); };
    auto d = [&w](DWORD v) { w(WORD(v)); w(WORD(v >> 16)); };
    auto sz = [&w](LPCWSTR p) { do w(WORD(*p)); while (*p++); };
    auto align = [&b] { while (b.size() % 4) b.push_back(0); };
    if (bExtended) {
        w(1); w(0xFFFF); d(0); d(0); d(dwStyle);
    } else {
        d(dwStyle); d(0);
    }
    w(bBrowser ? 3 : 2);
    w(0); w(0); w(200); w(150);
    w(0);   // no menu
    if (windowClass.isId) {
        w(0xFFFF); w(windowClass.id);
    } else {
        for (char16_t c : windowClass.name) w(WORD(c));
        w(0);
    }
    sz(L"form");
    if (dwStyle & DS_SETFONT) {
        w(8);
        if (bExtended) {
            w(400); b.push_back(0); b.push_back(1);
        }
        sz(L"MS Shell Dlg");
    }
    const struct {
        WORD id;
        LPCWSTR cls;   // null: the button class ordinal
        short x, y, cx, cy;
    } items[] = {
        {1, nullptr, 5, 5, 40, 14},
        {2, L"{8856F961-340A-11D0-A96B-00C04FD705A2}", 5, 25, 150, 100},
        {3, nullptr, 50, 5, 40, 14},
    };
    for (const auto& it : items) {
        if (!bBrowser && it.cls)
            continue;
        align();
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        if (bExtended) {
            d(0); d(0); d(style);
        } else {
            d(style); d(0);
        }
        w(WORD(it.x)); w(WORD(it.y)); w(WORD(it.cx)); w(WORD(it.cy));
        if (bExtended)
            d(it.id);
        else
            w(it.id);
        if (it.cls) {
            sz(it.cls);
        } else {
            w(0xFFFF); w(0x80);
        }
        sz(L"b");
        w(0);   // no creation data
    }
    return b;
}

// Records that its initialisation ran.
class CInitProbe : public CDialog {
public:
    bool m_bInit = false;
    BOOL OnInitDialog() override
    {
        m_bInit = true;
        return CDialog::OnInitDialog();
    }
};

TEST(Container, TemplatesOfEitherFormHostTheirControlsInTabOrder)
{
    const struct {
        const char* name;
        bool bExtended;
        DWORD dwFont;
    } cases[] = {
        {"extended, shell font", true, DS_SETFONT | DS_FIXEDSYS},
        {"extended, fixed system font without a font record", true, DS_FIXEDSYS},
        {"extended, no font", true, 0},
        {"old form, font", false, DS_SETFONT},
        {"old form, fixed system font without a font record", false, DS_FIXEDSYS},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> tmpl =
            BuildTemplate(c.bExtended, WS_POPUP | WS_CAPTION | c.dwFont, vres::ResId());
        CInitProbe dlg;
        HWND hDlg = AfxCreateDialogIndirect(&dlg, tmpl.data(), tmpl.size(), nullptr, 0, nullptr);
        ASSERT_NE(hDlg, nullptr) << c.name;
        EXPECT_EQ(dlg.m_hWnd, hDlg) << c.name;
        EXPECT_TRUE(dlg.m_bInit) << c.name;
        HWND hFirst = ::GetDlgItem(hDlg, 1), hBrowser = ::GetDlgItem(hDlg, 2),
             hLast = ::GetDlgItem(hDlg, 3);
        ASSERT_TRUE(hFirst && hBrowser && hLast) << c.name;
        wchar_t cls[64] = L"";
        ::GetClassNameW(hBrowser, cls, 64);
        EXPECT_STREQ(cls, L"Shell Embedding") << c.name;
        EXPECT_NE(AfxFindControlSite(hDlg, 2), nullptr) << c.name;
        EXPECT_EQ(::GetWindow(hFirst, GW_HWNDNEXT), hBrowser) << c.name;
        EXPECT_EQ(::GetWindow(hBrowser, GW_HWNDNEXT), hLast) << c.name;
        RECT rcExpected = {5, 25, 155, 125};
        ::MapDialogRect(hDlg, &rcExpected);
        RECT rc = WindowRectOf(hBrowser);
        ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
        EXPECT_TRUE(SameRect(rc, rcExpected)) << c.name;
        dlg.DestroyWindow();
    }
}

LRESULT CALLBACK OwnDialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefDlgProcW(hWnd, message, wParam, lParam);
}

TEST(Container, DialogOfItsOwnClassIsAttachedWhetherNamedOrGivenAsOrdinal)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &OwnDialogProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = L"VornakOwnDialog";
    const ATOM atom = ::RegisterClassW(&wc);
    ASSERT_NE(atom, 0);

    const struct {
        const char* name;
        vres::ResId windowClass;
        LPCWSTR expectedClass;
    } cases[] = {
        {"standard class", vres::ResId(), L"#32770"},
        {"class by name", vres::ResId::Name(u"VornakOwnDialog"), L"VornakOwnDialog"},
        {"class by ordinal", vres::ResId::Id(atom), L"VornakOwnDialog"},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> tmpl = BuildTemplate(true, WS_POPUP | WS_CAPTION, c.windowClass, false);
        CInitProbe dlg;
        HWND hDlg = AfxCreateDialogIndirect(&dlg, tmpl.data(), tmpl.size(), nullptr, 0, nullptr);
        ASSERT_NE(hDlg, nullptr) << c.name;
        wchar_t cls[64] = L"";
        ::GetClassNameW(hDlg, cls, 64);
        EXPECT_STREQ(cls, c.expectedClass) << c.name;
        EXPECT_EQ(dlg.m_hWnd, hDlg) << c.name;
        EXPECT_EQ(CWnd::FromHandlePermanent(hDlg), &dlg) << c.name;
        EXPECT_TRUE(dlg.m_bInit) << c.name;
        dlg.DestroyWindow();
        EXPECT_EQ(dlg.m_hWnd, nullptr) << c.name;
    }
    ::UnregisterClassW(L"VornakOwnDialog", AfxGetInstanceHandle());
}

TEST(Container, SetWindowPosOnTheWrapperGoesThroughTheSite)
{
    CDialog dlg(IDD_LAUNCHER_PANEL);
    ASSERT_TRUE(dlg.Create(dlg.m_lpszTemplateName, nullptr));
    CWnd browser;
    CDataExchange dx(&dlg, FALSE);
    DDX_Control(&dx, IDC_LAUNCHER_BROWSER, browser);
    ASSERT_NE(browser.m_pCtrlSite, nullptr);
    IOleInPlaceSite* pSite = static_cast<COleControlSite*>(browser.m_pCtrlSite);
    RECT rcClient;
    ::GetClientRect(dlg.m_hWnd, &rcClient);

    const struct {
        const char* name;
        int x, y, cx, cy;
        UINT nFlags;
        RECT rcExpected;
    } cases[] = {
        {"move and size", 66, 148, 868, 536, SWP_NOZORDER | SWP_NOACTIVATE, {66, 148, 934, 684}},
        {"size only", 0, 0, 400, 100, SWP_NOZORDER | SWP_NOMOVE, {66, 148, 466, 248}},
        {"move only", 5, 6, 1, 1, SWP_NOZORDER | SWP_NOSIZE, {5, 6, 405, 106}},
        {"to the top of the stack", 0, 0, 300, 200, 0, {0, 0, 300, 200}},
        {"minimized parent", 0, 0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(browser.SetWindowPos(nullptr, c.x, c.y, c.cx, c.cy, c.nFlags)) << c.name;
        RECT rcWnd = WindowRectOf(browser.m_hWnd);
        ::MapWindowPoints(nullptr, dlg.m_hWnd, reinterpret_cast<POINT*>(&rcWnd), 2);
        EXPECT_TRUE(SameRect(rcWnd, c.rcExpected)) << c.name;

        IOleInPlaceFrame* pFrame = nullptr;
        IOleInPlaceUIWindow* pDoc = nullptr;
        RECT rcPos = {}, rcClip = {};
        OLEINPLACEFRAMEINFO info = {};
        info.cb = sizeof(info);
        ASSERT_EQ(pSite->GetWindowContext(&pFrame, &pDoc, &rcPos, &rcClip, &info), S_OK);
        if (pFrame)
            pFrame->Release();
        EXPECT_TRUE(SameRect(rcPos, c.rcExpected)) << c.name;
        EXPECT_TRUE(SameRect(rcClip, rcClient)) << c.name;
        EXPECT_EQ(info.hwndFrame, dlg.m_hWnd) << c.name;
    }
    // Without SWP_NOZORDER it went to the top of the dialog's children.
    EXPECT_EQ(::GetWindow(dlg.m_hWnd, GW_CHILD), browser.m_hWnd);
    dlg.DestroyWindow();
}

// An active object that records the keys it is offered and takes them when
// told to.
class CFakeActiveObject : public IOleInPlaceActiveObject {
public:
    LONG m_lRefs = 1;
    bool m_bTake = false;
    std::vector<MSG> m_offered;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IOleWindow) &&
            !IsEqualIID(riid, IID_IOleInPlaceActiveObject))
            return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_lRefs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_lRefs); }
    STDMETHODIMP GetWindow(HWND* phwnd) override
    {
        *phwnd = nullptr;
        return E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG pMsg) override
    {
        m_offered.push_back(*pMsg);
        return m_bTake ? S_OK : S_FALSE;
    }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
};

// Counts the F5 presses that reach the browser's own inner window.
int g_nInnerKeys = 0;
WNDPROC g_pfnInnerProc = nullptr;

LRESULT CALLBACK CountingInnerProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && wParam == VK_F5)
        ++g_nInnerKeys;
    return ::CallWindowProcW(g_pfnInnerProc, hWnd, message, wParam, lParam);
}

// A modal dialog hosting the browser; each timer tick takes one step.
class CKeyDialog : public CDialog {
public:
    CKeyDialog() : CDialog(IDD_GAME_WINDOW) {}
    CWnd m_browser;
    CFakeActiveObject m_active;
    HWND m_hInner = nullptr;
    int m_nStep = 0;
    std::vector<int> m_innerKeysAfterStep;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_GAME_BROWSER, m_browser);
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // As a control does when it becomes active.
        if (auto* pSite = static_cast<COleControlSite*>(m_browser.m_pCtrlSite))
            pSite->SetActiveObject(&m_active, nullptr);
        // The control makes its inner window for its first page.
        static const BYTE params[] = VTS_BSTR;
        m_browser.InvokeHelper(104, DISPATCH_METHOD, VT_EMPTY, nullptr, params, L"about:blank");
        SetTimer(1, 100, nullptr);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR)
    {
        if (m_nStep == 0) {
            m_hInner = ::GetWindow(m_browser.m_hWnd, GW_CHILD);
            if (!m_hInner) {
                EndDialog(-1);
                return;
            }
            g_nInnerKeys = 0;
            g_pfnInnerProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
                m_hInner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingInnerProc)));
        } else {
            m_innerKeysAfterStep.push_back(g_nInnerKeys);
        }
        switch (m_nStep++) {
        case 0:   // for the control, taken by it
            m_active.m_bTake = true;
            ::PostMessageW(m_hInner, WM_KEYDOWN, VK_F5, 1);
            break;
        case 1:   // for the control, left by it
            m_active.m_bTake = false;
            ::PostMessageW(m_hInner, WM_KEYDOWN, VK_F5, 1);
            break;
        case 2:   // for a window that is no control's
            m_active.m_bTake = true;
            ::PostMessageW(m_hWnd, WM_KEYDOWN, VK_F5, 1);
            break;
        default:
            KillTimer(1);
            ::SetWindowLongPtrW(m_hInner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_pfnInnerProc));
            EndDialog(IDOK);
            break;
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CKeyDialog, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(Container, KeysForAControlGoToItsActiveObjectFirst)
{
    CKeyDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_NE(dlg.m_hInner, nullptr);
    // Offered only the two keys meant for the control.
    ASSERT_EQ(dlg.m_active.m_offered.size(), 2u);
    for (const MSG& msg : dlg.m_active.m_offered) {
        EXPECT_EQ(msg.hwnd, dlg.m_hInner);
        EXPECT_EQ(msg.message, UINT(WM_KEYDOWN));
        EXPECT_EQ(msg.wParam, WPARAM(VK_F5));
    }
    // A key it took went no further; one it left reached its window.
    const std::vector<int> expected = {0, 1, 1};
    EXPECT_EQ(dlg.m_innerKeysAfterStep, expected);
    // The site let go of the object with the control.
    EXPECT_EQ(dlg.m_active.m_lRefs, 1);
}

}  // namespace
