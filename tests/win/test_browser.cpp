// The browser host object and the script bridge where only Windows can show
// them: the real hidden browser instance, a thread whose OLE start fails,
// and CppCall's message box.
#include "browser/ClientCall.h"
#include "browser/Explorer.h"
#include "browser/WebBrowser.h"
#include "win_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class ProbeExplorer : public CExplorer {
public:
    int m_nDocumentCompletes = 0;
    void OnDocumentComplete() override { ++m_nDocumentCompletes; }
    LONG RefCount() const { return m_lRefCount; }
    IOleObject* HiddenInstance() const { return m_pOleObject; }
    IStorage* Storage() const { return m_pStorage; }
    IOleInPlaceObject* InPlaceObject() const { return m_pInPlaceObject; }
    ClientCall* External() const { return m_pExternal; }
};

// Visible windows of the browser control ("Shell Embedding") on this
// thread, at any depth.
int VisibleBrowserWindows()
{
    struct Count {
        static BOOL CALLBACK Child(HWND hWnd, LPARAM lParam)
        {
            wchar_t cls[64] = {};
            ::GetClassNameW(hWnd, cls, 64);
            if (::lstrcmpW(cls, L"Shell Embedding") == 0 && ::IsWindowVisible(hWnd))
                ++*reinterpret_cast<int*>(lParam);
            return TRUE;
        }
        static BOOL CALLBACK Top(HWND hWnd, LPARAM lParam)
        {
            Child(hWnd, lParam);
            ::EnumChildWindows(hWnd, &Child, lParam);
            return TRUE;
        }
    };
    int n = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), &Count::Top, reinterpret_cast<LPARAM>(&n));
    return n;
}

TEST(WinBrowser, HiddenInstanceHasTheHostAsItsSiteAndIsNeverShown)
{
    ProbeExplorer e;
    ASSERT_NE(e.Storage(), nullptr);
    ASSERT_NE(e.HiddenInstance(), nullptr);
    EXPECT_NE(e.InPlaceObject(), nullptr);
    IOleClientSite* pSite = nullptr;
    ASSERT_EQ(e.HiddenInstance()->GetClientSite(&pSite), S_OK);
    EXPECT_EQ(pSite, static_cast<IOleClientSite*>(&e));
    if (pSite)
        pSite->Release();
    // It holds the site, and it is never shown: neither the window it
    // reports (if it made one) nor any browser window of this thread is
    // visible.
    EXPECT_GT(e.RefCount(), 0);
    ASSERT_NE(e.InPlaceObject(), nullptr);
    HWND hWnd = nullptr;
    e.InPlaceObject()->GetWindow(&hWnd);
    EXPECT_FALSE(hWnd && ::IsWindowVisible(hWnd));
    EXPECT_EQ(VisibleBrowserWindows(), 0);
}

// A host object made on a thread that is in the multithreaded apartment,
// where OleInitialize fails: no storage and no hidden instance, and every
// face answers all the same.
struct MtaResult {
    HRESULT hrCoInit = E_FAIL;
    bool bConstructed = false;
    bool bNoOle = false;
    std::string failures;
    HRESULT hrCoInitAfter = E_FAIL;
};

void Fail(MtaResult& r, const std::string& what) { r.failures += what + "; "; }

DWORD WINAPI ConstructInMta(LPVOID pv)
{
    MtaResult& r = *static_cast<MtaResult*>(pv);
    r.hrCoInit = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(r.hrCoInit))
        return 0;
    {
        ProbeExplorer e;
        r.bConstructed = true;
        r.bNoOle = !e.Storage() && !e.HiddenInstance() && !e.InPlaceObject() && e.External();
        if (e.RefCount() != 0)
            Fail(r, "count after construction " + std::to_string(e.RefCount()));

        IUnknown* const faces[] = {static_cast<IDispatch*>(&e), static_cast<IOleClientSite*>(&e),
                                   static_cast<IOleInPlaceSite*>(&e),
                                   static_cast<IOleInPlaceFrame*>(&e),
                                   static_cast<IDocHostUIHandler*>(&e)};
        const struct {
            const IID* iid;
            void* expected;
        } table[] = {
            {&IID_IOleClientSite, static_cast<IOleClientSite*>(&e)},
            {&IID_IUnknown, static_cast<IDispatch*>(&e)},
            {&IID_IDispatch, static_cast<IDispatch*>(&e)},
            {&IID_IDocHostUIHandler, static_cast<IDocHostUIHandler*>(&e)},
            {&IID_IOleInPlaceSite, static_cast<IOleInPlaceSite*>(&e)},
            {&IID_IOleInPlaceFrame, static_cast<IOleInPlaceFrame*>(&e)},
            {&IID_IOleInPlaceUIWindow, static_cast<IOleInPlaceFrame*>(&e)},
            {&IID_IOleObject, nullptr},
            {&IID_IStorage, nullptr},
        };
        for (size_t f = 0; f < std::size(faces); ++f) {
            for (size_t t = 0; t < std::size(table); ++t) {
                void* pv = reinterpret_cast<void*>(1);
                const HRESULT hr = faces[f]->QueryInterface(*table[t].iid, &pv);
                const std::string where = "face " + std::to_string(f) + " row " + std::to_string(t);
                if (hr != (table[t].expected ? S_OK : E_NOINTERFACE) || pv != table[t].expected)
                    Fail(r, where + " answer");
                if (e.RefCount() != (table[t].expected ? 1 : 0))
                    Fail(r, where + " count");
                if (pv)
                    static_cast<IUnknown*>(pv)->Release();
            }
        }

        e.Invoke(Browser::kDocumentComplete, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr,
                 nullptr, nullptr);
        if (e.Invoke(Browser::kBeforeNavigate2, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr,
                     nullptr, nullptr) != S_OK ||
            e.Invoke(251, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr) !=
                E_NOTIMPL ||
            e.m_nDocumentCompletes != 1)
            Fail(r, "Invoke");

        IOleInPlaceFrame* pFrame = nullptr;
        IOleInPlaceUIWindow* pDoc = reinterpret_cast<IOleInPlaceUIWindow*>(1);
        RECT pos = {1, 2, 3, 4}, clip = {5, 6, 7, 8};
        OLEINPLACEFRAMEINFO info;
        std::memset(&info, 0xCC, sizeof(info));
        if (static_cast<IOleInPlaceSite&>(e).GetWindowContext(&pFrame, &pDoc, &pos, &clip,
                                                              &info) != S_OK ||
            pFrame != static_cast<IOleInPlaceFrame*>(&e) || pDoc != nullptr ||
            !SameRect(pos, RECT{0, 0, 0, 0}) || !SameRect(clip, RECT{0, 0, 0, 0}) ||
            info.fMDIApp || info.haccel || info.cAccelEntries || e.RefCount() != 1)
            Fail(r, "GetWindowContext");
        if (pFrame)
            pFrame->Release();

        DOCHOSTUIINFO host;
        std::memset(&host, 0x5A, sizeof(host));
        host.cbSize = sizeof(host);
        const DWORD dwDoubleClick = host.dwDoubleClick;
        if (e.GetHostInfo(&host) != S_OK || host.dwFlags != 0x200008 ||
            host.dwDoubleClick != dwDoubleClick)
            Fail(r, "GetHostInfo");

        IDispatch* pFirst = nullptr;
        IDispatch* pSecond = nullptr;
        if (e.GetExternal(&pFirst) != S_OK || e.GetExternal(&pSecond) != S_OK || !pFirst ||
            pFirst != pSecond || pFirst != static_cast<IDispatch*>(e.External()))
            Fail(r, "GetExternal");
        if (pFirst)
            pFirst->Release();
        if (pSecond)
            pSecond->Release();
        if (e.RefCount() != 0)
            Fail(r, "count at the end " + std::to_string(e.RefCount()));
    }
    // The thread's own start is as it was: destruction undid nothing.
    r.hrCoInitAfter = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(r.hrCoInitAfter))
        ::CoUninitialize();
    ::CoUninitialize();
    return 0;
}

TEST(WinBrowser, ConstructionWhereOleCannotStartLeavesEveryFaceAnswering)
{
    MtaResult r;
    HANDLE hThread = ::CreateThread(nullptr, 0, &ConstructInMta, &r, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    ASSERT_EQ(::WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
    ::CloseHandle(hThread);
    ASSERT_EQ(r.hrCoInit, S_OK);
    ASSERT_TRUE(r.bConstructed);
    EXPECT_TRUE(r.bNoOle);
    EXPECT_EQ(r.failures, "");
    EXPECT_EQ(r.hrCoInitAfter, S_FALSE);
}

// The message boxes shown while a call runs, found and closed from a timer
// that their modal loop runs.
struct BoxSeen {
    int nBoxes = 0;
    std::wstring caption;
    std::wstring text;
    HWND hOwner = reinterpret_cast<HWND>(1);
    bool bOkOnly = false;
} g_box;

BOOL CALLBACK FindText(HWND hChild, LPARAM)
{
    wchar_t cls[32] = L"", text[256] = L"";
    ::GetClassNameW(hChild, cls, 32);
    ::GetWindowTextW(hChild, text, 256);
    if (::lstrcmpiW(cls, L"Static") == 0 && text[0])
        g_box.text = text;
    return TRUE;
}

BOOL CALLBACK FindBox(HWND hWnd, LPARAM)
{
    wchar_t cls[32] = L"";
    ::GetClassNameW(hWnd, cls, 32);
    if (::lstrcmpW(cls, L"#32770") != 0 || !::IsWindowVisible(hWnd))
        return TRUE;
    ++g_box.nBoxes;
    wchar_t caption[128] = L"";
    ::GetWindowTextW(hWnd, caption, 128);
    g_box.caption = caption;
    g_box.hOwner = ::GetWindow(hWnd, GW_OWNER);
    ::EnumChildWindows(hWnd, &FindText, 0);
    HWND hOk = ::GetDlgItem(hWnd, IDOK);
    HWND hCancel = ::GetDlgItem(hWnd, IDCANCEL);
    g_box.bOkOnly = hOk && ::IsWindowVisible(hOk) && !(hCancel && ::IsWindowVisible(hCancel));
    ::PostMessageW(hWnd, WM_COMMAND, IDOK, 0);
    return FALSE;
}

void CALLBACK LookForBox(HWND, UINT, UINT_PTR, DWORD)
{
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindBox, 0);
}

TEST(WinBrowser, CppCallShowsItsMessageBoxAndNothingElseDoes)
{
    ClientCall* p = new ClientCall;
    const struct {
        DISPID dispid;
        int nBoxes;
    } cases[] = {{100, 1}, {101, 0}, {0, 0}};
    for (const auto& c : cases) {
        g_box = BoxSeen();
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, &LookForBox);
        EXPECT_EQ(p->Invoke(c.dispid, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr,
                            nullptr), S_OK) << c.dispid;
        PumpFor(300);   // a box that outlived the call would be found now
        ::KillTimer(nullptr, timer);
        EXPECT_EQ(g_box.nBoxes, c.nBoxes) << c.dispid;
        if (c.nBoxes) {
            EXPECT_EQ(g_box.caption, L"提示(C++)");
            EXPECT_EQ(g_box.text, L"您调用了CppCall");
            EXPECT_EQ(g_box.hOwner, nullptr);
            EXPECT_TRUE(g_box.bOkOnly);
        }
    }
    p->Release();
}

}  // namespace
