// The game hand-off through the real frame, panel and browser control, and
// the game window on its own.
#include "handoff_harness.h"
#include "win_test_util.h"

#include <winternl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

using namespace handoff;

// Live allocations of this program's own code (and of the library it
// links statically), for the leak checks over many hand-offs.
namespace {
volatile LONG g_nLiveAllocations = 0;

void* CountedAlloc(size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (p)
        ::InterlockedIncrement(&g_nLiveAllocations);
    return p;
}

void CountedFree(void* p)
{
    if (p) {
        ::InterlockedDecrement(&g_nLiveAllocations);
        std::free(p);
    }
}
}  // namespace

void* operator new(size_t n)
{
    if (void* p = CountedAlloc(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n)
{
    if (void* p = CountedAlloc(n))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

namespace {

// What happened to the launcher windows and the game windows, in order;
// a repeat of the last entry is not written again.
std::vector<std::string> g_log;
HWND g_hLogFrame = nullptr;
HWND g_hLogPanel = nullptr;

void Log(const char* what)
{
    if (g_log.empty() || g_log.back() != what)
        g_log.push_back(what);
}

LRESULT CALLBACK LogHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* p = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && p) {
        if (p->message == WM_SHOWWINDOW && p->hwnd == g_hLogFrame)
            Log(p->wParam ? "frame shown" : "frame hidden");
        else if (p->message == WM_SHOWWINDOW && p->hwnd == g_hLogPanel)
            Log(p->wParam ? "panel shown" : "panel hidden");
        else if (p->message == WM_CREATE || p->message == WM_DESTROY) {
            CWnd* pWnd = CWnd::FromHandlePermanent(p->hwnd);
            if (pWnd && pWnd->IsKindOf(RUNTIME_CLASS(GameMain)))
                Log(p->message == WM_CREATE ? "game created" : "game destroyed");
        }
    }
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& e : v)
        s += (s.empty() ? "" : ", ") + e;
    return s;
}

RECT WorkArea()
{
    RECT rc = {0, 0, 0, 0};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    return rc;
}

// The centred 1200 x 800 rectangle the game window opens at.
RECT CentredGameRect()
{
    const RECT rcWork = WorkArea();
    const POINT pt = AfxCenterPosition(1200, 800, rcWork, rcWork);
    return RECT{pt.x, pt.y, pt.x + 1200, pt.y + 800};
}

RECT ClientRectOf(HWND hWnd)
{
    RECT rc = {0, 0, 0, 0};
    ::GetClientRect(hWnd, &rc);
    return rc;
}

// A child's rectangle in its parent's client coordinates.
RECT RectInParent(HWND hWnd)
{
    RECT rc = WindowRectOf(hWnd);
    ::MapWindowPoints(nullptr, ::GetParent(hWnd), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

std::string RectText(const RECT& rc)
{
    return std::to_string(rc.left) + "," + std::to_string(rc.top) + " " +
           std::to_string(rc.right - rc.left) + "x" + std::to_string(rc.bottom - rc.top);
}

// ---------------------------------------------------------------------------
// Acting on the game window from inside its run

enum class Close { Button, AltF4, SystemMenu };

// What the driver saw while the game window ran.
struct RunView {
    bool bSeen = false;
    int nGames = 0;
    bool bFrameVisible = true, bPanelVisible = true, bFrameEnabled = true;
    HWND hOwner = nullptr;
    DWORD dwExStyle = 0;
    bool bZoomed = false;
    RECT rcNormal = {}, rcClient = {}, rcBrowser = {};
    std::wstring strGameLocation;
    int nGamesAfterReentry = -1;
    std::wstring strPanelLocationAfterReentry;
    bool bCloseFellBack = false;
};

struct Driver {
    Close how = Close::SystemMenu;
    LPCWSTR pszReenterUrl = nullptr;   // navigated in the panel during the run
    Launcher* pLauncher = nullptr;
    NavigationRecorder* pRecorder = nullptr;
    RunView view;
    DWORD dwStart = 0;
    DWORD dwReenteredAt = 0;
    DWORD dwCloseAt = 0;
    bool bBusy = false;
} g_driver;

// The point of the game window's close button, as the window itself tells.
bool CloseButtonPoint(HWND hWnd, POINT* pPt)
{
    const RECT rc = WindowRectOf(hWnd);
    for (int y = rc.top; y < rc.top + 60; y += 2)
        for (int x = rc.right - 1; x > rc.right - 120; x -= 2)
            if (::SendMessageW(hWnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) {
                // Into the button's middle.
                pPt->x = x - 6;
                pPt->y = y + 6;
                return ::SendMessageW(hWnd, WM_NCHITTEST, 0, MAKELPARAM(pPt->x, pPt->y)) ==
                       HTCLOSE;
            }
    return false;
}

void SendKey(WORD vk, bool bUp)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = bUp ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &in, sizeof(in));
}

void CloseGame(HWND hGame, Close how)
{
    switch (how) {
    case Close::Button: {
        POINT pt;
        if (!CloseButtonPoint(hGame, &pt))
            return;   // the fallback closes it and the test fails
        ::SetCursorPos(pt.x, pt.y);
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        ::SendInput(2, in, sizeof(INPUT));
        break;
    }
    case Close::AltF4:
        ::SetForegroundWindow(hGame);
        SendKey(VK_MENU, false);
        SendKey(VK_F4, false);
        SendKey(VK_F4, true);
        SendKey(VK_MENU, true);
        break;
    case Close::SystemMenu:
        ::PostMessageW(hGame, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

void CALLBACK DriveGame(HWND, UINT, UINT_PTR, DWORD)
{
    Driver& d = g_driver;
    if (d.bBusy)
        return;
    d.bBusy = true;
    GameWindows games = FindGameWindows();
    HWND hGame = games.pGame ? games.pGame->m_hWnd : nullptr;
    const DWORD now = ::GetTickCount();
    if (d.dwReenteredAt && !d.dwCloseAt) {
        // Close once the panel's browser has decided on the second address.
        if (d.pRecorder->Saw(d.pszReenterUrl) || now - d.dwReenteredAt > 3000) {
            d.view.nGamesAfterReentry = games.nCount;
            d.view.strPanelLocationAfterReentry = LocationOf(d.pLauncher->m_pBrowser);
            CloseGame(hGame, d.how);
            d.dwCloseAt = now;
        }
    } else if (!d.view.bSeen && hGame && ::IsWindowVisible(hGame) && ::IsZoomed(hGame) &&
               now - d.dwStart > 300) {
        RunView& v = d.view;
        v.bSeen = true;
        v.nGames = games.nCount;
        v.bFrameVisible = ::IsWindowVisible(d.pLauncher->m_frame.m_hWnd);
        v.bPanelVisible = ::IsWindowVisible(d.pLauncher->m_pPanel->m_hWnd);
        v.bFrameEnabled = ::IsWindowEnabled(d.pLauncher->m_frame.m_hWnd);
        v.hOwner = ::GetWindow(hGame, GW_OWNER);
        v.dwExStyle = DWORD(::GetWindowLongW(hGame, GWL_EXSTYLE));
        v.bZoomed = ::IsZoomed(hGame);
        WINDOWPLACEMENT wp = {};
        wp.length = sizeof(wp);
        ::GetWindowPlacement(hGame, &wp);
        v.rcNormal = wp.rcNormalPosition;
        v.rcClient = ClientRectOf(hGame);
        HWND hBrowser = ::GetDlgItem(hGame, IDC_GAME_BROWSER);
        v.rcBrowser = hBrowser ? RectInParent(hBrowser) : RECT{-1, -1, -1, -1};
        v.strGameLocation = LocationOf(&games.pGame->m_browser);
        if (d.pszReenterUrl) {
            // The hidden page starts a game again.
            Browser::Navigate(*d.pLauncher->m_pBrowser, d.pszReenterUrl);
            d.dwReenteredAt = now;
        } else {
            CloseGame(hGame, d.how);
            d.dwCloseAt = now;
        }
    } else if (hGame && ::IsWindowVisible(hGame) &&
               ((d.dwCloseAt && now - d.dwCloseAt > 3000) || now - d.dwStart > 8000)) {
        // Not closed as asked: close it anyway, so that the test ends.
        d.view.bCloseFellBack = true;
        ::PostMessageW(hGame, WM_SYSCOMMAND, SC_CLOSE, 0);
        d.dwCloseAt = now;
    }
    d.bBusy = false;
}

class HandoffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_launcher.Start());
        g_hLogFrame = m_launcher.m_frame.m_hWnd;
        g_hLogPanel = m_launcher.m_pPanel->m_hWnd;
        m_hHook = ::SetWindowsHookExW(WH_CALLWNDPROC, &LogHook, nullptr, ::GetCurrentThreadId());
        ASSERT_NE(m_hHook, nullptr);
        ASSERT_TRUE(m_recorder.Connect(m_launcher.m_pBrowser));
    }
    void TearDown() override
    {
        m_recorder.Disconnect();
        ::UnhookWindowsHookEx(m_hHook);
        m_launcher.Stop();
    }

    // Navigates the panel's browser to pszUrl with the driver acting on any
    // game window that opens; returns when the navigation call returns.
    RunView Navigate(LPCWSTR pszUrl, Close how = Close::SystemMenu,
                     LPCWSTR pszReenterUrl = nullptr)
    {
        g_driver = Driver();
        g_driver.how = how;
        g_driver.pszReenterUrl = pszReenterUrl;
        g_driver.pLauncher = &m_launcher;
        g_driver.pRecorder = &m_recorder;
        g_driver.dwStart = ::GetTickCount();
        g_log.clear();
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &DriveGame);
        m_bDecided = m_launcher.NavigatePanel(pszUrl, m_recorder);
        ::KillTimer(nullptr, timer);
        return g_driver.view;
    }

    // Whether the last navigation of pszUrl was cancelled.
    bool LastCancel(LPCWSTR pszUrl) const
    {
        for (auto it = m_recorder.m_navigations.rbegin(); it != m_recorder.m_navigations.rend();
             ++it)
            if (it->url == pszUrl)
                return it->bCancel;
        return false;
    }

    // Checks one hand-off of pszUrl that ran as the launcher's must.
    void ExpectHandedOff(const RunView& v, LPCWSTR pszUrl, const std::wstring& strPanelBefore,
                         const char* name)
    {
        ASSERT_TRUE(m_bDecided) << name;
        // The control was told to drop the navigation.
        EXPECT_TRUE(LastCancel(pszUrl)) << name;
        ASSERT_TRUE(v.bSeen) << name;
        EXPECT_EQ(v.nGames, 1) << name;
        // During the run: the launcher hidden and its frame, the owner,
        // disabled.
        EXPECT_FALSE(v.bFrameVisible) << name;
        EXPECT_FALSE(v.bPanelVisible) << name;
        EXPECT_FALSE(v.bFrameEnabled) << name;
        EXPECT_EQ(v.hOwner, m_launcher.m_frame.m_hWnd) << name;
        EXPECT_TRUE(v.dwExStyle & WS_EX_APPWINDOW) << name;
        // Maximized, restoring to the centred 1200 x 800 rectangle, the
        // browser filling the client area, on the game address.
        EXPECT_TRUE(v.bZoomed) << name;
        EXPECT_TRUE(SameRect(v.rcNormal, CentredGameRect())) << name << " " << RectText(v.rcNormal);
        EXPECT_TRUE(SameRect(v.rcBrowser, v.rcClient)) << name << " " << RectText(v.rcBrowser)
                                                       << " in " << RectText(v.rcClient);
        EXPECT_EQ(v.strGameLocation, pszUrl) << name;
        EXPECT_FALSE(v.bCloseFellBack) << name;
        // Hidden frame first, then the panel; on closing, the frame shown,
        // then the panel, and only then the game window goes.
        EXPECT_EQ(Joined(g_log), "frame hidden, panel hidden, game created, frame shown, "
                                 "panel shown, game destroyed") << name;
        ExpectLauncherBack(strPanelBefore, name);
    }

    void ExpectLauncherBack(const std::wstring& strPanelBefore, const char* name)
    {
        EXPECT_TRUE(::IsWindowVisible(m_launcher.m_frame.m_hWnd)) << name;
        EXPECT_TRUE(::IsWindowVisible(m_launcher.m_pPanel->m_hWnd)) << name;
        EXPECT_TRUE(::IsWindowEnabled(m_launcher.m_frame.m_hWnd)) << name;
        EXPECT_EQ(FindGameWindows().nCount, 0) << name;
        // The game address never loaded in the panel.
        EXPECT_EQ(LocationOf(m_launcher.m_pBrowser), strPanelBefore) << name;
    }

    Launcher m_launcher;
    NavigationRecorder m_recorder;
    HHOOK m_hHook = nullptr;
    bool m_bDecided = false;
};

TEST_F(HandoffTest, AddressesAreHandedOffByTheRule)
{
    const struct {
        const char* name;
        LPCWSTR url;
        bool bThroughControl;   // else to the handler directly (Wine rewrites it)
        bool bHandedOff;
    } cases[] = {
        {"query with client=1", L"http://127.0.0.1:9/play?client=1", true, true},
        {"client=10", L"http://127.0.0.1:9/play?server=2&client=10", true, true},
        {"Client=1", L"http://127.0.0.1:9/play?Client=1", true, false},
        {"empty address", L"", false, false},
        {"begins with client=1", L"client=1&next=client=1", false, false},
        {"https", L"https://127.0.0.1:9/play?client=1", true, true},
        // Only http and https are handed off.
        {"data:", L"data:text/html,<h1>x</h1>?client=1", false, false},
        {"about:", L"about:blank?client=1", false, false},
        {"file:", L"file:///C:/windows/win.ini?client=1", false, false},
        {"javascript:", L"javascript:void('client=1')", false, false},
    };
    for (const auto& c : cases) {
        const std::wstring before = LocationOf(m_launcher.m_pBrowser);
        if (c.bThroughControl) {
            const RunView v = Navigate(c.url);
            if (c.bHandedOff) {
                ExpectHandedOff(v, c.url, before, c.name);
            } else {
                ASSERT_TRUE(m_bDecided) << c.name;
                EXPECT_FALSE(LastCancel(c.url)) << c.name;
                EXPECT_FALSE(v.bSeen) << c.name;
                EXPECT_EQ(Joined(g_log), "") << c.name;
                // The panel goes there itself.
                Launcher::PumpUntil([&] { return LocationOf(m_launcher.m_pBrowser) == c.url; },
                                    3000);
                EXPECT_EQ(LocationOf(m_launcher.m_pBrowser), c.url) << c.name;
            }
            continue;
        }
        VARIANT url;
        ::VariantInit(&url);
        url.vt = VT_BSTR;
        url.bstrVal = ::SysAllocString(c.url);
        BOOL bCancel = TRUE;
        g_log.clear();
        m_launcher.m_pPanel->BeforeNavigate2LauncherBrowser(nullptr, &url, nullptr, nullptr,
                                                             nullptr, nullptr, &bCancel);
        ::VariantClear(&url);
        EXPECT_EQ(bCancel, FALSE) << c.name;
        EXPECT_EQ(Joined(g_log), "") << c.name;
        EXPECT_TRUE(::IsWindowVisible(m_launcher.m_pPanel->m_hWnd)) << c.name;
    }
}

TEST_F(HandoffTest, EveryWayOfClosingTheGameBringsTheLauncherBack)
{
    const struct {
        const char* name;
        Close how;
    } cases[] = {
        {"close button", Close::Button},
        {"Alt+F4", Close::AltF4},
        {"system menu's Close", Close::SystemMenu},
    };
    const LPCWSTR url = L"http://127.0.0.1:9/game/?client=1";
    for (const auto& c : cases) {
        const std::wstring before = LocationOf(m_launcher.m_pBrowser);
        ExpectHandedOff(Navigate(url, c.how), url, before, c.name);
    }
}

TEST_F(HandoffTest, GameAddressDuringARunOpensNoSecondGameWindow)
{
    const std::wstring before = LocationOf(m_launcher.m_pBrowser);
    const LPCWSTR url = L"http://127.0.0.1:9/game/?client=1";
    const RunView v = Navigate(url, Close::SystemMenu, L"http://127.0.0.1:9/again?client=1");
    ExpectHandedOff(v, url, before, "re-entered");
    EXPECT_EQ(v.nGamesAfterReentry, 1);
    EXPECT_TRUE(LastCancel(L"http://127.0.0.1:9/again?client=1"));
    EXPECT_EQ(v.strPanelLocationAfterReentry, before);
    // Once the game window has closed, hand-offs work as before.
    ExpectHandedOff(Navigate(url), url, before, "after the re-entry");
}

// Refuses the creation of the game window (caption "Vornak").
LRESULT CALLBACK RefuseGameWindow(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND) {
        const CBT_CREATEWNDW* p = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
        LPCWSTR name = p && p->lpcs ? p->lpcs->lpszName : nullptr;
        if (name && !IS_INTRESOURCE(name) && ::lstrcmpW(name, L"Vornak") == 0)
            return 1;
    }
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

TEST_F(HandoffTest, GameWindowThatCannotBeCreatedStillBringsTheLauncherBack)
{
    const std::wstring before = LocationOf(m_launcher.m_pBrowser);
    HHOOK hRefuse = ::SetWindowsHookExW(WH_CBT, &RefuseGameWindow, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hRefuse, nullptr);
    const RunView v = Navigate(L"http://127.0.0.1:9/game/?client=1");
    ::UnhookWindowsHookEx(hRefuse);
    EXPECT_FALSE(v.bSeen);
    EXPECT_EQ(Joined(g_log), "frame hidden, panel hidden, frame shown, panel shown");
    ExpectLauncherBack(before, "creation refused");
}


// ---------------------------------------------------------------------------
// Many hand-offs

// What a process holds. Wine answers GetGuiResources with 0: there the
// windows of the process stand for its USER objects, and the process's own
// GDI handle table is counted.
struct Holdings {
    LONG nAllocations = 0;
    int nUserObjects = 0;
    int nGdiObjects = 0;
    int nHeapBlocks = 0;
};

BOOL CALLBACK CountWindow(HWND hWnd, LPARAM lParam)
{
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    if (pid == ::GetCurrentProcessId()) {
        ++*reinterpret_cast<int*>(lParam);
        ::EnumChildWindows(hWnd, &CountWindow, lParam);
    }
    return TRUE;
}

int UserObjects()
{
    if (DWORD n = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS))
        return int(n);
    int nWindows = 0;
    ::EnumWindows(&CountWindow, reinterpret_cast<LPARAM>(&nWindows));
    return nWindows;
}

int GdiObjects()
{
    if (DWORD n = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS))
        return int(n);
    // Wine keeps a GDI handle table per process, where the process
    // environment block says (GdiSharedHandleTable: offset 0xF8 in 64-bit
    // programs, 0x94 in 32-bit ones); its entries are the same 24 bytes in
    // both.
    struct Entry {
        UINT64 object;
        ULONG owner;
        USHORT unique;
        UCHAR type;
        UCHAR flags;
        UINT64 user;
    };
    const BYTE* pPeb = reinterpret_cast<const BYTE*>(NtCurrentTeb()->ProcessEnvironmentBlock);
    static_assert(sizeof(Entry) == 24, "Wine's GDI_HANDLE_ENTRY");
    const size_t nTableAt = sizeof(void*) == 8 ? 0xF8 : 0x94;
    const Entry* pTable = *reinterpret_cast<const Entry* const*>(pPeb + nTableAt);
    int n = 0;
    for (int i = 0; pTable && i < 0x10000; ++i)
        n += pTable[i].type != 0;
    return n;
}

// Blocks in use on the process heap, where the system's DLLs (the browser
// control among them) allocate.
int HeapBlocks()
{
    HANDLE hHeap = ::GetProcessHeap();
    PROCESS_HEAP_ENTRY entry = {};
    int n = 0;
    ::HeapLock(hHeap);
    while (::HeapWalk(hHeap, &entry))
        n += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0;
    ::HeapUnlock(hHeap);
    return n;
}

Holdings Measure()
{
    // Let what the last run left queued (releases, destruction) happen.
    Launcher::Pump(200);
    Holdings h;
    h.nAllocations = g_nLiveAllocations;
    h.nUserObjects = UserObjects();
    h.nGdiObjects = GdiObjects();
    h.nHeapBlocks = HeapBlocks();
    return h;
}

TEST_F(HandoffTest, FiftyHandoffsLeaveNothingBehind)
{
    ASSERT_GT(GdiObjects(), 0) << "no way to count GDI objects here";
    const LPCWSTR url = L"http://127.0.0.1:9/game/?client=1";
    AutoCloser closer;
    Holdings first, last;
    for (int i = 1; i <= 50; ++i) {
        g_log.clear();
        ASSERT_TRUE(m_launcher.NavigatePanel(url, m_recorder)) << "hand-off " << i;
        ASSERT_EQ(Joined(g_log), "frame hidden, panel hidden, game created, frame shown, "
                                 "panel shown, game destroyed") << "hand-off " << i;
        m_recorder.m_navigations.clear();
        if (i == 1)
            first = Measure();
    }
    last = Measure();
    EXPECT_EQ(last.nAllocations, first.nAllocations);
    EXPECT_EQ(last.nUserObjects, first.nUserObjects);
    EXPECT_EQ(last.nGdiObjects, first.nGdiObjects);
    // Wine's browser control keeps one small block of a navigation still
    // queued when it is closed (the game window's GoHome is one), which no
    // caller can free; a browser instance or its storage left over would
    // keep 7 blocks or more.
    EXPECT_LE(last.nHeapBlocks - first.nHeapBlocks, 49);
    printf("process heap blocks in use after hand-off 1: %d, after 50: %d\n",
           first.nHeapBlocks, last.nHeapBlocks);
}

// ---------------------------------------------------------------------------
// The game window on its own

int g_nClosedCalls = 0;
void OnGameClosed() { ++g_nClosedCalls; }

// A game window whose own initialisation is left out: only the base's runs,
// which binds the browser.
class CUninitialisedGame : public GameMain {
public:
    BOOL OnInitDialog() override { return CDialogEx::OnInitDialog(); }
};

TEST(GameWindow, SizeBeforeInitialisationLeavesTheBrowserAlone)
{
    CUninitialisedGame game;
    ASSERT_TRUE(game.Create(game.m_lpszTemplateName, nullptr));
    HWND hBrowser = game.m_browser.m_hWnd;
    ASSERT_NE(hBrowser, nullptr);
    const RECT rcBefore = RectInParent(hBrowser);
    game.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(123, 45));
    EXPECT_TRUE(SameRect(RectInParent(hBrowser), rcBefore));
    game.m_bInitDone = true;
    game.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(123, 45));
    EXPECT_TRUE(SameRect(RectInParent(hBrowser), RECT{0, 0, 123, 45}));
    game.DestroyWindow();
}

// Each tick of the run takes one step and writes down what it saw.
struct GameSteps {
    GameMain* pGame = nullptr;
    NavigationRecorder recorder;
    int nStep = 0;
    std::vector<std::string> seen;
    LPCWSTR pszPendingAtInit = nullptr;
} g_steps;

void See(const std::string& what) { g_steps.seen.push_back(what); }

std::string Bool(bool b) { return b ? "true" : "false"; }

void CALLBACK StepGame(HWND, UINT, UINT_PTR, DWORD)
{
    GameSteps& s = g_steps;
    GameMain* g = s.pGame;
    HWND hGame = g->m_hWnd;
    if (!hGame)
        return;
    HWND hBrowser = g->m_browser.m_hWnd;
    auto browserFillsClient = [&] {
        return Bool(SameRect(RectInParent(hBrowser), ClientRectOf(hGame)));
    };
    switch (s.nStep++) {
    case 0:
        See("maximized " + Bool(::IsZoomed(hGame)));
        See("browser fills client " + browserFillsClient());
        // Nothing was pending: nothing was opened.
        See("location '" + AfxWideToUtf8(LocationOf(&g->m_browser).c_str()) + "'");
        s.recorder.Connect(&g->m_browser);
        g->OpenUrl(L"about:blank");
        See("pending after OpenUrl " + Bool(g->m_pszPendingUrl == s.pszPendingAtInit));
        ::ShowWindow(hGame, SW_MINIMIZE);
        break;
    case 2:   // one tick to let the navigation be decided
        See("OpenUrl navigated " + Bool(s.recorder.Saw(L"about:blank")));
        See("minimized " + Bool(::IsIconic(hGame)));
        See("browser when minimized " + RectText(RectInParent(hBrowser)));
        ::ShowWindow(hGame, SW_RESTORE);
        break;
    case 3:   // back to maximized; then un-maximized
        See("maximized " + Bool(::IsZoomed(hGame)));
        See("browser fills client " + browserFillsClient());
        ::ShowWindow(hGame, SW_RESTORE);
        break;
    case 4:
        See("maximized " + Bool(::IsZoomed(hGame)));
        See("restored to " + Bool(SameRect(WindowRectOf(hGame), CentredGameRect())));
        See("browser fills client " + browserFillsClient());
        // Enter, and the OK command, never end the game window.
        ::PostMessageW(::GetWindow(hBrowser, GW_CHILD) ? ::GetWindow(hBrowser, GW_CHILD)
                                                       : hBrowser,
                       WM_KEYDOWN, VK_RETURN, 1);
        ::PostMessageW(hGame, WM_KEYDOWN, VK_RETURN, 1);
        ::PostMessageW(hGame, WM_COMMAND, IDOK, 0);
        break;
    case 6:
        See("still open " + Bool(::IsWindowVisible(hGame)));
        s.recorder.Disconnect();
        ::PostMessageW(hGame, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    default:
        break;
    }
}

TEST(GameWindow, RunsMaximizedFollowsItsSizeIgnoresEnterAndClosesOnce)
{
    GameMain* pGame = new GameMain;
    pGame->m_pfnOnClosed = &OnGameClosed;
    g_nClosedCalls = 0;
    g_steps.pGame = pGame;
    g_steps.nStep = 0;
    g_steps.seen.clear();
    g_steps.recorder.m_navigations.clear();
    g_steps.pszPendingAtInit = pGame->m_pszPendingUrl;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 150, &StepGame);
    const INT_PTR nResult = pGame->DoModal();
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(nResult, IDCANCEL);
    const std::vector<std::string> expected = {
        "maximized true",
        "browser fills client true",
        "location ''",
        "pending after OpenUrl true",
        "OpenUrl navigated true",
        "minimized true",
        "browser when minimized 0,0 0x0",
        "maximized true",
        "browser fills client true",
        "maximized false",
        "restored to true",
        "browser fills client true",
        "still open true",
    };
    EXPECT_EQ(g_steps.seen, expected);
    // The callback ran once, when the window went; a second DestroyWindow
    // does not run it again.
    EXPECT_EQ(g_nClosedCalls, 1);
    EXPECT_EQ(pGame->m_pfnOnClosed, nullptr);
    EXPECT_FALSE(pGame->DestroyWindow());
    EXPECT_EQ(g_nClosedCalls, 1);
    delete pGame;
}

}  // namespace
