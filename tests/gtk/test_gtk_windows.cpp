// The Linux class library's windows and dialogs on a real X server with a
// window manager (run-under-xvfb.sh): dialogs from the program's own
// templates, the game window's template (144) with its browser control
// (1031) among them. Geometry is checked against what the X server says.
#include "afxwin.h"
#include "gtk/window/gtk_internal.h"
#include "res/resource.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// After the headers above: Xlib's macros clash with them.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace {

CWinApp theApp;

// Runs the main loop until pred() holds or timeoutMs have passed; says
// whether it holds.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        while (g_main_context_pending(nullptr))
            g_main_context_iteration(nullptr, FALSE);
        g_usleep(5000);
    }
    return true;
}

void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

// Runs f once from the main loop: inside the modal run that follows.
void RunInside(std::function<void()> f)
{
    auto* p = new std::function<void()>(std::move(f));
    g_timeout_add(
        10,
        [](gpointer d) -> gboolean {
            (*static_cast<std::function<void()>*>(d))();
            return G_SOURCE_REMOVE;
        },
        p);
    // Freed at exit: each test schedules a handful.
}

vgtk::Wnd* W(CWnd& wnd) { return vgtk::FromHandle(wnd.m_hWnd); }

GdkWindow* GdkOf(CWnd& wnd)
{
    vgtk::Wnd* w = W(wnd);
    return w && w->gtkWindow ? gtk_widget_get_window(w->gtkWindow) : nullptr;
}

// The client area as the X server has it, in screen coordinates.
RECT ServerClientRect(CWnd& wnd)
{
    GdkWindow* gw = GdkOf(wnd);
    if (!gw)
        return {0, 0, 0, 0};
    int x = 0, y = 0, cx = 0, cy = 0;
    gdk_window_get_origin(gw, &x, &y);
    gdk_window_get_geometry(gw, nullptr, nullptr, &cx, &cy);
    return {x, y, x + cx, y + cy};
}

RECT ScreenClientRect(CWnd& wnd)
{
    RECT c = {0, 0, 0, 0};
    wnd.GetClientRect(&c);
    vgtk::Wnd* w = W(wnd);
    const POINT o = vgtk::ClientOrigin(w);
    return {o.x, o.y, o.x + c.right, o.y + c.bottom};
}

bool Equal(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Str(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

RECT WorkArea()
{
    GdkDisplay* d = gdk_display_get_default();
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    if (!m)
        m = gdk_display_get_monitor(d, 0);
    GdkRectangle wa = {0, 0, 0, 0};
    gdk_monitor_get_workarea(m, &wa);
    return {wa.x, wa.y, wa.x + wa.width, wa.y + wa.height};
}

Display* Dpy() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// Real key presses through the X server (as a user's), to whatever window
// has the keyboard focus.
void PressKeys(std::initializer_list<KeySym> chord)
{
    for (KeySym k : chord)
        XTestFakeKeyEvent(Dpy(), XKeysymToKeycode(Dpy(), k), True, 0);
    for (auto it = std::rbegin(chord); it != std::rend(chord); ++it)
        XTestFakeKeyEvent(Dpy(), XKeysymToKeycode(Dpy(), *it), False, 0);
    XFlush(Dpy());
}

bool IsActive(CWnd& wnd)
{
    vgtk::Wnd* w = W(wnd);
    return w && w->gtkWindow && gtk_window_is_active(GTK_WINDOW(w->gtkWindow));
}

struct SizeMsg {
    UINT type;
    int cx, cy;
};

// The game window as the launcher makes it: no parent, sized, centred,
// given a taskbar button and shown maximized by its initialisation, the
// browser following the client area, no dialog keys, OK ignored.
class GameLike : public CDialogEx {
public:
    GameLike() : CDialogEx(IDD_GAME_WINDOW, nullptr) {}

    CWnd m_browser;
    std::vector<SizeMsg> sizes;
    int closes = 0;
    bool initDone = false;
    bool dialogKeys = false;   // true: the base class's dialog keys

    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        return dialogKeys ? CDialogEx::PreTranslateMessage(pMsg) : FALSE;
    }
    void OnOK() override {}

    bool LastSizeIs(UINT type) const { return !sizes.empty() && sizes.back().type == type; }

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_GAME_BROWSER, m_browser);
    }
    BOOL OnInitDialog() override
    {
        CDialogEx::OnInitDialog();
        SetWindowPos(nullptr, 0, 0, 1200, 800, 0);
        CenterWindow();
        ModifyStyleEx(0, WS_EX_APPWINDOW, 0);
        m_browser.SetWindowPos(nullptr, 0, 0, 1200, 800, 0);
        initDone = true;
        ShowWindow(SW_SHOWMAXIMIZED);
        return TRUE;
    }
    afx_msg void OnSize(UINT nType, int cx, int cy)
    {
        CDialogEx::OnSize(nType, cx, cy);
        sizes.push_back({nType, cx, cy});
        if (initDone)
            m_browser.SetWindowPos(nullptr, 0, 0, cx, cy, 0);
    }
    afx_msg LRESULT OnClose(WPARAM, LPARAM)
    {
        ++closes;
        return Default();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(GameLike, CDialogEx)
    ON_WM_SIZE()
    ON_MESSAGE(WM_CLOSE, &GameLike::OnClose)
END_MESSAGE_MAP()

// The launcher frame's part: a decorated window that is the application's
// main window and is hidden while the game runs.
struct MainWindow {
    CDialog dlg;
    RECT shownAt = {0, 0, 0, 0};

    bool Open()
    {
        if (!dlg.Create(IDD_SAMPLE_EMPTY, nullptr))
            return false;
        dlg.SetWindowPos(nullptr, 150, 120, 500, 350, SWP_NOZORDER);
        dlg.ShowWindow(SW_SHOW);
        if (!WaitFor([&] { return vgtk::IsOnScreen(W(dlg)) && IsActive(dlg); }))
            return false;
        Pump(200);
        shownAt = ServerClientRect(dlg);
        theApp.m_pMainWnd = &dlg;
        dlg.ShowWindow(SW_HIDE);
        return true;
    }
    ~MainWindow()
    {
        if (theApp.m_pMainWnd == &dlg)
            theApp.m_pMainWnd = nullptr;
        dlg.DestroyWindow();
    }
};

}  // namespace

// A destroyed window's handle stays dead: another window made afterwards
// (whose object may sit where the old one was) never answers to it.
TEST(GtkWindows, HandlesAreNeverReused)
{
    std::vector<HWND> dead;
    for (int i = 0; i < 20; ++i) {
        CDialog dlg;
        ASSERT_TRUE(dlg.Create(IDD_SAMPLE_EMPTY, nullptr));
        const HWND h = dlg.m_hWnd;
        for (HWND d : dead)
            EXPECT_NE(h, d);
        EXPECT_TRUE(IsWindow(h));
        dlg.DestroyWindow();
        Pump(5);   // idle time, in which dead objects used to be freed
        EXPECT_FALSE(IsWindow(h));
        dead.push_back(h);
    }
    for (HWND d : dead) {
        EXPECT_FALSE(IsWindow(d));
        EXPECT_EQ(CWnd::FromHandlePermanent(d), nullptr);
    }
}

// DoModal's result: EndDialog's, also when the window is destroyed right
// after; IDCANCEL when it is destroyed without; -1 when it cannot be made,
// and the run ends with DestroyWindow in every case.
namespace {

class RunDialog : public CDialog {
public:
    explicit RunDialog(UINT id) : CDialog(id, nullptr) {}
    std::function<void(RunDialog*)> onInit;
    int destroyCalls = 0;
    BOOL DestroyWindow() override
    {
        ++destroyCalls;
        return CDialog::DestroyWindow();
    }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (onInit)
            onInit(this);
        return TRUE;
    }
};

}  // namespace

TEST(GtkWindows, ModalResultSurvivesTheWindow)
{
    struct Case {
        const char* what;
        UINT templateId;
        std::function<void(RunDialog*)> init;   // in OnInitDialog
        std::function<void(RunDialog*)> run;    // inside the run
        INT_PTR expected;
    } cases[] = {
        {"EndDialog in OnInitDialog", IDD_SAMPLE_EMPTY, [](RunDialog* d) { d->EndDialog(5); },
         nullptr, 5},
        {"EndDialog, then DestroyWindow", IDD_SAMPLE_EMPTY, nullptr,
         [](RunDialog* d) {
             d->EndDialog(7);
             d->DestroyWindow();
         },
         7},
        {"DestroyWindow without EndDialog", IDD_SAMPLE_EMPTY, nullptr,
         [](RunDialog* d) { ::DestroyWindow(d->m_hWnd); }, IDCANCEL},
        {"the close button's WM_CLOSE", IDD_SAMPLE_EMPTY, nullptr,
         [](RunDialog* d) { d->SendMessage(WM_CLOSE); }, IDCANCEL},
        {"no such template", 9999, nullptr, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDialog dlg(c.templateId);
        dlg.onInit = c.init;
        HWND seen = nullptr;
        if (c.run) {
            RunInside([&] {
                seen = dlg.m_hWnd;
                c.run(&dlg);
            });
        }
        EXPECT_EQ(dlg.DoModal(), c.expected);
        EXPECT_GE(dlg.destroyCalls, 1);
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        if (seen)
            EXPECT_FALSE(IsWindow(seen));
        EXPECT_EQ(AfxFindModalState(&dlg), nullptr);
    }
}

// A decorated window: GetWindowRect and SetWindowPos speak of the frame's
// rectangle, WM_SIZE and GetClientRect of the client area, and reading the
// rectangle and setting it again leaves the window where it is.
TEST(GtkWindows, DecoratedWindowKeepsFrameAndClientApart)
{
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SAMPLE_EMPTY, nullptr));
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(WaitFor([&] { return vgtk::IsOnScreen(W(dlg)) && W(dlg)->frame.top > 0; }))
        << "no frame from the window manager";
    const RECT f = W(dlg)->frame;

    const RECT want = {200, 150, 800, 600};
    dlg.SetWindowPos(nullptr, want.left, want.top, 600, 450, SWP_NOZORDER);
    // openbox draws a sizing handle while the resize is on its way and takes
    // it away after: the frame, and with it the outer rectangle, may be 4 px
    // taller at the bottom for a moment, so the whole state is waited for.
    RECT outer = {0, 0, 0, 0};
    auto outerRect = [&] {
        dlg.GetWindowRect(&outer);
        return outer;
    };
    ASSERT_TRUE(WaitFor([&] {
        const RECT s = ServerClientRect(dlg);
        return s.left == want.left + f.left && s.top == want.top + f.top &&
               s.right == want.right - f.right && s.bottom == want.bottom - f.bottom &&
               Equal(ScreenClientRect(dlg), s) && Equal(outerRect(), want);
    })) << "client on the server " << Str(ServerClientRect(dlg)) << ", ours "
        << Str(ScreenClientRect(dlg)) << ", outer " << Str(outer);
    EXPECT_TRUE(Equal(ScreenClientRect(dlg), ServerClientRect(dlg)))
        << Str(ScreenClientRect(dlg)) << " vs " << Str(ServerClientRect(dlg));

    for (int i = 0; i < 3; ++i) {
        RECT r = {0, 0, 0, 0};
        dlg.GetWindowRect(&r);
        dlg.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER);
        Pump(150);
    }
    EXPECT_TRUE(WaitFor([&] { return Equal(outerRect(), want); })) << "moved to " << Str(outer);
    const RECT s = ServerClientRect(dlg);
    EXPECT_EQ(s.left, want.left + f.left);
    EXPECT_EQ(s.top, want.top + f.top);
    dlg.DestroyWindow();
}

// The game window's whole run, as the launcher drives it: owned by the
// hidden main window, which takes no input meanwhile; opened maximized with
// the centred 1200 x 800 client area as its restore rectangle; WM_SIZE with
// the client size on every change; closed by Alt+F4 through the window
// manager; the main window shown again at its place, active.
TEST(GtkWindows, GameWindowRun)
{
    MainWindow main;
    ASSERT_TRUE(main.Open());
    const HWND hMain = main.dlg.m_hWnd;
    GtkWidget* mainWindow = W(main.dlg)->gtkWindow;

    GameLike game;
    HWND hGame = nullptr;
    RunInside([&] {
        hGame = game.m_hWnd;
        vgtk::Wnd* w = W(game);
        ASSERT_NE(w, nullptr);
        GtkWindow* win = GTK_WINDOW(w->gtkWindow);

        // Maximized, and WM_SIZE told the client size of it (never another
        // size as maximized).
        ASSERT_TRUE(WaitFor([&] { return game.LastSizeIs(SIZE_MAXIMIZED); }));
        Pump(300);
        RECT client = {0, 0, 0, 0};
        game.GetClientRect(&client);
        const RECT server = ServerClientRect(game);
        EXPECT_EQ(client.right, server.right - server.left);
        EXPECT_EQ(client.bottom, server.bottom - server.top);
        const RECT area = WorkArea();
        EXPECT_GT(client.right, (area.right - area.left) * 9 / 10);
        EXPECT_GT(client.bottom, (area.bottom - area.top) * 8 / 10);
        for (const SizeMsg& m : game.sizes)
            if (m.type == SIZE_MAXIMIZED) {
                EXPECT_EQ(m.cx, client.right);
                EXPECT_EQ(m.cy, client.bottom);
            }
        EXPECT_TRUE(game.LastSizeIs(SIZE_MAXIMIZED));

        // Realised as the game window: caption, icon, taskbar button, owner.
        EXPECT_STREQ(gtk_window_get_title(win), "Vornak");
        EXPECT_TRUE(gtk_window_get_decorated(win));
        EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(win));
        GList* icons = gtk_window_get_default_icon_list();
        EXPECT_EQ(g_list_length(icons), 1u) << "no program icon";
        if (icons)
            EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(icons->data)), 48);
        g_list_free(icons);
        EXPECT_EQ(GTK_WIDGET(gtk_window_get_transient_for(win)), mainWindow);
        EXPECT_EQ(::GetParent(hGame), hMain);
        // The main window, hidden, takes no input.
        EXPECT_FALSE(::IsWindowEnabled(hMain));
        EXPECT_FALSE(gtk_widget_get_sensitive(mainWindow));
        EXPECT_FALSE(::IsWindowVisible(hMain));
        // The browser control exists, is bound, and fills the client area.
        ASSERT_NE(game.m_browser.m_hWnd, nullptr);
        EXPECT_EQ(game.m_browser.m_hWnd, ::GetDlgItem(hGame, IDC_GAME_BROWSER));
        EXPECT_NE(game.m_browser.m_pCtrlSite, nullptr);
        RECT browser = {0, 0, 0, 0};
        game.m_browser.GetWindowRect(&browser);
        EXPECT_TRUE(Equal(browser, ScreenClientRect(game))) << Str(browser);

        // Restored: the centred 1200 x 800 client area.
        game.ShowWindow(SW_RESTORE);
        ASSERT_TRUE(WaitFor([&] { return game.LastSizeIs(SIZE_RESTORED); }));
        Pump(300);
        EXPECT_EQ(game.sizes.back().cx, 1200);
        EXPECT_EQ(game.sizes.back().cy, 800);
        const RECT restored = ServerClientRect(game);
        EXPECT_EQ(restored.right - restored.left, 1200);
        EXPECT_EQ(restored.bottom - restored.top, 800);
        // Centred, but for the frame put around it.
        const RECT fr = W(game)->frame;
        const int cxArea = int(area.left + area.right) / 2, cyArea = int(area.top + area.bottom) / 2;
        EXPECT_NEAR((restored.left + restored.right) / 2, cxArea, fr.left + fr.right + 1);
        EXPECT_NEAR((restored.top + restored.bottom) / 2, cyArea, fr.top + fr.bottom + 1);
        EXPECT_GT(fr.top, 0) << "no frame";
        RECT outer = {0, 0, 0, 0};
        game.GetWindowRect(&outer);
        EXPECT_EQ(outer.left, restored.left - fr.left);
        EXPECT_EQ(outer.top, restored.top - fr.top);
        EXPECT_EQ(outer.right, restored.right + fr.right);
        EXPECT_EQ(outer.bottom, restored.bottom + fr.bottom);
        EXPECT_TRUE(Equal(ScreenClientRect(game), restored));
        game.m_browser.GetWindowRect(&browser);
        EXPECT_TRUE(Equal(browser, restored)) << Str(browser);

        // Maximized again (the window manager must still allow it).
        game.ShowWindow(SW_SHOWMAXIMIZED);
        EXPECT_TRUE(WaitFor([&] { return game.LastSizeIs(SIZE_MAXIMIZED); }));
        EXPECT_EQ(game.sizes.back().cx, client.right);
        EXPECT_EQ(game.sizes.back().cy, client.bottom);

        // Minimized: 0 x 0, and back.
        game.ShowWindow(SW_MINIMIZE);
        ASSERT_TRUE(game.LastSizeIs(SIZE_MINIMIZED));
        EXPECT_EQ(game.sizes.back().cx, 0);
        EXPECT_EQ(game.sizes.back().cy, 0);
        EXPECT_TRUE(WaitFor([&] {
            return gdk_window_get_state(GdkOf(game)) & GDK_WINDOW_STATE_ICONIFIED;
        })) << "the window manager did not minimize it";
        Pump(200);
        EXPECT_TRUE(game.LastSizeIs(SIZE_MINIMIZED));
        game.ShowWindow(SW_RESTORE);
        EXPECT_TRUE(WaitFor([&] { return !game.LastSizeIs(SIZE_MINIMIZED); }));
        EXPECT_GT(game.sizes.back().cx, 0);

        // Alt+F4 through the window manager: WM_CLOSE, which ends the run.
        game.ShowWindow(SW_SHOW);
        ASSERT_TRUE(WaitFor([&] { return IsActive(game); })) << "the game window is not active";
        PressKeys({XK_Alt_L, XK_F4});
        if (!WaitFor([&] { return AfxFindModalState(&game)->bEnded; })) {
            ADD_FAILURE() << "Alt+F4 did not end the game window";
            game.EndDialog(-2);
        }
    });
    const INT_PTR result = game.DoModal();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(game.closes, 1);
    EXPECT_FALSE(::IsWindow(hGame));

    // Enabled again, although hidden; shown at its place, on top and active.
    EXPECT_TRUE(::IsWindowEnabled(hMain));
    EXPECT_TRUE(gtk_widget_get_sensitive(mainWindow));
    EXPECT_FALSE(::IsWindowVisible(hMain));
    main.dlg.ShowWindow(SW_SHOW);
    EXPECT_TRUE(WaitFor([&] { return vgtk::IsOnScreen(W(main.dlg)) && IsActive(main.dlg); }))
        << "the main window did not come back active";
    Pump(200);
    EXPECT_TRUE(Equal(ServerClientRect(main.dlg), main.shownAt))
        << Str(ServerClientRect(main.dlg)) << " vs " << Str(main.shownAt);
}

// A minimize that the window manager does not answer within 1.5 s is taken
// as refused and undone; only the last minimize is checked so. With the
// window manager held (SIGSTOP), nothing is answered: minimize, restore and
// minimize again 0.6 s later. The window is restored by the second
// minimize's check, 1.5 s after it (a timer never fires early), not by the
// first one's, which was due 0.6 s sooner.
TEST(GtkWindows, OnlyTheLastMinimizeIsChecked)
{
    const char* wmPid = std::getenv("VORNAK_TEST_WM_PID");
    ASSERT_TRUE(wmPid && std::atoi(wmPid) > 0)
        << "needs the window manager's process id from run-under-xvfb.sh";
    struct Held {
        pid_t pid;
        bool stopped = false;
        void Stop() { stopped = kill(pid, SIGSTOP) == 0; }
        void Resume()
        {
            if (stopped)
                kill(pid, SIGCONT);
            stopped = false;
        }
        ~Held() { Resume(); }
    } wm{pid_t(std::atoi(wmPid))};

    CDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SAMPLE_EMPTY, nullptr));
    dlg.SetWindowPos(nullptr, 200, 150, 400, 300, SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(WaitFor([&] { return vgtk::IsOnScreen(W(dlg)) && IsActive(dlg); }));

    wm.Stop();
    ASSERT_TRUE(wm.stopped);
    using Clock = std::chrono::steady_clock;
    dlg.ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(::IsIconic(dlg.m_hWnd));
    Pump(600);
    dlg.ShowWindow(SW_RESTORE);
    const Clock::time_point second = Clock::now();
    dlg.ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(::IsIconic(dlg.m_hWnd));
    ASSERT_TRUE(WaitFor([&] { return !::IsIconic(dlg.m_hWnd); }, 15000))
        << "the unanswered minimize was never undone";
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - second).count(),
              1500)
        << "restored before the last minimize's check was due: the first one's restored it";
    wm.Resume();
    dlg.DestroyWindow();
}

namespace {

// A window whose handler minimizes it again while it hears of its first
// minimize.
class MinimizesAgain : public CDialog {
public:
    MinimizesAgain() : CDialog(IDD_SAMPLE_EMPTY) {}
    int minimized = 0;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy)
    {
        CDialog::OnSize(nType, cx, cy);
        if (nType == SIZE_MINIMIZED && minimized++ == 0)
            ShowWindow(SW_MINIMIZE);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MinimizesAgain, CDialog)
    ON_WM_SIZE()
END_MESSAGE_MAP()

}  // namespace

// One minimize check per window, whatever its handlers do meanwhile: the
// minimize above leaves one check, which the window manager's answer
// drops. Then restore, and minimize again 1.2 s after the first while the
// window manager is held (SIGSTOP) until a check left over from the first
// would have been due (1.5 s after it): the window stays minimized.
TEST(GtkWindows, OneMinimizeCheckWhateverAHandlerDoes)
{
    const char* wmPid = std::getenv("VORNAK_TEST_WM_PID");
    const pid_t wm = wmPid ? pid_t(std::atoi(wmPid)) : 0;
    ASSERT_GT(wm, 0) << "needs the window manager's process id from run-under-xvfb.sh";
    MinimizesAgain dlg;
    ASSERT_TRUE(dlg.Create(IDD_SAMPLE_EMPTY, nullptr));
    dlg.SetWindowPos(nullptr, 200, 150, 400, 300, SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(WaitFor([&] { return vgtk::IsOnScreen(W(dlg)) && IsActive(dlg); }));
    auto iconified = [&] {
        return (gdk_window_get_state(GdkOf(dlg)) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    };
    const auto first = std::chrono::steady_clock::now();
    auto untilMs = [&](int ms) {
        const auto left = first + std::chrono::milliseconds(ms) - std::chrono::steady_clock::now();
        return int(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    };
    dlg.ShowWindow(SW_MINIMIZE);
    ASSERT_EQ(dlg.minimized, 1);
    ASSERT_TRUE(WaitFor(iconified)) << "the window manager did not minimize it";
    dlg.ShowWindow(SW_RESTORE);
    ASSERT_TRUE(WaitFor([&] { return !iconified() && !::IsIconic(dlg.m_hWnd); }));
    Pump(untilMs(1200));

    ASSERT_EQ(kill(wm, SIGSTOP), 0);
    dlg.ShowWindow(SW_MINIMIZE);
    EXPECT_FALSE(WaitFor([&] { return !::IsIconic(dlg.m_hWnd); }, untilMs(1750)))
        << "a check left over from the first minimize restored the second";
    kill(wm, SIGCONT);
    EXPECT_TRUE(WaitFor(iconified)) << "the window manager did not minimize it";
    dlg.DestroyWindow();
}

// Escape and Enter are a dialog's keys only through its PreTranslateMessage:
// the game window declines them, so they (and Tab) reach its page and the
// run goes on; a dialog that keeps the base class's ends on Escape.
TEST(GtkWindows, DialogKeysOnlyThroughPreTranslateMessage)
{
    for (bool dialogKeys : {false, true}) {
        SCOPED_TRACE(dialogKeys ? "base class keys" : "keys declined");
        GameLike game;
        game.dialogKeys = dialogKeys;
        std::string title;
        RunInside([&] {
            // The page is the view's own (the browser may make its view
            // after the window is shown).
            auto viewOf = [&]() -> GtkWidget* {
                vgtk::Wnd* b = vgtk::FromHandle(game.m_browser.m_hWnd);
                return b && b->content && WEBKIT_IS_WEB_VIEW(b->content) ? b->content : nullptr;
            };
            ASSERT_TRUE(WaitFor([&] { return viewOf() != nullptr; }));
            WebKitWebView* view = WEBKIT_WEB_VIEW(viewOf());
            webkit_web_view_load_html(
                view,
                "<html><body onload=\"document.title='keys:'\" "
                "onkeydown=\"document.title+=event.key+','\"><p>page</p></body></html>",
                "about:blank");
            auto titleOf = [&] {
                const char* t = webkit_web_view_get_title(view);
                return std::string(t ? t : "");
            };
            ASSERT_TRUE(WaitFor([&] { return titleOf() == "keys:"; }, 10000)) << titleOf();
            ASSERT_TRUE(WaitFor([&] { return IsActive(game); }));
            AFX_MODALSTATE* run = AfxFindModalState(&game);
            for (KeySym k : {XK_Return, XK_Tab, XK_Escape}) {
                PressKeys({k});
                Pump(150);
                if (run->bEnded)
                    break;
            }
            title = titleOf();
            if (!run->bEnded)
                game.EndDialog(42);
        });
        const INT_PTR result = game.DoModal();
        if (dialogKeys) {
            EXPECT_EQ(result, IDCANCEL);
        } else {
            EXPECT_EQ(result, 42);
            EXPECT_EQ(title, "keys:Enter,Tab,Escape,");
        }
    }
}

// Destruction as on Windows: a window owned by the one destroyed goes first
// and completely; then WM_DESTROY to the dialog before its controls, and
// WM_NCDESTROY to the controls before the dialog.
namespace {

std::vector<std::string> g_destroyLog;

class LoggedDialog : public CDialog {
public:
    std::string name;
    void PostNcDestroy() override { g_destroyLog.push_back(name + ":NCDESTROY"); }

protected:
    afx_msg void OnDestroy()
    {
        g_destroyLog.push_back(name + ":DESTROY");
        CDialog::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(LoggedDialog, CDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

class LoggedControl : public CWnd {
public:
    std::string name;
    void PostNcDestroy() override { g_destroyLog.push_back(name + ":NCDESTROY"); }

protected:
    afx_msg void OnDestroy()
    {
        g_destroyLog.push_back(name + ":DESTROY");
        CWnd::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(LoggedControl, CWnd)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

}  // namespace

TEST(GtkWindows, DestructionOrder)
{
    g_destroyLog.clear();
    LoggedDialog owner, owned;
    owner.name = "owner";
    owned.name = "owned";
    ASSERT_TRUE(owner.Create(IDD_SAMPLE_CONTROLS, nullptr));
    ASSERT_TRUE(owned.Create(IDD_SAMPLE_EMPTY, &owner));
    LoggedControl check, radio;
    check.name = "check";
    radio.name = "radio";
    ASSERT_TRUE(check.Attach(::GetDlgItem(owner.m_hWnd, IDC_SAMPLE_CHECK)));
    ASSERT_TRUE(radio.Attach(::GetDlgItem(owner.m_hWnd, IDC_SAMPLE_RADIO)));
    const HWND hOwned = owned.m_hWnd;

    owner.DestroyWindow();
    EXPECT_FALSE(IsWindow(hOwned));
    const std::vector<std::string> expected = {
        "owned:DESTROY", "owned:NCDESTROY",
        "owner:DESTROY", "check:DESTROY", "radio:DESTROY",
        "radio:NCDESTROY", "check:NCDESTROY", "owner:NCDESTROY"};
    EXPECT_EQ(g_destroyLog, expected);
    EXPECT_EQ(check.m_hWnd, nullptr);
    EXPECT_EQ(owner.m_hWnd, nullptr);
}

// CDialog::Create shows a template marked visible, and only such a one.
TEST(GtkWindows, CreateShowsATemplateMarkedVisible)
{
    HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_SAMPLE_EMPTY), MAKEINTRESOURCEW(5));
    ASSERT_NE(res, nullptr);
    vres::DialogTemplate t;
    ASSERT_TRUE(vres::ParseDialogTemplate(static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, res))),
                                          SizeofResource(nullptr, res), t));
    for (bool visible : {false, true}) {
        SCOPED_TRACE(visible ? "WS_VISIBLE" : "not visible");
        vres::DialogTemplate copy = t;
        if (visible)
            copy.style |= WS_VISIBLE;
        CDialog dlg;
        ASSERT_NE(vgtk::CreateDialogFromTemplate(&dlg, copy, nullptr), nullptr);
        EXPECT_EQ(bool(dlg.IsWindowVisible()), visible);
        dlg.DestroyWindow();
    }
}

// CreateControl makes the browser as a template's browser item is made and
// binds it; any other class, a missing parent or a wrapper already bound
// gets nothing.
TEST(GtkWindows, CreateControlMakesTheBrowser)
{
    CDialog parent;
    ASSERT_TRUE(parent.Create(IDD_SAMPLE_EMPTY, nullptr));
    const RECT rc = {10, 20, 310, 220};
    CWnd browser;
    ASSERT_TRUE(browser.CreateControl(CLSID_WebBrowser, L"", WS_CHILD | WS_VISIBLE, rc, &parent, 1040));
    EXPECT_EQ(browser.m_hWnd, ::GetDlgItem(parent.m_hWnd, 1040));
    EXPECT_EQ(CWnd::FromHandlePermanent(browser.m_hWnd), &browser);
    ASSERT_NE(browser.m_pCtrlSite, nullptr);
    EXPECT_NE(browser.m_pCtrlSite->GetControlDispatch(), nullptr);
    vgtk::Wnd* w = vgtk::FromHandle(browser.m_hWnd);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->control, vgtk::ControlClass::Browser);
    EXPECT_TRUE(Equal(w->rect, rc));
    EXPECT_FALSE(browser.CreateControl(CLSID_WebBrowser, L"", WS_CHILD, rc, &parent, 1041));

    const CLSID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    CWnd none, orphan;
    EXPECT_FALSE(none.CreateControl(other, L"", WS_CHILD, rc, &parent, 1042));
    EXPECT_EQ(none.m_hWnd, nullptr);
    EXPECT_EQ(::GetDlgItem(parent.m_hWnd, 1042), nullptr);
    EXPECT_FALSE(orphan.CreateControl(CLSID_WebBrowser, L"", WS_CHILD, rc, nullptr, 1043));
    EXPECT_EQ(orphan.m_hWnd, nullptr);

    parent.DestroyWindow();
    EXPECT_EQ(browser.m_hWnd, nullptr);
    EXPECT_EQ(browser.m_pCtrlSite, nullptr);
}

// A control keeps the class it was made of while later classes are
// registered: the browser made after a hundred more registrations finds
// its class where the first browser's points.
TEST(GtkWindows, HostedClassesStayWhereLaterRegistrationsLeaveThem)
{
    CDialog parent;
    ASSERT_TRUE(parent.Create(IDD_SAMPLE_EMPTY, nullptr));
    const RECT rc = {10, 20, 310, 220};
    CWnd first, second;
    ASSERT_TRUE(first.CreateControl(CLSID_WebBrowser, L"", WS_CHILD, rc, &parent, 1050));
    vgtk::Wnd* a = vgtk::FromHandle(first.m_hWnd);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->hosted, nullptr);
    const vgtk::HostedClass* before = a->hosted;
    const auto create = before->create;
    const auto destroy = before->destroy;
    const vgtk::HostedClass never = {[](vgtk::Wnd*) { return false; }, [](vgtk::Wnd*) {}};
    for (unsigned i = 0; i < 100; ++i) {
        const CLSID other = {0x5EED0000u + i, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
        vgtk::RegisterHostedClass(other, never);
    }
    ASSERT_TRUE(second.CreateControl(CLSID_WebBrowser, L"", WS_CHILD, rc, &parent, 1051));
    vgtk::Wnd* b = vgtk::FromHandle(second.m_hWnd);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->hosted, before) << "the browser's class moved";
    EXPECT_EQ(a->hosted->create, create);
    EXPECT_EQ(a->hosted->destroy, destroy);
    parent.DestroyWindow();
    EXPECT_EQ(first.m_hWnd, nullptr);
    EXPECT_EQ(second.m_hWnd, nullptr);
}

// MessageBoxW without an owner, from inside a modal run: a modal message
// box with the text and caption; closing it answers IDOK and the run goes
// on.
TEST(GtkWindows, MessageBoxWithoutOwnerInsideARun)
{
    CDialog dlg(IDD_SAMPLE_EMPTY);
    int answer = 0;
    std::string title, text;
    bool shown = false, stillRunning = false;
    RunInside([&] {
        RunInside([&] {
            GtkWidget* box = nullptr;
            WaitFor([&] {
                GList* list = gtk_window_list_toplevels();
                for (GList* l = list; l; l = l->next)
                    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
                        box = GTK_WIDGET(l->data);
                g_list_free(list);
                return box != nullptr;
            });
            if (!box)
                return;
            shown = true;
            const char* t = gtk_window_get_title(GTK_WINDOW(box));
            title = t ? t : "";
            gchar* body = nullptr;
            g_object_get(box, "text", &body, nullptr);
            text = body ? body : "";
            g_free(body);
            EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), nullptr);
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        });
        answer = MessageBoxW(nullptr, L"Die Verbindung ist unterbrochen.", L"Vornak", MB_OK);
        stillRunning = ::IsWindow(dlg.m_hWnd);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(title, "Vornak");
    EXPECT_EQ(text, "Die Verbindung ist unterbrochen.");
    EXPECT_TRUE(stillRunning);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "no X display: run under run-under-xvfb.sh\n");
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    // A skipped test is no pass: 77 is the suite's SKIP_RETURN_CODE.
    return rc == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : rc;
}
