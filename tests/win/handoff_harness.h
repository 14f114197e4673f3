// Runs the launcher's hand-off in process: the real frame and panel
// (modeless, as the frame's modal run would show them), the panel's real
// browser control, and a thread timer that acts on the game window while its
// modal run is nested inside the browser's event. Shared by the hand-off
// tests and the hand-off memory benchmark.
#pragma once

#include "afxocc.h"
#include "browser/WebBrowser.h"
#include "launcher/DemoBackDialog.h"
#include "launcher/DemoForeDialog.h"
#include "launcher/GameMain.h"
#include "launcher/Launcher.h"
#include "res/resource.h"

#include <exdisp.h>

#include <string>
#include <vector>

namespace handoff {

// The browser control behind a bound wrapper, or null.
inline IWebBrowser2* WebBrowserOf(CWnd* pWrapper)
{
    COleControlSite* pSite =
        pWrapper ? static_cast<COleControlSite*>(pWrapper->m_pCtrlSite) : nullptr;
    IWebBrowser2* pWeb = nullptr;
    if (!pSite || !pSite->m_pDispatch ||
        FAILED(pSite->m_pDispatch->QueryInterface(IID_IWebBrowser2,
                                                  reinterpret_cast<void**>(&pWeb))))
        return nullptr;
    return pWeb;
}

inline std::wstring LocationOf(CWnd* pWrapper)
{
    std::wstring s = L"(no control)";
    if (IWebBrowser2* pWeb = WebBrowserOf(pWrapper)) {
        BSTR bstr = nullptr;
        pWeb->get_LocationURL(&bstr);
        s = bstr ? bstr : L"";
        ::SysFreeString(bstr);
        pWeb->Release();
    }
    return s;
}

// The game windows of this thread: how many, and the last one found.
struct GameWindows {
    int nCount = 0;
    GameMain* pGame = nullptr;
};

inline BOOL CALLBACK CountGameWindow(HWND hWnd, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd && pWnd->IsKindOf(RUNTIME_CLASS(GameMain))) {
        GameWindows* p = reinterpret_cast<GameWindows*>(lParam);
        ++p->nCount;
        p->pGame = static_cast<GameMain*>(pWnd);
    }
    return TRUE;
}

inline GameWindows FindGameWindows()
{
    GameWindows found;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CountGameWindow,
                        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Records the BeforeNavigate2 events of one browser control, after the
// container's own sink has handled them: the address and the Cancel the
// control will act on.
class NavigationRecorder : public IDispatch {
public:
    struct Navigation {
        std::wstring url;
        bool bCancel;
    };
    std::vector<Navigation> m_navigations;

    bool Connect(CWnd* pWrapper)
    {
        COleControlSite* pSite =
            pWrapper ? static_cast<COleControlSite*>(pWrapper->m_pCtrlSite) : nullptr;
        IConnectionPointContainer* pContainer = nullptr;
        if (!pSite || !pSite->m_pObject ||
            FAILED(pSite->m_pObject->QueryInterface(IID_IConnectionPointContainer,
                                                    reinterpret_cast<void**>(&pContainer))))
            return false;
        pContainer->FindConnectionPoint(DIID_DWebBrowserEvents2, &m_pPoint);
        pContainer->Release();
        return m_pPoint && SUCCEEDED(m_pPoint->Advise(this, &m_dwCookie));
    }
    void Disconnect()
    {
        if (m_pPoint) {
            m_pPoint->Unadvise(m_dwCookie);
            m_pPoint->Release();
            m_pPoint = nullptr;
        }
    }
    bool Saw(LPCWSTR pszUrl) const
    {
        for (const Navigation& n : m_navigations)
            if (n.url == pszUrl)
                return true;
        return false;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) &&
            !IsEqualIID(riid, DIID_DWebBrowserEvents2))
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // Lives on the test's stack.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* pParams, VARIANT*,
                        EXCEPINFO*, UINT*) override
    {
        // BeforeNavigate2: the URL second, Cancel last (arguments last first).
        if (dispid != Browser::kBeforeNavigate2 || !pParams || pParams->cArgs != 7)
            return S_OK;
        const VARIANT& url = pParams->rgvarg[5];
        const VARIANT* pUrl = url.vt == (VT_BYREF | VT_VARIANT) ? url.pvarVal : &url;
        const VARIANT& cancel = pParams->rgvarg[0];
        Navigation n;
        n.url = pUrl && pUrl->vt == VT_BSTR && pUrl->bstrVal ? pUrl->bstrVal : L"";
        n.bCancel = cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal &&
                    *cancel.pboolVal != VARIANT_FALSE;
        m_navigations.push_back(n);
        return S_OK;
    }

private:
    IConnectionPoint* m_pPoint = nullptr;
    DWORD m_dwCookie = 0;
};

// The application object whose main window owns the game window's run, as
// in the launcher, for a program that has none of its own.
class CHandoffApp : public CWinApp {
};

// The launcher's frame and panel, up and shown, on a page that needs no
// network.
class Launcher {
public:
    ~Launcher() { delete m_pOwnApp; }

    bool Start()
    {
        ::SetEnvironmentVariableW(L"LAUNCHER_PAGE_URL", L"about:blank");
        m_pApp = AfxGetApp();
        if (!m_pApp)
            m_pApp = m_pOwnApp = new CHandoffApp;
        g_pBackDlg = &m_frame;
        m_pApp->m_pMainWnd = &m_frame;
        if (!m_frame.Create(m_frame.m_lpszTemplateName, nullptr))
            return false;
        m_frame.ShowWindow(SW_SHOWNORMAL);
        Pump(200);
        m_pPanel = g_pForeDlg;
        m_pBrowser = m_pPanel ? m_pPanel->GetDlgItem(IDC_LAUNCHER_BROWSER) : nullptr;
        return m_pBrowser != nullptr && m_pBrowser->m_pCtrlSite != nullptr;
    }
    void Stop()
    {
        m_frame.DestroyWindow();
        Pump(50);
        m_pApp->m_pMainWnd = nullptr;
        ::SetEnvironmentVariableW(L"LAUNCHER_PAGE_URL", nullptr);
    }

    // Handles this thread's messages for ms milliseconds, or until done()
    // (checked after every message) says so; returns whether it did.
    template <class Done>
    static bool PumpUntil(Done done, DWORD ms)
    {
        const DWORD start = ::GetTickCount();
        do {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
                if (done())
                    return true;
            }
            if (done())
                return true;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        } while (::GetTickCount() - start < ms);
        return false;
    }
    static void Pump(DWORD ms)
    {
        PumpUntil([] { return false; }, ms);
    }

    // Lets the panel's page navigate to pszUrl, as a click on it would, and
    // handles messages until the panel's browser has decided on it (a game
    // window opened then runs and closes inside). The control raises its
    // BeforeNavigate2 inside the call or later, as it pleases.
    bool NavigatePanel(LPCWSTR pszUrl, NavigationRecorder& recorder, DWORD ms = 15000)
    {
        const size_t nBefore = recorder.m_navigations.size();
        Browser::Navigate(*m_pBrowser, pszUrl);
        auto decided = [&] {
            for (size_t i = nBefore; i < recorder.m_navigations.size(); ++i)
                if (recorder.m_navigations[i].url == pszUrl)
                    return true;
            return false;
        };
        return PumpUntil(decided, ms);
    }

    CWinApp* m_pApp = nullptr;
    CHandoffApp* m_pOwnApp = nullptr;
    CDemoBackDialog m_frame;
    CDemoForeDialog* m_pPanel = nullptr;
    CWnd* m_pBrowser = nullptr;   // the panel's browser wrapper
};

// Closes each game window as soon as it is up, through the system menu's
// Close, from a thread timer that the game window's modal loop runs.
class AutoCloser {
public:
    AutoCloser() : m_timer(::SetTimer(nullptr, 0, 20, &Tick)) {}
    ~AutoCloser() { ::KillTimer(nullptr, m_timer); }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        GameWindows games = FindGameWindows();
        HWND hGame = games.pGame ? games.pGame->m_hWnd : nullptr;
        // Once per window: the mark goes with it.
        if (hGame && ::IsWindowVisible(hGame) && !::GetPropW(hGame, L"VornakClosing")) {
            ::SetPropW(hGame, L"VornakClosing", hGame);
            ::PostMessageW(hGame, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    }
    UINT_PTR m_timer;
};

}  // namespace handoff
