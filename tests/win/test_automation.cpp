// Calls by dispatch id and event sink maps: the tables alone, and on Wine's
// real browser control (no HTML engine here: BeforeNavigate2 comes inside
// Navigate and honours Cancel, and there is no document).
#include "afxocc.h"
#include "res/resource.h"
#include "win_test_util.h"

#include <exdisp.h>
#include <exdispid.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// IWebBrowser2's dispatch ids.
const DISPID kGoHome = 102;
const DISPID kNavigate = 104;
const DISPID kDocument = 203;
const DISPID kSilent = 551;

const BYTE kNavigateParams[] = VTS_BSTR VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT;
const BYTE kBoolParam[] = VTS_BOOL;

void Navigate(CWnd& wnd, LPCWSTR pszUrl)
{
    wnd.InvokeHelper(kNavigate, DISPATCH_METHOD, VT_EMPTY, nullptr, kNavigateParams, pszUrl,
                     static_cast<VARIANT*>(nullptr), static_cast<VARIANT*>(nullptr),
                     static_cast<VARIANT*>(nullptr), static_cast<VARIANT*>(nullptr));
}

// ---------------------------------------------------------------------------
// The tables alone

// A command target whose handlers record what they were given.
class CSinkTarget : public CCmdTarget {
public:
    std::vector<std::string> m_calls;
    IDispatch* m_pDisp = nullptr;
    VARIANT* m_pUrl = nullptr;
    long m_lFlags = 0;
    BOOL m_bCancelIn = -1;
    BOOL m_bCancelOut = FALSE;

    void Navigating(IDispatch* pDisp, VARIANT* pUrl, long lFlags, BOOL* pbCancel)
    {
        m_calls.push_back("navigating");
        m_pDisp = pDisp;
        m_pUrl = pUrl;
        m_lFlags = lFlags;
        m_bCancelIn = *pbCancel;
        *pbCancel = m_bCancelOut;
    }
    void Done() { m_calls.push_back("done"); }
    void OtherControl(IDispatch*, VARIANT*, long, BOOL*) { m_calls.push_back("other control"); }

    DECLARE_EVENTSINK_MAP()
};

BEGIN_EVENTSINK_MAP(CSinkTarget, CCmdTarget)
    ON_EVENT(CSinkTarget, 7, 250, CSinkTarget::Navigating, VTS_DISPATCH VTS_PVARIANT VTS_I4 VTS_PBOOL)
    ON_EVENT(CSinkTarget, 7, 259, CSinkTarget::Done, VTS_NONE)
    ON_EVENT(CSinkTarget, 8, 250, CSinkTarget::OtherControl, VTS_DISPATCH VTS_PVARIANT VTS_I4 VTS_PBOOL)
END_EVENTSINK_MAP()

// A derived map finds its base's entries too.
class CDerivedSinkTarget : public CSinkTarget {
public:
    void Extra() { m_calls.push_back("extra"); }
    DECLARE_EVENTSINK_MAP()
};

BEGIN_EVENTSINK_MAP(CDerivedSinkTarget, CSinkTarget)
    ON_EVENT(CDerivedSinkTarget, 9, 1, CDerivedSinkTarget::Extra, VTS_NONE)
END_EVENTSINK_MAP()

TEST(Automation, EventSinkMapDeliversArgumentsInDeclaredOrder)
{
    IDispatch* const pFrame = reinterpret_cast<IDispatch*>(0x1234);
    const struct {
        const char* name;
        UINT nID;
        DISPID dispid;
        bool bGoodArgs;       // false: the flags argument is a string
        UINT cArgs;
        BOOL bCancelOut;
        HRESULT hr;
        const char* calls;
    } cases[] = {
        {"handled, cancel set", 7, 250, true, 4, TRUE, S_OK, "navigating"},
        {"handled, cancel cleared", 7, 250, true, 4, FALSE, S_OK, "navigating"},
        {"no arguments", 7, 259, true, 0, FALSE, S_OK, "done"},
        {"same event, other control", 8, 250, true, 4, FALSE, S_OK, "other control"},
        {"base entry from a derived map", 9, 1, true, 0, FALSE, S_OK, "extra"},
        {"control without an entry", 5, 250, true, 4, FALSE, S_OK, ""},
        {"event without an entry", 7, 251, true, 4, FALSE, S_OK, ""},
        {"wrong argument count", 7, 250, true, 3, FALSE, DISP_E_BADPARAMCOUNT, ""},
        {"wrong argument type", 7, 250, false, 4, FALSE, DISP_E_TYPEMISMATCH, ""},
    };
    for (const auto& c : cases) {
        CDerivedSinkTarget target;
        target.m_bCancelOut = c.bCancelOut;
        VARIANT url;
        ::VariantInit(&url);
        url.vt = VT_BSTR;
        url.bstrVal = ::SysAllocString(L"http://example.test/?client=1");
        VARIANT_BOOL cancel = c.bCancelOut ? VARIANT_FALSE : VARIANT_TRUE;   // the opposite
        // The event's arguments, last first as DISPPARAMS holds them.
        VARIANT args[4];
        for (VARIANT& a : args)
            ::VariantInit(&a);
        args[0].vt = VT_BYREF | VT_BOOL;
        args[0].pboolVal = &cancel;
        if (c.bGoodArgs) {
            args[1].vt = VT_I4;
            args[1].lVal = 42;
        } else {
            args[1].vt = VT_BSTR;
            args[1].bstrVal = nullptr;
        }
        args[2].vt = VT_BYREF | VT_VARIANT;
        args[2].pvarVal = &url;
        args[3].vt = VT_DISPATCH;
        args[3].pdispVal = pFrame;
        // Fewer arguments: the first ones are missing.
        DISPPARAMS params = {c.cArgs ? args : nullptr, nullptr, c.cArgs, 0};

        EXPECT_EQ(target.OnEvent(c.nID, c.dispid, &params), c.hr) << c.name;
        std::string calls;
        for (const std::string& s : target.m_calls)
            calls += s;
        EXPECT_EQ(calls, c.calls) << c.name;
        if (calls == "navigating") {
            EXPECT_EQ(target.m_pDisp, pFrame) << c.name;
            EXPECT_EQ(target.m_pUrl, &url) << c.name;
            EXPECT_EQ(target.m_lFlags, 42) << c.name;
            EXPECT_EQ(target.m_bCancelIn, !c.bCancelOut) << c.name;
            // The by-reference boolean went back to the caller.
            EXPECT_EQ(cancel, c.bCancelOut ? VARIANT_TRUE : VARIANT_FALSE) << c.name;
        } else {
            EXPECT_EQ(cancel, c.bCancelOut ? VARIANT_FALSE : VARIANT_TRUE) << c.name;
        }
        ::VariantClear(&url);
    }
}

// ---------------------------------------------------------------------------
// The real browser control

// A dialog on the game window's template whose event sink map records the
// browser's BeforeNavigate2 and DownloadBegin (which only a navigation that
// goes ahead raises).
class CBrowserDialog : public CDialog {
public:
    CBrowserDialog() : CDialog(IDD_GAME_WINDOW) {}
    BOOL m_bCancel = TRUE;   // nothing leaves this machine unless a test says so
    std::vector<std::wstring> m_urls;
    std::vector<BOOL> m_cancelIn;
    int m_nDownloads = 0;

    void BeforeNavigate2(IDispatch*, VARIANT* pUrl, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                         BOOL* pbCancel)
    {
        m_urls.push_back(pUrl->vt == VT_BSTR && pUrl->bstrVal ? pUrl->bstrVal : L"(not a string)");
        m_cancelIn.push_back(*pbCancel);
        *pbCancel = m_bCancel;
    }
    void DownloadBegin() { ++m_nDownloads; }

    DECLARE_EVENTSINK_MAP()
};

BEGIN_EVENTSINK_MAP(CBrowserDialog, CDialog)
    ON_EVENT(CBrowserDialog, IDC_GAME_BROWSER, DISPID_BEFORENAVIGATE2,
             CBrowserDialog::BeforeNavigate2,
             VTS_DISPATCH VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PBOOL)
    ON_EVENT(CBrowserDialog, IDC_GAME_BROWSER, DISPID_DOWNLOADBEGIN, CBrowserDialog::DownloadBegin,
             VTS_NONE)
END_EVENTSINK_MAP()

class AutomationOnBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dlg.Create(m_dlg.m_lpszTemplateName, nullptr));
        CDataExchange dx(&m_dlg, FALSE);
        DDX_Control(&dx, IDC_GAME_BROWSER, m_browser);
        ASSERT_NE(m_browser.m_pCtrlSite, nullptr);
        IDispatch* pDisp = static_cast<COleControlSite*>(m_browser.m_pCtrlSite)->m_pDispatch;
        ASSERT_NE(pDisp, nullptr);
        ASSERT_EQ(pDisp->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_pWeb)), S_OK);
    }
    void TearDown() override
    {
        if (m_pWeb)
            m_pWeb->Release();
        m_dlg.DestroyWindow();
    }
    std::wstring Location()
    {
        BSTR bstr = nullptr;
        m_pWeb->get_LocationURL(&bstr);
        std::wstring s = bstr ? bstr : L"";
        ::SysFreeString(bstr);
        return s;
    }

    CBrowserDialog m_dlg;
    CWnd m_browser;
    IWebBrowser2* m_pWeb = nullptr;
};

TEST_F(AutomationOnBrowser, NavigateRaisesBeforeNavigate2AndCancelStopsIt)
{
    const struct {
        LPCWSTR url;
        BOOL bCancel;
    } cases[] = {
        {L"http://127.0.0.1:9/play?client=1", TRUE},
        {L"about:blank", TRUE},
        {L"about:blank", FALSE},
    };
    for (const auto& c : cases) {
        const std::wstring before = Location();
        m_dlg.m_urls.clear();
        m_dlg.m_cancelIn.clear();
        m_dlg.m_nDownloads = 0;
        m_dlg.m_bCancel = c.bCancel;
        Navigate(m_browser, c.url);
        // The event came inside the call, through the dialog's sink map.
        ASSERT_EQ(m_dlg.m_urls.size(), 1u) << c.url;
        EXPECT_EQ(m_dlg.m_urls[0], c.url);
        EXPECT_EQ(m_dlg.m_cancelIn[0], FALSE) << c.url;
        PumpFor(200);
        if (c.bCancel) {
            EXPECT_EQ(m_dlg.m_nDownloads, 0) << c.url;
            EXPECT_EQ(Location(), before) << c.url;
        } else {
            EXPECT_GE(m_dlg.m_nDownloads, 1) << c.url;
            EXPECT_EQ(Location(), c.url);
        }
    }
}

TEST_F(AutomationOnBrowser, SilentDocumentAndGoHomeReachTheControl)
{
    for (BOOL bSilent : {TRUE, FALSE, TRUE}) {
        m_browser.InvokeHelper(kSilent, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kBoolParam,
                               bSilent);
        VARIANT_BOOL vb = 7;
        ASSERT_EQ(m_pWeb->get_Silent(&vb), S_OK);
        EXPECT_EQ(vb, bSilent ? VARIANT_TRUE : VARIANT_FALSE);
    }

    // Wine has no document to give; the result reads as null.
    IDispatch* pDoc = reinterpret_cast<IDispatch*>(0x1);
    m_browser.InvokeHelper(kDocument, DISPATCH_PROPERTYGET, VT_DISPATCH, &pDoc, nullptr);
    EXPECT_EQ(pDoc, nullptr);

    // Going home is a navigation like any other (cancelled here).
    m_browser.InvokeHelper(kGoHome, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
    ASSERT_EQ(m_dlg.m_urls.size(), 1u);
    EXPECT_FALSE(m_dlg.m_urls[0].empty());
    EXPECT_NE(m_dlg.m_urls[0], L"(not a string)");
}

TEST(Automation, UnboundWrapperDoesNothing)
{
    CWnd unbound;
    Navigate(unbound, L"http://127.0.0.1:9/?client=1");
    unbound.InvokeHelper(kSilent, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kBoolParam, TRUE);
    unbound.InvokeHelper(kGoHome, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
    IDispatch* pDoc = reinterpret_cast<IDispatch*>(0x1);
    unbound.InvokeHelper(kDocument, DISPATCH_PROPERTYGET, VT_DISPATCH, &pDoc, nullptr);
    EXPECT_EQ(pDoc, nullptr);
    EXPECT_EQ(unbound.m_hWnd, nullptr);
    EXPECT_EQ(unbound.m_pCtrlSite, nullptr);
}

// A parent for controls made by CWnd::CreateControl, with an event entry
// for control 77.
class CHostDialog : public CDialog {
public:
    CHostDialog() : CDialog(IDD_SAMPLE_EMPTY) {}
    std::vector<std::wstring> m_urls;
    void BeforeNavigate2(IDispatch*, VARIANT* pUrl, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                         BOOL* pbCancel)
    {
        m_urls.push_back(pUrl->vt == VT_BSTR && pUrl->bstrVal ? pUrl->bstrVal : L"");
        *pbCancel = TRUE;
    }
    DECLARE_EVENTSINK_MAP()
};

BEGIN_EVENTSINK_MAP(CHostDialog, CDialog)
    ON_EVENT(CHostDialog, 77, DISPID_BEFORENAVIGATE2, CHostDialog::BeforeNavigate2,
             VTS_DISPATCH VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PBOOL)
END_EVENTSINK_MAP()

TEST(Automation, CreateControlBindsTheControlWithItsSiteAndEvents)
{
    CHostDialog host;
    ASSERT_TRUE(host.Create(host.m_lpszTemplateName, nullptr));
    host.SetWindowPos(nullptr, 0, 0, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT rc = {10, 20, 310, 220};

    CWnd browser;
    ASSERT_TRUE(browser.CreateControl(CLSID_WebBrowser, L"ignored", WS_CHILD | WS_VISIBLE, rc,
                                      &host, 77));
    ASSERT_NE(browser.m_hWnd, nullptr);
    EXPECT_EQ(::GetParent(browser.m_hWnd), host.m_hWnd);
    EXPECT_EQ(::GetDlgItem(host.m_hWnd, 77), browser.m_hWnd);
    EXPECT_EQ(CWnd::FromHandlePermanent(browser.m_hWnd), &browser);
    EXPECT_TRUE(::GetWindowLongW(browser.m_hWnd, GWL_STYLE) & WS_VISIBLE);
    RECT rcWnd = WindowRectOf(browser.m_hWnd);
    ::MapWindowPoints(nullptr, host.m_hWnd, reinterpret_cast<POINT*>(&rcWnd), 2);
    EXPECT_TRUE(SameRect(rcWnd, rc));
    ASSERT_EQ(browser.m_pCtrlSite, AfxFindControlSite(host.m_hWnd, 77));

    // Driven by dispatch id, its events reach the parent's sink map.
    Navigate(browser, L"about:blank");
    ASSERT_EQ(host.m_urls.size(), 1u);
    EXPECT_EQ(host.m_urls[0], L"about:blank");

    // What it cannot do fails and leaves the wrapper as it was.
    CWnd other;
    const struct {
        const char* name;
        CWnd* pWrapper;
        REFCLSID clsid;
        CWnd* pParent;
        BSTR bstrLicKey;
    } refused[] = {
        {"wrapper already bound", &browser, CLSID_WebBrowser, &host, nullptr},
        {"no parent", &other, CLSID_WebBrowser, nullptr, nullptr},
        {"no such class", &other, CLSID_NULL, &host, nullptr},
        {"licence key", &other, CLSID_WebBrowser, &host, const_cast<BSTR>(L"key")},
    };
    for (const auto& r : refused) {
        HWND hBefore = r.pWrapper->m_hWnd;
        EXPECT_FALSE(r.pWrapper->CreateControl(r.clsid, nullptr, WS_CHILD, rc, r.pParent, 78,
                                               nullptr, FALSE, r.bstrLicKey)) << r.name;
        EXPECT_EQ(r.pWrapper->m_hWnd, hBefore) << r.name;
    }
    EXPECT_EQ(other.m_pCtrlSite, nullptr);
    EXPECT_EQ(::GetDlgItem(host.m_hWnd, 78), nullptr);

    // The control goes with its parent, and the wrapper lets go of it.
    EXPECT_TRUE(host.DestroyWindow());
    EXPECT_EQ(browser.m_hWnd, nullptr);
    EXPECT_EQ(browser.m_pCtrlSite, nullptr);
}

}  // namespace
