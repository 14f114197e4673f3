// The browser control on Linux with a real WebKitWebView: a dialog from the
// game window's template (one browser, control 1031) with an event sink map,
// driven through InvokeHelper and page script, under an Xvfb of its own and
// against the demo site plus this folder's fixtures on the loopback address,
// whose request log tells what was really requested.
#include "afxwin.h"
#include "gtk/browser/gtk_download.h"
#include "gtk/window/gtk_internal.h"
#include "gtk/browser/gtk_webkit.h"
#include "res/resource.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The world around the tests: display, web server, a stand-in for the user's
// own web browser.

std::string g_tmp;            // our temporary folder
std::string g_base;           // http://127.0.0.1:PORT
int g_port = 0;
std::string g_requestLog;     // the server's log
std::string g_outsideLog;     // what the stand-in default browser was given

pid_t Spawn(const std::vector<std::string>& args, const std::string& out)
{
    // Emptied before Spawn returns: what the caller reads there next is this
    // process's, never an earlier one's of the same name.
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t pid = fork();
    if (pid == 0) {
        // Ends with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setsid();
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (fd >= 0)
        close(fd);
    return pid;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Whether a window manager has announced itself on the root window.
bool WindowManagerRuns()
{
    FILE* p = popen("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", "r");
    if (!p)
        return false;
    char line[256] = "";
    const bool read = std::fgets(line, sizeof(line), p) != nullptr;
    pclose(p);
    return read && std::strstr(line, "window id") != nullptr;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

int CountLines(const std::string& path, const std::string& exact)
{
    int n = 0;
    for (const std::string& l : Lines(path))
        n += l == exact;
    return n;
}

long long MsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
        .count();
}

// Runs the main loop until pred holds or ms pass; true when it held.
bool RunUntil(const std::function<bool()>& pred, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        while (g_main_context_pending(nullptr))
            g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void RunFor(int ms)
{
    RunUntil([] { return false; }, ms);
}

// Page script in the page's own world; its result as a string ("ERR" when
// it threw, "" when no answer came in time: a page held by a dialog does not
// answer until the dialog is gone, and the late answer finds no one).
std::string Eval(WebKitWebView* view, const std::string& js, int ms = 10000)
{
    struct Result {
        bool done = false;
        bool abandoned = false;
        std::string text;
    };
    Result* r = new Result;
    webkit_web_view_evaluate_javascript(
        view, js.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            Result* r = static_cast<Result*>(data);
            GError* error = nullptr;
            JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                     res, &error);
            if (v) {
                char* s = jsc_value_to_string(v);
                r->text = s ? s : "";
                g_free(s);
                g_object_unref(v);
            } else {
                r->text = "ERR";
                g_clear_error(&error);
            }
            r->done = true;
            if (r->abandoned)
                delete r;
        },
        r);
    if (!RunUntil([&] { return r->done; }, ms)) {
        r->abandoned = true;
        return "";
    }
    const std::string text = r->text;
    delete r;
    return text;
}

// A loopback port that nothing listens on (it was free a moment ago).
int UnusedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

std::wstring Wide(const std::string& s) { return AfxUtf8ToWide(s.c_str()); }

// The web processes started below pid (WebKit starts them in a sandbox).
std::vector<pid_t> WebProcessesBelow(pid_t pid)
{
    struct Proc {
        pid_t pid, ppid;
        std::string comm;
    };
    std::vector<Proc> procs;
    GDir* dir = g_dir_open("/proc", 0, nullptr);
    for (const char* n; dir && (n = g_dir_read_name(dir));) {
        const std::string stat = ReadFile(std::string("/proc/") + n + "/stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        Proc p = {pid_t(std::atoi(n)), 0, stat.substr(open + 1, close - open - 1)};
        std::sscanf(stat.c_str() + close + 2, "%*c %d", &p.ppid);
        procs.push_back(p);
    }
    if (dir)
        g_dir_close(dir);
    std::vector<pid_t> below, todo = {pid};
    while (!todo.empty()) {
        const pid_t parent = todo.back();
        todo.pop_back();
        for (const Proc& p : procs) {
            if (p.ppid != parent)
                continue;
            todo.push_back(p.pid);
            if (p.comm.rfind("WebKitWebProces", 0) == 0)
                below.push_back(p.pid);
        }
    }
    return below;
}

// ---------------------------------------------------------------------------
// A dialog with the browser, recording its events.

struct Event {
    DISPID id = 0;
    std::wstring url;
    bool fromControl = false;      // pDisp is the control's own dispatch
    std::vector<VARTYPE> types;    // the arguments' types, first argument first
    std::vector<VARTYPE> held;     // for VT_BYREF | VT_VARIANT: the held type
};

class CBrowserDialog : public CDialog {
public:
    CBrowserDialog() : CDialog(IDD_GAME_WINDOW) {}

    CWnd m_browser;
    std::vector<Event> m_events;
    std::function<bool(const std::wstring&)> m_cancelIf;
    std::function<void()> m_insideBeforeNavigate;

    IDispatch* Control() const
    {
        return m_browser.m_pCtrlSite ? m_browser.m_pCtrlSite->GetControlDispatch() : nullptr;
    }
    WebKitWebView* View() const
    {
        vgtk::Wnd* w = vgtk::FromHandle(m_browser.m_hWnd);
        return w && w->content && WEBKIT_IS_WEB_VIEW(w->content) ? WEBKIT_WEB_VIEW(w->content)
                                                                  : nullptr;
    }

    void Navigate(const std::string& url)
    {
        m_browser.InvokeHelper(104, DISPATCH_METHOD, VT_EMPTY, nullptr,
                               reinterpret_cast<const BYTE*>(VTS_BSTR VTS_PVARIANT VTS_PVARIANT
                                                                 VTS_PVARIANT VTS_PVARIANT),
                               Wide(url).c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    void SetSilent(bool on)
    {
        m_browser.InvokeHelper(551, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                               reinterpret_cast<const BYTE*>(VTS_BOOL), BOOL(on));
    }
    IDispatch* Document()
    {
        IDispatch* doc = nullptr;
        m_browser.InvokeHelper(203, DISPATCH_PROPERTYGET, VT_DISPATCH, &doc,
                               reinterpret_cast<const BYTE*>(VTS_NONE));
        return doc;
    }

    int Count(DISPID id, const std::string& url) const
    {
        int n = 0;
        for (const Event& e : m_events)
            n += e.id == id && e.url == Wide(url);
        return n;
    }
    int Count(DISPID id) const
    {
        int n = 0;
        for (const Event& e : m_events)
            n += e.id == id;
        return n;
    }
    bool TopComplete(const std::string& url) const
    {
        for (const Event& e : m_events)
            if (e.id == 259 && e.fromControl && e.url == Wide(url))
                return true;
        return false;
    }

    void BeforeNavigate2(IDispatch*, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                         BOOL* cancel)
    {
        *cancel = FALSE;
        if (m_insideBeforeNavigate)
            m_insideBeforeNavigate();
        if (m_cancelIf && url->vt == VT_BSTR && m_cancelIf(url->bstrVal))
            *cancel = TRUE;
    }
    void DocumentComplete(IDispatch*, VARIANT*) {}

    // The raw arguments first, then the typed handler as the sink map's
    // thunk calls it (which writes Cancel back).
    static HRESULT Raw(CCmdTarget* p, DISPPARAMS* dp, DISPID id)
    {
        CBrowserDialog* self = static_cast<CBrowserDialog*>(p);
        Event e;
        e.id = id;
        for (UINT i = dp->cArgs; i-- > 0;) {
            const VARIANT& a = dp->rgvarg[i];
            e.types.push_back(a.vt);
            e.held.push_back(a.vt == (VT_BYREF | VT_VARIANT) && a.pvarVal ? a.pvarVal->vt : 0);
        }
        if (dp->cArgs >= 2) {
            const VARIANT& disp = dp->rgvarg[dp->cArgs - 1];
            const VARIANT& url = dp->rgvarg[dp->cArgs - 2];
            e.fromControl = disp.vt == VT_DISPATCH && disp.pdispVal == self->Control();
            if (url.vt == (VT_BYREF | VT_VARIANT) && url.pvarVal && url.pvarVal->vt == VT_BSTR)
                e.url = url.pvarVal->bstrVal;
        }
        self->m_events.push_back(e);
        return id == 250 ? AfxCallEventHandler(self, &CBrowserDialog::BeforeNavigate2, dp)
                         : AfxCallEventHandler(self, &CBrowserDialog::DocumentComplete, dp);
    }
    static HRESULT RawBeforeNavigate2(CCmdTarget* p, DISPPARAMS* dp) { return Raw(p, dp, 250); }
    static HRESULT RawDocumentComplete(CCmdTarget* p, DISPPARAMS* dp) { return Raw(p, dp, 259); }

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 1031, m_browser); }
    DECLARE_EVENTSINK_MAP()
};

BEGIN_EVENTSINK_MAP(CBrowserDialog, CDialog)
    {1031, 250, reinterpret_cast<const BYTE*>(""), &CBrowserDialog::RawBeforeNavigate2},
    {1031, 259, reinterpret_cast<const BYTE*>(""), &CBrowserDialog::RawDocumentComplete},
END_EVENTSINK_MAP()

class Browser : public ::testing::Test {
protected:
    CBrowserDialog* dlg = nullptr;

    void SetUp() override
    {
        WriteFile(g_requestLog, "");   // each test reads its own requests
        dlg = new CBrowserDialog;
        ASSERT_TRUE(dlg->Create(IDD_GAME_WINDOW, nullptr));
        ASSERT_NE(dlg->Control(), nullptr);
        dlg->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
        dlg->m_browser.SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
        dlg->ShowWindow(SW_SHOW);
        // The first control's view comes once it is on the screen (the
        // engine is loaded then), later ones' at once.
        ASSERT_TRUE(RunUntil([&] { return dlg->View() != nullptr; }));
    }
    void TearDown() override
    {
        if (dlg->m_hWnd)
            dlg->DestroyWindow();
        delete dlg;
        RunFor(50);   // the windows' own idle clean-up
    }

    std::string Url(const std::string& path) const { return g_base + path; }

    // Navigates and waits for the top document's DocumentComplete.
    void Load(const std::string& path)
    {
        const size_t before = dlg->m_events.size();
        dlg->Navigate(Url(path));
        ASSERT_TRUE(RunUntil([&] {
            for (size_t i = before; i < dlg->m_events.size(); ++i)
                if (dlg->m_events[i].id == 259 && dlg->m_events[i].fromControl)
                    return true;
            return false;
        })) << path;
        dlg->m_events.erase(dlg->m_events.begin(), dlg->m_events.begin() + long(before));
    }

    // A round trip to the page's process and a short wait, after which a
    // request that was going to be made would be in the log.
    void Settle()
    {
        Eval(dlg->View(), "1");
        RunFor(300);
    }

    std::string Js(const std::string& js) { return Eval(dlg->View(), js); }

    // The player's click (real X input, so the page sees a trusted event)
    // on the middle of an element of the top document.
    void Click(const std::string& id)
    {
        int x = 0, y = 0;
        const std::string at = Js("(function () { var r = document.getElementById('" + id +
                                  "').getBoundingClientRect(); return Math.round(r.left + "
                                  "r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()");
        ASSERT_EQ(std::sscanf(at.c_str(), "%d %d", &x, &y), 2) << id << ": " << at;
        GtkWidget* view = GTK_WIDGET(dlg->View());
        GtkWidget* top = gtk_widget_get_toplevel(view);
        int vx = 0, vy = 0, ox = 0, oy = 0;
        ASSERT_TRUE(gtk_widget_translate_coordinates(view, top, 0, 0, &vx, &vy));
        gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
        const std::string cmd = "xdotool mousemove " + std::to_string(ox + vx + x) + " " +
                                std::to_string(oy + vy + y) + " click 1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
};

// ---------------------------------------------------------------------------

// The engine is loaded once the first browser is on the screen and has
// painted. What the program tells the control before then (silent, an
// address, a place and a clip) holds as soon as the view exists. Runs in a
// process of its own (ctest's browser_first_view): later tests find the
// engine loaded.
TEST(BrowserEngine, FirstViewComesAfterTheWindowShowsAndTakesWhatWasSaid)
{
    ASSERT_EQ(vgtk::LoadedWebKit(), nullptr)
        << "the engine was loaded by an earlier test: this test runs in a process of its own";
    // Under a window manager, as on a desktop: a window is exposed only once
    // the manager has framed and mapped it, well after GTK's map.
    // Stopped however the test ends, so that no later test has it.
    struct Stopped {
        pid_t pid;
        ~Stopped() { Stop(pid); }
    } wm{Spawn({"openbox", "--sm-disable"}, g_tmp + "/openbox.out")};
    ASSERT_TRUE(RunUntil([] { return WindowManagerRuns(); }, 10000));
    WriteFile(g_requestLog, "");
    // A window that goes before its view was made leaves nothing behind to
    // make it.
    CBrowserDialog* gone = new CBrowserDialog;
    ASSERT_TRUE(gone->Create(IDD_GAME_WINDOW, nullptr));
    gone->ShowWindow(SW_SHOW);
    gone->DestroyWindow();
    delete gone;
    RunFor(300);
    EXPECT_EQ(vgtk::LoadedWebKit(), nullptr);

    CBrowserDialog* dlg = new CBrowserDialog;
    ASSERT_TRUE(dlg->Create(IDD_GAME_WINDOW, nullptr));
    dlg->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
    dlg->SetSilent(true);
    const std::string url = g_base + "/embed/3301/alert.html";
    dlg->Navigate(url);
    dlg->m_browser.SetWindowPos(nullptr, 10, 20, 400, 300, SWP_NOZORDER);
    ::SetWindowRgn(dlg->m_browser.m_hWnd, ::CreateRectRgn(2, 3, 380, 290), TRUE);
    RunFor(200);
    EXPECT_EQ(dlg->View(), nullptr);
    EXPECT_EQ(vgtk::LoadedWebKit(), nullptr);
    EXPECT_EQ(Lines(g_requestLog).size(), 0u);

    // The window's first paint comes before the engine loads, which holds
    // this thread for a few hundred milliseconds.
    struct FirstPaint {
        bool seen = false;
        bool engineLoaded = false;
    } paint;
    vgtk::Wnd* top = vgtk::FromHandle(dlg->m_hWnd);
    ASSERT_TRUE(top && top->gtkWindow);
    const gulong onDraw = g_signal_connect(
        top->gtkWindow, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
            FirstPaint* p = static_cast<FirstPaint*>(data);
            if (!p->seen)
                p->engineLoaded = vgtk::LoadedWebKit() != nullptr;
            p->seen = true;
            return FALSE;
        }),
        &paint);
    dlg->ShowWindow(SW_SHOW);
    ASSERT_TRUE(RunUntil([&] { return dlg->View() != nullptr; }, 5000));
    g_signal_handler_disconnect(top->gtkWindow, onDraw);
    EXPECT_TRUE(paint.seen);
    EXPECT_FALSE(paint.engineLoaded) << "the window's first paint waited for the engine";
    ASSERT_TRUE(RunUntil([&] { return dlg->TopComplete(url); }));
    EXPECT_NE(vgtk::LoadedWebKit(), nullptr);
    EXPECT_EQ(dlg->Count(250, url), 1);
    EXPECT_EQ(CountLines(g_requestLog, "GET /embed/3301/alert.html"), 1);
    // Silent: the alert did not hold the page.
    EXPECT_TRUE(RunUntil([&] {
        return Eval(dlg->View(), "document.getElementById('after-alert').textContent.indexOf('已关闭') >= 0") == "true";
    }, 5000));
    // The view at the control's full size, shown through the clip.
    GtkWidget* view = GTK_WIDGET(dlg->View());
    GtkWidget* holder = gtk_widget_get_parent(view);
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_allocated_width(view) == 400; }, 3000));
    EXPECT_EQ(gtk_widget_get_allocated_height(view), 300);
    EXPECT_EQ(gtk_widget_get_allocated_width(holder), 378);
    EXPECT_EQ(gtk_widget_get_allocated_height(holder), 287);

    dlg->DestroyWindow();
    delete dlg;
    RunFor(50);
}

TEST_F(Browser, DispatchAnswers)
{
    IDispatch* ctl = dlg->Control();
    auto invoke = [&](DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result,
                      bool put = false) {
        DISPPARAMS p = {};
        DISPID named = DISPID_PROPERTYPUT;
        p.cArgs = UINT(args.size());
        p.rgvarg = args.empty() ? nullptr : args.data();
        if (put) {
            p.cNamedArgs = 1;
            p.rgdispidNamedArgs = &named;
        }
        return ctl->Invoke(id, IID_NULL, 0, flags, &p, result, nullptr, nullptr);
    };
    VARIANT i4;
    VariantInit(&i4);
    i4.vt = VT_I4;
    VARIANT yes;
    VariantInit(&yes);
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    VARIANT r;
    VariantInit(&r);

    EXPECT_EQ(invoke(999, DISPATCH_METHOD, {}, nullptr), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invoke(104, DISPATCH_METHOD, {}, nullptr), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invoke(104, DISPATCH_METHOD, {i4}, nullptr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(invoke(203, DISPATCH_PROPERTYPUT, {i4}, nullptr, true), DISP_E_MEMBERNOTFOUND);
    // No document before the first one has loaded.
    EXPECT_EQ(invoke(203, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_EMPTY);
    EXPECT_EQ(dlg->Document(), nullptr);
    // Silent: off at first, then as put.
    EXPECT_EQ(invoke(551, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BOOL);
    EXPECT_EQ(r.boolVal, VARIANT_FALSE);
    EXPECT_EQ(invoke(551, DISPATCH_PROPERTYPUT, {yes}, nullptr, true), S_OK);
    EXPECT_EQ(invoke(551, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);
    dlg->SetSilent(false);
    EXPECT_EQ(invoke(551, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.boolVal, VARIANT_FALSE);

    // An unbound wrapper does nothing and reads no document.
    CWnd unbound;
    IDispatch* doc = reinterpret_cast<IDispatch*>(&unbound);
    unbound.InvokeHelper(203, DISPATCH_PROPERTYGET, VT_DISPATCH, &doc,
                         reinterpret_cast<const BYTE*>(VTS_NONE));
    EXPECT_EQ(doc, nullptr);
}

// The program's Navigate: returns before anything happens, then one
// BeforeNavigate2 with the Windows control's arguments, one request, and the
// page's DocumentComplete; GoHome goes to about:blank alike.
TEST_F(Browser, NavigateRaisesBeforeNavigate2OnceWithTheControlsArguments)
{
    const std::string url = Url("/t/plain.html?first");
    dlg->Navigate(url);
    EXPECT_EQ(dlg->m_events.size(), 0u) << "raised inside Navigate";
    ASSERT_TRUE(RunUntil([&] { return dlg->TopComplete(url); }));
    ASSERT_EQ(dlg->Count(250), 1);
    const Event& e = dlg->m_events.front();
    EXPECT_EQ(e.url, Wide(url));
    EXPECT_TRUE(e.fromControl);
    const std::vector<VARTYPE> types = {
        VT_DISPATCH, VT_BYREF | VT_VARIANT, VT_BYREF | VT_VARIANT, VT_BYREF | VT_VARIANT,
        VT_BYREF | VT_VARIANT, VT_BYREF | VT_VARIANT, VT_BYREF | VT_BOOL};
    EXPECT_EQ(e.types, types);
    // URL, Flags, TargetFrameName, PostData, Headers as the control fills them.
    const std::vector<VARTYPE> held = {0, VT_BSTR, VT_I4, VT_BSTR, VT_EMPTY, VT_BSTR, 0};
    EXPECT_EQ(e.held, held);
    EXPECT_EQ(CountLines(g_requestLog, "GET /t/plain.html?first"), 1);

    dlg->m_events.clear();
    dlg->m_browser.InvokeHelper(102, DISPATCH_METHOD, VT_EMPTY, nullptr,
                                reinterpret_cast<const BYTE*>(VTS_NONE));
    ASSERT_TRUE(RunUntil([&] { return dlg->TopComplete("about:blank"); }));
    EXPECT_EQ(dlg->Count(250, "about:blank"), 1);
}

// Every way the launcher page starts a navigation, in the page or in its
// frame, raises BeforeNavigate2 with the address; cancelled, nothing is
// requested and the page keeps its state. One that is let through loads.
TEST_F(Browser, PageNavigationsRaiseItAndCancelKeepsThePage)
{
    Load("/embed/3301/");
    // The page and its frame's own load each raised it.
    EXPECT_EQ(dlg->Count(250, Url("/embed/3301/")), 1);
    EXPECT_EQ(dlg->Count(250, Url("/embed/3301/frame.html")), 1);

    dlg->m_cancelIf = [](const std::wstring& u) { return u.find(L"client=1") != std::wstring::npos; };
    ASSERT_EQ(Js("window.vornakMark = 42; document.getElementById('loaded-at').textContent"),
              Js("document.getElementById('loaded-at').textContent"));
    const std::string loadedAt = Js("document.getElementById('loaded-at').textContent");

    struct Case {
        const char* name;
        const char* script;
        const char* expect;   // the address, from the site root
    } cases[] = {
        {"link", "document.getElementById('play').click()", "/game/?client=1&server=1"},
        {"form GET", "document.getElementById('form-get-go').click()", "/game/?server=1&client=1"},
        {"form POST", "document.getElementById('form-post-go').click()", "/game/?client=1&via=post"},
        {"script", "document.getElementById('script-go').click()", "/game/?client=1&via=script"},
        {"link in a frame",
         "document.querySelector('iframe').contentDocument.getElementById('frame-go').click()",
         "/game/?client=1&via=frame"},
        {"client=10", "document.getElementById('ten-link').click()", "/game/?client=10&via=ten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg->m_events.clear();
        Js(c.script);
        EXPECT_TRUE(RunUntil([&] { return dlg->Count(250) > 0; }, 5000));
        Settle();
        EXPECT_EQ(dlg->Count(250, Url(c.expect)), 1);
        EXPECT_EQ(dlg->Count(250), 1);
        EXPECT_EQ(dlg->Count(259), 0);
        EXPECT_EQ(Js("String(window.vornakMark)"), "42");
        EXPECT_EQ(Js("document.getElementById('loaded-at').textContent"), loadedAt);
        EXPECT_EQ(std::string(webkit_web_view_get_uri(dlg->View())), Url("/embed/3301/"));
    }
    for (const std::string& line : Lines(g_requestLog))
        EXPECT_EQ(line.find("/game/"), std::string::npos) << line;

    // Let through: it loads.
    dlg->m_events.clear();
    Js("document.getElementById('caps-link').click()");
    ASSERT_TRUE(RunUntil([&] { return dlg->TopComplete(Url("/game/?Client=1&via=caps")); }));
    EXPECT_EQ(dlg->Count(250, Url("/game/?Client=1&via=caps")), 1);
    EXPECT_EQ(CountLines(g_requestLog, "GET /game/?Client=1&via=caps"), 1);
}

// What raises no event: a server redirect's second leg, a reload and a step
// to a fragment of the document shown; what does: a history step.
TEST_F(Browser, RedirectsReloadsFragmentsAndHistory)
{
    Load("/redirect-to-game");
    EXPECT_EQ(dlg->Count(250, Url("/redirect-to-game")), 1);
    EXPECT_EQ(dlg->Count(250), 1);
    EXPECT_TRUE(dlg->TopComplete(Url("/game/?client=1&via=redirect")));

    Load("/t/plain.html?h");
    Load("/t/other.html?h");
    dlg->m_events.clear();
    Js("history.back()");
    ASSERT_TRUE(RunUntil([&] { return dlg->TopComplete(Url("/t/plain.html?h")); }));
    EXPECT_EQ(dlg->Count(250, Url("/t/plain.html?h")), 1);

    dlg->m_events.clear();
    Js("window.vornakMark = 7");
    Click("to-part");
    RunUntil([&] { return Js("location.hash") == "#part"; }, 5000);
    EXPECT_EQ(Js("location.hash"), "#part");
    EXPECT_EQ(Js("String(window.vornakMark)"), "7");
    EXPECT_EQ(dlg->Count(250), 0);

    // A frame's navigation to the top document's address with a fragment
    // loads a new document in the frame: it raises the event like any
    // other, and cancelled, nothing is requested.
    dlg->m_cancelIf = [](const std::wstring& u) { return u.find(L"client=1") != std::wstring::npos; };
    const std::string inFrame = Url("/t/plain.html?h#client=1");
    const int pageRequests = CountLines(g_requestLog, "GET /t/plain.html?h");
    dlg->m_events.clear();
    Js("var f = document.createElement('iframe'); f.src = '" + inFrame + "';"
       "document.body.appendChild(f); 1");
    EXPECT_TRUE(RunUntil([&] { return dlg->Count(250) > 0; }, 5000));
    Settle();
    EXPECT_EQ(dlg->Count(250, inFrame), 1);
    EXPECT_EQ(CountLines(g_requestLog, "GET /t/plain.html?h"), pageRequests);
    dlg->m_cancelIf = nullptr;

    const int requests = CountLines(g_requestLog, "GET /t/plain.html?h");
    dlg->m_events.clear();
    Js("location.reload()");
    ASSERT_TRUE(RunUntil([&] { return dlg->Count(259) > 0 && dlg->m_events.back().fromControl; }));
    EXPECT_EQ(dlg->Count(250), 0);
    EXPECT_EQ(CountLines(g_requestLog, "GET /t/plain.html?h"), requests + 1);
}

// One DocumentComplete a frame, children before the top document, whose
// event alone carries the control's dispatch; a frame added later has its
// own; a text file completes like a page.
TEST_F(Browser, DocumentCompletePerFrameThenTop)
{
    Load("/t/frames.html");
    ASSERT_EQ(dlg->Count(259), 3);
    const Event& last = dlg->m_events.back();
    EXPECT_EQ(last.url, Wide(Url("/t/frames.html")));
    EXPECT_TRUE(last.fromControl);
    for (const Event& e : dlg->m_events) {
        if (e.id != 259 || &e == &last)
            continue;
        EXPECT_FALSE(e.fromControl);
        EXPECT_TRUE(e.url == Wide(Url("/t/other.html")) || e.url == Wide(Url("/t/note.txt")));
        EXPECT_EQ(e.types, (std::vector<VARTYPE>{VT_DISPATCH, VT_BYREF | VT_VARIANT}));
        EXPECT_EQ(e.held[1], VT_BSTR);
    }

    dlg->m_events.clear();
    Js("var f = document.createElement('iframe'); f.src = 'other.html?later';"
       "document.body.appendChild(f); 1");
    ASSERT_TRUE(RunUntil([&] { return dlg->Count(259) > 0; }));
    Settle();
    EXPECT_EQ(dlg->Count(259), 1);
    EXPECT_EQ(dlg->Count(259, Url("/t/other.html?later")), 1);
    EXPECT_FALSE(dlg->m_events.back().fromControl);

    Load("/t/note.txt");
    EXPECT_TRUE(dlg->TopComplete(Url("/t/note.txt")));
}

// A page's own load and pageshow events, in the page or its frames, are not
// completions: only the engine's own are.
TEST_F(Browser, SyntheticLoadEventsCompleteNothing)
{
    Load("/t/frames.html");
    dlg->m_events.clear();
    EXPECT_EQ(Js("for (var i = 0; i < 100; ++i) [window, frames[0]].forEach(function (w) {"
                 "  w.dispatchEvent(new w.Event('load'));"
                 "  w.dispatchEvent(new w.PageTransitionEvent('pageshow', {persisted: true}));"
                 "}); 'sent'"), "sent");
    Settle();
    EXPECT_EQ(dlg->Count(259), 0);

    // The engine's own still do, once a frame and once for the top.
    Js("location.reload()");
    ASSERT_TRUE(RunUntil([&] { return dlg->TopComplete(Url("/t/frames.html")); }));
    Settle();
    EXPECT_EQ(dlg->Count(259), 3);
}

// Document -> IHTMLDocument2 -> body -> IHTMLBodyElement, as far as each
// kind of document goes; every object handed out is freed by its release.
TEST_F(Browser, DocumentKinds)
{
    struct Case {
        const char* page;
        bool document2;
        bool bodyFace;
    } cases[] = {
        {"/t/plain.html", true, true},
        {"/t/frameset.html", true, false},
        {"/t/note.txt", false, false},
    };
    IDispatch* ctl = dlg->Control();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Load(c.page);
        const ULONG refsBefore = ctl->AddRef() - 1;
        ctl->Release();
        IDispatch* doc = dlg->Document();
        ASSERT_NE(doc, nullptr);
        void* pv = nullptr;
        const HRESULT hr = doc->QueryInterface(IID_IHTMLDocument2, &pv);
        EXPECT_EQ(hr == S_OK, c.document2);
        if (hr == S_OK) {
            IHTMLDocument2* doc2 = static_cast<IHTMLDocument2*>(pv);
            IHTMLElement* body = nullptr;
            ASSERT_EQ(doc2->get_body(&body), S_OK);
            ASSERT_NE(body, nullptr);
            void* face = nullptr;
            EXPECT_EQ(body->QueryInterface(IID_IHTMLBodyElement, &face) == S_OK, c.bodyFace);
            if (face)
                static_cast<IUnknown*>(face)->Release();
            body->Release();
            doc2->Release();
        } else {
            EXPECT_EQ(pv, nullptr);
        }
        doc->Release();
        const ULONG refsAfter = ctl->AddRef() - 1;
        ctl->Release();
        EXPECT_EQ(refsAfter, refsBefore);
    }
}

// The wheel over the view, as GTK delivers it from the X server.
void Wheel(WebKitWebView* view, int steps)
{
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    for (int i = 0; i < steps; ++i) {
        GdkEvent* ev = gdk_event_new(GDK_SCROLL);
        ev->scroll.window = GDK_WINDOW(g_object_ref(window));
        ev->scroll.send_event = TRUE;
        ev->scroll.time = GDK_CURRENT_TIME;
        ev->scroll.x = ev->scroll.y = 200;
        ev->scroll.direction = GDK_SCROLL_DOWN;
        gdk_event_set_device(ev, gdk_seat_get_pointer(seat));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
}

// put_scroll("no") on a page taller than the view: the bars go and the
// wheel no longer moves it, also after its own script sets the root's and
// the body's overflow. Script may still scroll it (as in the Windows
// control, where a page without scroll bars still follows its own
// scrolling and anchors).
TEST_F(Browser, ScrollOffHoldsAgainstThePage)
{
    Load("/t/tall.html");
    ASSERT_EQ(Js("document.documentElement.scrollHeight > innerHeight"), "true");
    Wheel(dlg->View(), 3);
    EXPECT_TRUE(RunUntil([&] { return Js("String(scrollY)") != "0"; }, 3000)) << "the wheel";
    Js("scrollTo(0, 0)");

    IDispatch* doc = dlg->Document();
    ASSERT_NE(doc, nullptr);
    void* pv = nullptr;
    ASSERT_EQ(doc->QueryInterface(IID_IHTMLDocument2, &pv), S_OK);
    IHTMLDocument2* doc2 = static_cast<IHTMLDocument2*>(pv);
    IHTMLElement* body = nullptr;
    ASSERT_EQ(doc2->get_body(&body), S_OK);
    ASSERT_EQ(body->QueryInterface(IID_IHTMLBodyElement, &pv), S_OK);
    IHTMLBodyElement* bodyFace = static_cast<IHTMLBodyElement*>(pv);
    BSTR no = SysAllocString(L"no");
    EXPECT_EQ(bodyFace->put_scroll(no), S_OK);
    SysFreeString(no);
    bodyFace->Release();
    body->Release();
    doc2->Release();
    doc->Release();

    const char* hidden = "getComputedStyle(document.documentElement).overflow + ' ' + "
                         "getComputedStyle(document.body).overflow";
    ASSERT_TRUE(RunUntil([&] { return Js(hidden) == "hidden hidden"; }, 5000));
    EXPECT_EQ(Js("document.documentElement.scrollHeight > innerHeight"), "true");
    // No bars: the view's width is all the page's.
    EXPECT_EQ(Js("String(innerWidth - document.documentElement.clientWidth)"), "0");
    Wheel(dlg->View(), 3);
    RunFor(500);
    EXPECT_EQ(Js("String(scrollY)"), "0");

    Js("document.documentElement.style.overflow = 'auto'; document.body.style.overflow = 'scroll'");
    EXPECT_TRUE(RunUntil([&] { return Js(hidden) == "hidden hidden"; }, 5000));
    Wheel(dlg->View(), 3);
    RunFor(500);
    EXPECT_EQ(Js("String(scrollY)"), "0");
}

// Silent: no dialog of the view's own, and no download. Not silent: an
// alert shows (WebKit's own dialog, which holds the page's script).
struct DialogProbe {
    int calls = 0;
    WebKitScriptDialog* dialog = nullptr;
    static gboolean On(WebKitWebView*, WebKitScriptDialog* d, gpointer self)
    {
        DialogProbe* p = static_cast<DialogProbe*>(self);
        ++p->calls;
        if (!p->dialog)
            p->dialog = webkit_script_dialog_ref(d);
        return FALSE;   // on to WebKit's own dialog
    }
};

// What WebKit shows over the page (its dialogs are widgets inside the view):
// the mapped children of the view.
std::vector<GtkWidget*> Shown(WebKitWebView* view)
{
    std::vector<GtkWidget*> shown;
    gtk_container_forall(
        GTK_CONTAINER(view),
        [](GtkWidget* c, gpointer list) {
            if (gtk_widget_get_mapped(c))
                static_cast<std::vector<GtkWidget*>*>(list)->push_back(c);
        },
        &shown);
    return shown;
}

int MappedWindows()
{
    int n = 0;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
        n += gtk_widget_get_mapped(GTK_WIDGET(w->data));
    g_list_free(all);
    return n;
}

// Clicks the first button inside w, as the user would; false if none.
bool ClickButton(GtkWidget* w)
{
    if (GTK_IS_BUTTON(w)) {
        gtk_button_clicked(GTK_BUTTON(w));
        return true;
    }
    bool clicked = false;
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = children; c && !clicked; c = c->next)
            clicked = ClickButton(GTK_WIDGET(c->data));
        g_list_free(children);
    }
    return clicked;
}

TEST_F(Browser, SilentShowsNoDialogsAndStartsNoDownloads)
{
    DialogProbe probe;
    g_signal_connect(dlg->View(), "script-dialog", G_CALLBACK(DialogProbe::On), &probe);
    int downloads = 0;
    WebKitWebContext* context = webkit_web_view_get_context(dlg->View());
    const gulong downloadHandler = g_signal_connect(
        context, "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload*, gpointer n) { ++*static_cast<int*>(n); }),
        &downloads);
    const char* after = "document.getElementById('after-alert').textContent.indexOf('已关闭') >= 0";

    // Not silent: the alert is shown (a widget of WebKit's own inside the
    // view) and holds the page until its button is clicked.
    Load("/t/plain.html");
    EXPECT_TRUE(Shown(dlg->View()).empty());
    dlg->Navigate(Url("/embed/3301/alert.html"));
    ASSERT_TRUE(RunUntil([&] { return probe.dialog != nullptr; }));
    ASSERT_TRUE(RunUntil([&] { return !Shown(dlg->View()).empty(); }, 3000));
    EXPECT_EQ(Eval(dlg->View(), after, 500), "") << "the page ran on under its alert";
    ASSERT_TRUE(ClickButton(Shown(dlg->View()).front()));
    webkit_script_dialog_unref(probe.dialog);
    probe.dialog = nullptr;
    EXPECT_TRUE(RunUntil([&] { return Js(after) == "true"; }));
    EXPECT_TRUE(Shown(dlg->View()).empty());

    // Silent: the same page runs on without any dialog; confirm and prompt
    // are answered as dismissed; a download is not started.
    probe.calls = 0;
    dlg->SetSilent(true);
    Load("/embed/3301/alert.html");
    EXPECT_TRUE(RunUntil([&] { return Js(after) == "true"; }));
    EXPECT_EQ(Js("String(confirm('x')) + ' ' + String(prompt('y', 'z'))"), "false null");
    EXPECT_EQ(probe.calls, 0);
    EXPECT_TRUE(Shown(dlg->View()).empty());
    // Printing: no print dialog.
    const int windows = MappedWindows();
    Js("window.print(); 1");
    RunFor(300);
    EXPECT_EQ(MappedWindows(), windows);

    Js("location.href = '/download'");
    ASSERT_TRUE(RunUntil([&] { return dlg->Count(250, Url("/download")) > 0; }));
    ASSERT_TRUE(RunUntil([&] { return CountLines(g_requestLog, "GET /download") > 0; }));
    Settle();
    EXPECT_EQ(downloads, 0);
    EXPECT_EQ(std::string(webkit_web_view_get_uri(dlg->View())), Url("/embed/3301/alert.html"));

    // Credentials asked for: refused, no dialog, the page stays.
    Js("location.href = '/t/auth'");
    ASSERT_TRUE(RunUntil([&] { return CountLines(g_requestLog, "GET /t/auth") > 0; }));
    Settle();
    EXPECT_TRUE(Shown(dlg->View()).empty());

    // A page that cannot be loaded: WebKit's error page, and no dialog.
    const std::string refused = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/";
    dlg->Navigate(refused);
    EXPECT_TRUE(RunUntil([&] { return dlg->TopComplete(refused); }));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(dlg->View())), refused);
    EXPECT_NE(Js("document.body.textContent"), "");
    EXPECT_TRUE(Shown(dlg->View()).empty());

    g_signal_handler_disconnect(context, downloadHandler);
}

// A page that cannot be loaded shows the launcher's own error page for its
// address. Neither it nor its retries (its own every few seconds, its retry
// button, F5) raise BeforeNavigate2, so none can be handed off; each shows
// the error page again while the address stays unreachable. (F5 is the
// end-to-end tests'.)
TEST_F(Browser, UnreachablePageRetriesWithoutNavigationEvents)
{
    const std::string refused = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/?client=1";
    dlg->Navigate(refused);
    ASSERT_TRUE(RunUntil([&] { return dlg->TopComplete(refused); }));
    EXPECT_EQ(Js("document.getElementById('retry') !== null && document.documentElement.lang"),
              "zh-CN");
    EXPECT_NE(Js("document.body.textContent").find(refused), std::string::npos);
    EXPECT_EQ(dlg->Count(250), 1);   // the program's own Navigate

    auto completions = [&] {
        int n = 0;
        for (const Event& e : dlg->m_events)
            n += e.id == 259 && e.fromControl && e.url == Wide(refused);
        return n;
    };
    // By itself within a few seconds, then by its button.
    int before = completions();
    EXPECT_TRUE(RunUntil([&] { return completions() > before; }, 8000));
    before = completions();
    Js("document.getElementById('retry').click(); 1");
    EXPECT_TRUE(RunUntil([&] { return completions() > before; }));
    EXPECT_EQ(dlg->Count(250), 1);
    EXPECT_EQ(std::string(webkit_web_view_get_uri(dlg->View())), refused);
}

// A web process ended on purpose (as when its control goes) is not brought
// back; one that dies is, on the page it showed.
TEST_F(Browser, OnlyADeadWebProcessIsReloaded)
{
    Load("/t/plain.html?ended");
    webkit_web_view_terminate_web_process(dlg->View());
    RunFor(1500);
    EXPECT_EQ(CountLines(g_requestLog, "GET /t/plain.html?ended"), 1);

    Load("/t/plain.html?died");
    dlg->m_events.clear();
    // Each view has a web process of its own, and the last test's is gone.
    for (pid_t p : WebProcessesBelow(getpid()))
        kill(p, SIGKILL);
    EXPECT_TRUE(RunUntil([&] { return CountLines(g_requestLog, "GET /t/plain.html?died") == 2; }));
    EXPECT_TRUE(RunUntil([&] { return dlg->TopComplete(Url("/t/plain.html?died")); }));
    EXPECT_EQ(dlg->Count(250), 0);   // a reload, not a navigation
}

// ---------------------------------------------------------------------------
// Downloads: the save dialogs shown, files on disk, the server's held routes.

std::vector<GtkWidget*> ShownChoosers()
{
    std::vector<GtkWidget*> found;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data)))
            found.push_back(GTK_WIDGET(t->data));
    g_list_free(tops);
    return found;
}

GtkWidget* ShownChooser()
{
    const std::vector<GtkWidget*> shown = ShownChoosers();
    return shown.empty() ? nullptr : shown.front();
}

// The player's choice of folder and name in a save dialog, once the dialog
// has taken it (it changes folder from its main loop).
bool ChooseIn(GtkWidget* chooser, const std::string& folder, const std::string& name)
{
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_current_folder(fc, folder.c_str());
    gtk_file_chooser_set_current_name(fc, name.c_str());
    return RunUntil([&] {
        gchar* chosen = gtk_file_chooser_get_filename(fc);
        const bool taken = chosen && chosen == folder + "/" + name;
        g_free(chosen);
        return taken;
    });
}

// The files below root (recursively) whose names begin with prefix.
std::vector<std::string> FilesNamed(const std::string& root, const std::string& prefix)
{
    std::vector<std::string> found;
    GDir* dir = g_dir_open(root.c_str(), 0, nullptr);
    for (const char* n; dir && (n = g_dir_read_name(dir));) {
        const std::string path = root + "/" + n;
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
            !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
            for (const std::string& f : FilesNamed(path, prefix))
                found.push_back(f);
        } else if (std::string(n).rfind(prefix, 0) == 0) {
            found.push_back(path);
        }
    }
    if (dir)
        g_dir_close(dir);
    return found;
}

// A folder's files and what each holds.
std::map<std::string, std::string> Folder(const std::string& dir)
{
    std::map<std::string, std::string> files;
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    for (const char* n; d && (n = g_dir_read_name(d));)
        files[n] = ReadFile(dir + "/" + n);
    if (d)
        g_dir_close(d);
    return files;
}

std::string Names(const std::map<std::string, std::string>& files)
{
    std::string names;
    for (const auto& f : files)
        names += (names.empty() ? "" : " ") + f.first + "(" + std::to_string(f.second.size()) + ")";
    return "[" + names + "]";
}

// The texts of the message windows shown, which go once read.
std::string ShownMessages()
{
    std::string texts;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) {
        if (!GTK_IS_MESSAGE_DIALOG(t->data) || !gtk_widget_get_visible(GTK_WIDGET(t->data)))
            continue;
        for (const char* property : {"text", "secondary-text"}) {
            gchar* text = nullptr;
            g_object_get(t->data, property, &text, nullptr);
            texts += std::string(text ? text : "") + "\n";
            g_free(text);
        }
        gtk_widget_destroy(GTK_WIDGET(t->data));
    }
    g_list_free(tops);
    return texts;
}

// Asks our web server for path, outside the view; true once it answered.
bool ServerGet(const std::string& path)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(g_port));
    bool answered = false;
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
        char reply[512];
        answered = write(fd, request.data(), request.size()) == ssize_t(request.size()) &&
                   read(fd, reply, sizeof(reply)) > 0;
    }
    if (fd >= 0)
        close(fd);
    return answered;
}

// The downloads the view's (shared) context starts while this lives, and
// how many of them have ended ("finished" comes after "failed" too).
struct DownloadWatch {
    WebKitWebContext* context;
    gulong handler;
    int started = 0;
    int ended = 0;

    explicit DownloadWatch(WebKitWebView* view) : context(webkit_web_view_get_context(view))
    {
        handler = g_signal_connect(context, "download-started", G_CALLBACK(OnStarted), this);
    }
    ~DownloadWatch() { g_signal_handler_disconnect(context, handler); }

    static void OnStarted(WebKitWebContext*, WebKitDownload* d, gpointer self)
    {
        ++static_cast<DownloadWatch*>(self)->started;
        g_signal_connect(d, "finished", G_CALLBACK(OnEnded), self);
    }
    static void OnEnded(WebKitDownload* d, gpointer self)
    {
        ++static_cast<DownloadWatch*>(self)->ended;
        g_signal_handlers_disconnect_by_data(d, self);
    }
};

// Not silent: each download, by a link with a download attribute or as an
// attachment, asks in a save dialog that belongs to the control's window,
// with the suggested name made safe; nothing is written before the answer
// (neither in the folder the dialog starts in, where the engine would put
// it by itself, nor anywhere else in our home), nothing after a cancel, the
// server's bytes after an accept.
TEST_F(Browser, NotSilentAsksWhereToSaveEachDownload)
{
    const std::string folder = g_tmp + "/saved";
    mkdir(folder.c_str(), 0755);
    const struct {
        const char* start;
        const char* name;
        std::string bytes;
    } ways[] = {
        {"var a = document.createElement('a'); a.href = '/t/note.txt'; a.download = '../.note.txt';"
         " document.body.appendChild(a); a.click(); 1",
         "note.txt", "A text file, not HTML.\n"},
        {"location.href = '/download'; 1", "demo.txt", "Vornak demo download.\n"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Load("/t/plain.html");
        const std::string path = folder + "/" + way.name;
        for (bool accept : {false, true}) {
            Js(way.start);
            GtkWidget* chooser = nullptr;
            ASSERT_TRUE(RunUntil([&] { return (chooser = ShownChooser()) != nullptr; }));
            EXPECT_EQ(GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(chooser))),
                      gtk_widget_get_toplevel(GTK_WIDGET(dlg->View())));
            gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
            EXPECT_STREQ(name, way.name);
            g_free(name);
            gchar* start = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
            const std::string startFolder = start ? start : "";
            g_free(start);
            EXPECT_EQ(startFolder, g_tmp);   // no Downloads folder here: the home
            RunFor(300);
            EXPECT_FALSE(Exists(startFolder + "/" + way.name)) << "written before the answer";
            EXPECT_EQ(FilesNamed(g_tmp, way.name), std::vector<std::string>())
                << "written before the answer";
            ASSERT_TRUE(ChooseIn(chooser, folder, way.name));
            gtk_dialog_response(GTK_DIALOG(chooser),
                                accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
            ASSERT_TRUE(RunUntil([&] { return ShownChooser() == nullptr; }));
            if (accept)
                EXPECT_TRUE(RunUntil([&] {
                    return FilesNamed(g_tmp, way.name) == std::vector<std::string>{path} &&
                           ReadFile(path) == way.bytes;
                }));
            else
                RunFor(500);
            EXPECT_EQ(FilesNamed(g_tmp, way.name),
                      accept ? std::vector<std::string>{path} : std::vector<std::string>());
        }
        unlink(path.c_str());
    }
}

// One save question per view at a time: a page that starts ten downloads
// by script, one after another, gets one dialog; the other nine are
// cancelled and write nothing. Once the player has answered, the next
// download asks.
TEST_F(Browser, OneSaveQuestionAtATime)
{
    const std::string folder = g_tmp + "/one";
    mkdir(folder.c_str(), 0755);
    Load("/t/plain.html");
    DownloadWatch watch(dlg->View());
    // Each once the one before has started: until then a link's download is
    // a navigation of the page, which the next link's ends (three clicks in
    // one task start one download; timers 150 ms apart, fired close together
    // on a loaded machine, started 9 of 10).
    for (int i = 0; i < 10; ++i) {
        Js("var a = document.createElement('a'); a.href = '/download?n=" + std::to_string(i) +
           "'; a.download = ''; document.body.appendChild(a); a.click(); 1");
        ASSERT_TRUE(RunUntil([&] { return watch.started == i + 1; }, 10000))
            << watch.started << " started";
    }
    // Each has been asked about or has ended.
    EXPECT_TRUE(RunUntil([&] { return int(ShownChoosers().size()) + watch.ended >= 10; }, 30000))
        << ShownChoosers().size() << " dialogs, " << watch.ended << " ended";
    Settle();
    const std::vector<GtkWidget*> shown = ShownChoosers();
    EXPECT_EQ(shown.size(), 1u) << "save dialogs open at once";
    EXPECT_EQ(watch.ended, 10 - int(shown.size()));
    EXPECT_EQ(FilesNamed(g_tmp, "demo"), std::vector<std::string>()) << "written before the answer";

    // Accepted: that one is saved, and only that one.
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(ChooseIn(shown[i], folder, "demo.txt"));
        gtk_dialog_response(GTK_DIALOG(shown[i]), i ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
    }
    ASSERT_TRUE(RunUntil([&] { return ShownChoosers().empty() && watch.ended == 10; }));
    EXPECT_EQ(FilesNamed(g_tmp, "demo"), std::vector<std::string>{folder + "/demo.txt"});
    EXPECT_EQ(ReadFile(folder + "/demo.txt"), "Vornak demo download.\n");

    // The question is over: the next download asks again.
    Js("location.href = '/download?n=10'; 1");
    ASSERT_TRUE(RunUntil([&] { return ShownChooser() != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(ShownChooser()), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(RunUntil([&] { return ShownChoosers().empty() && watch.ended == 11; }));
    unlink((folder + "/demo.txt").c_str());
}

// A download is written under a partial name beside the chosen file and
// takes its name only once complete. The server holds each transfer open
// after its first 64 KB: meanwhile a partial file is there and the player's
// file of that name (whose replacement the player confirmed) is untouched;
// then it cuts the transfer (or completes it), and the folder ends as it
// was (or with the server's bytes under the chosen name).
TEST_F(Browser, ABrokenOffDownloadLeavesThePlayersFolderAsItWas)
{
    const std::string mine = "the player's own file\n";
    const std::string whole = [] {
        std::string part;
        for (int i = 0; i < 256 * 256; ++i)
            part += char(i % 256);
        return part + part + part + part;
    }();
    const struct {
        const char* kind;   // see serve_fixtures.py
        bool existing;      // the player's keep.bin is there and is replaced
        bool complete;
        // A folder takes the chosen name during the transfer, so that the
        // complete file cannot take it: it stays under its partial name,
        // and the player is told where.
        bool nameTaken = false;
    } cases[] = {
        {"length", true, false},   {"length", false, false},  {"length11", true, false},
        {"length11", false, false}, {"chunked", true, false}, {"chunked", false, false},
        {"whole", true, true},     {"whole", false, true},     {"whole", false, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = std::to_string(++n);
        SCOPED_TRACE(std::string(c.kind) + (c.existing ? ", over the player's file" : ", new"));
        const std::string folder = g_tmp + "/held" + id;
        mkdir(folder.c_str(), 0755);
        if (c.existing)
            WriteFile(folder + "/keep.bin", mine);
        const std::map<std::string, std::string> before = Folder(folder);
        Load("/t/plain.html");
        DownloadWatch watch(dlg->View());
        Js("location.href = '/t/held?kind=" + std::string(c.kind) + "&id=" + id + "'; 1");
        GtkWidget* chooser = nullptr;
        ASSERT_TRUE(RunUntil([&] { return (chooser = ShownChooser()) != nullptr; }));
        int confirmations = 0;
        g_signal_connect(chooser, "confirm-overwrite",
                         G_CALLBACK(+[](GtkFileChooser*, gpointer n) {
                             ++*static_cast<int*>(n);
                             return GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME;
                         }),
                         &confirmations);
        ASSERT_TRUE(ChooseIn(chooser, folder, "keep.bin"));
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        ASSERT_TRUE(RunUntil([&] { return ShownChooser() == nullptr; }));
        EXPECT_EQ(confirmations, c.existing ? 1 : 0);

        // Held open: a partial file beside it, the player's file as it was.
        std::map<std::string, std::string> during;
        EXPECT_TRUE(RunUntil([&] {
            during = Folder(folder);
            for (const auto& f : during)
                if (!before.count(f.first))
                    return true;
            return false;
        })) << "no partial file appeared: " << Names(Folder(folder));
        EXPECT_EQ(during.count("keep.bin") ? during["keep.bin"] : "(none)",
                  c.existing ? mine : "(none)")
            << "the chosen file was touched during the transfer: " << Names(during);

        // Cut (or completed): the partial file goes.
        if (c.nameTaken)
            mkdir((folder + "/keep.bin").c_str(), 0755);
        ASSERT_TRUE(ServerGet("/t/release?id=" + id));
        ASSERT_TRUE(RunUntil([&] { return watch.ended == 1; }));
        Settle();
        std::map<std::string, std::string> after = before;
        if (c.nameTaken) {
            after["keep.bin"] = "";   // the folder
            after["keep.bin.part"] = whole;
            const std::string told = ShownMessages();
            EXPECT_NE(told.find(folder + "/keep.bin.part"), std::string::npos) << told;
        } else if (c.complete) {
            after["keep.bin"] = whole;
        }
        const std::map<std::string, std::string> now = Folder(folder);
        EXPECT_TRUE(now == after) << Names(now) << " where " << Names(after) << " was to be";
    }
}

TEST(DownloadName, ServerSuggestionsBecomeSafeFileNames)
{
    const struct {
        const char* suggested;
        const char* name;
    } cases[] = {
        {"demo.txt", "demo.txt"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\start.exe", "start.exe"},
        {"dir/", "download"},
        {"...", "download"},
        {"", "download"},
        {nullptr, "download"},
        {" .hidden name ", "hidden name"},
        {"a\nb\tc.txt", "a_b_c.txt"},
        {"存档.zip", "存档.zip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vgtk::SafeFileName(c.suggested), c.name) << (c.suggested ? c.suggested : "null");
}

// New windows: http and https addresses go to the user's web browser once,
// others nowhere; the view stays where it is and no event is raised.
TEST_F(Browser, NewWindowsOpenOutside)
{
    Load("/t/windows.html");
    dlg->m_events.clear();
    for (const char* id : {"blank-http", "blank-data", "open-http", "open-blank"})
        Js(std::string("document.getElementById('") + id + "').click()");
    RunUntil([&] { return Lines(g_outsideLog).size() >= 2; }, 5000);
    Settle();
    RunFor(500);
    const std::vector<std::string> expected = {Url("/t/other.html?via=blank"),
                                               Url("/t/other.html?via=open")};
    EXPECT_EQ(Lines(g_outsideLog), expected);
    EXPECT_EQ(dlg->Count(250), 0);
    EXPECT_EQ(std::string(webkit_web_view_get_uri(dlg->View())), Url("/t/windows.html"));
    EXPECT_EQ(CountLines(g_requestLog, "GET /t/other.html?via=blank"), 0);
}

// A handler that runs a modal loop inside BeforeNavigate2 in which the
// window goes: the control ends the navigation unstarted and nothing calls
// into what is gone.
TEST_F(Browser, WindowDestroyedInsideTheEvent)
{
    Load("/t/plain.html");
    bool ran = false;
    dlg->m_insideBeforeNavigate = [&] {
        dlg->m_insideBeforeNavigate = nullptr;
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        struct Ctx {
            CBrowserDialog* dlg;
            GMainLoop* loop;
        } ctx = {dlg, loop};
        g_timeout_add(200, [](gpointer p) -> gboolean {
            Ctx* c = static_cast<Ctx*>(p);
            c->dlg->DestroyWindow();
            g_main_loop_quit(c->loop);
            return G_SOURCE_REMOVE;
        }, &ctx);
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
        ran = true;
    };
    Js("document.getElementById('to-other').click()");
    ASSERT_TRUE(RunUntil([&] { return ran; }));
    EXPECT_EQ(dlg->m_hWnd, nullptr);
    RunFor(500);
    EXPECT_EQ(CountLines(g_requestLog, "GET /t/other.html"), 0);

    // The next window works as the first did.
    delete dlg;
    dlg = new CBrowserDialog;
    ASSERT_TRUE(dlg->Create(IDD_GAME_WINDOW, nullptr));
    Load("/t/other.html");
}


// ---------------------------------------------------------------------------
// The error page's state, what retries by itself, and the fragment rule.

// The top document's DocumentComplete events for url so far.
int TopCompletions(const CBrowserDialog* dlg, const std::string& url)
{
    int n = 0;
    for (const Event& e : dlg->m_events)
        n += e.id == 259 && e.fromControl && e.url == Wide(url);
    return n;
}

// serve_failures.py's servers on free loopback ports, for the test's time.
// The held handshakes end once the file `released` exists.
struct FailureServers {
    const std::string released = g_tmp + "/handshakes-released";
    pid_t pid =
        Spawn({"python3", VORNAK_FAILURE_SERVER, "--release", released}, g_tmp + "/failures.out");
    int tls = 0, reset = 0, closes = 0, restarts = 0, holds = 0;
    ~FailureServers() { Stop(pid); }
    bool Listening()
    {
        return RunUntil([&] {
            return std::sscanf(ReadFile(g_tmp + "/failures.out").c_str(),
                               "tls %d reset %d closes %d restarts %d holds %d", &tls, &reset,
                               &closes, &restarts, &holds) == 5;
        });
    }
    // The handshakes the holding server has taken so far.
    int Held() { return CountLines(g_tmp + "/failures.out", "held"); }
};

// What a page may post on the retry channel without knowing our error page's
// token.
const char kForeignRetryPosts[] =
    "var h = window.webkit.messageHandlers.vornakRetry;"
    "h.postMessage(''); h.postMessage({what: 'shown', token: 'not-ours'});"
    "h.postMessage({what: 'retry', token: 'not-ours'}); h.postMessage({what: 'retry'}); 1";

// Every failure shows the dark page with a short reason in Chinese and the
// retry button, which works; only failures that time can mend try again by
// themselves. Posts on the retry channel without the page's token do
// nothing.
TEST_F(Browser, OnlyFailuresTimeCanMendRetryByThemselves)
{
    FailureServers servers;
    ASSERT_TRUE(servers.Listening());
    const int tls = servers.tls, reset = servers.reset, closes = servers.closes;
    const std::string local = "http://127.0.0.1:";
    const struct {
        const char* name;
        std::string url;
        const char* reason;
        bool retries;
    } rows[] = {
        {"refused", local + std::to_string(UnusedPort()) + "/", "服务器拒绝连接", true},
        {"reset", local + std::to_string(reset) + "/", "连接被中断", true},
        {"closed without a reply", local + std::to_string(closes) + "/", "连接被中断", true},
        {"secure handshake cut off", "https://127.0.0.1:" + std::to_string(closes) + "/",
         "连接被中断", true},
        {"certificate", "https://127.0.0.1:" + std::to_string(tls) + "/", "服务器证书不受信任",
         false},
        {"unsupported scheme", "ftp://127.0.0.1/file", "不支持的地址类型", false},
        {"missing file", "file://" + g_tmp + "/missing.html", "找不到文件", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto navigated = std::chrono::steady_clock::now();
        dlg->Navigate(row.url);
        ASSERT_TRUE(RunUntil([&] { return TopCompletions(dlg, row.url) > 0; }));
        EXPECT_EQ(Js("document.getElementById('retry') !== null && document.documentElement.lang"),
                  "zh-CN");
        const std::string text = Js("document.body.textContent");
        EXPECT_NE(text.find(row.reason), std::string::npos) << text;
        int before = TopCompletions(dlg, row.url);
        Js(kForeignRetryPosts);
        if (row.retries) {
            EXPECT_TRUE(RunUntil([&] { return TopCompletions(dlg, row.url) > before; }, 15000));
            // By the timer, not for the posts: it starts when the page is
            // shown and runs 5 s (GLib's whole seconds: at most 0.25 s early).
            EXPECT_GE(MsSince(navigated), 4500)
                << "retried before the retry timer was due: a foreign post retried";
        } else {
            RunFor(6500);   // beyond the retry timer's period
            EXPECT_EQ(TopCompletions(dlg, row.url), before);
        }
        before = TopCompletions(dlg, row.url);
        Js("document.getElementById('retry').click(); 1");
        EXPECT_TRUE(RunUntil([&] { return TopCompletions(dlg, row.url) > before; }));
    }
}

// After refusing a server's certificate the engine now and then reports the
// load only as cancelled, with no certificate signal (about one https load
// in twelve here): the player is told the server's own failure all the
// same. The view's failure is raised here as the engine raises it then, for
// each of the failure servers over https.
TEST_F(Browser, AnHttpsLoadCancelledByTheEngineTellsTheServersFailure)
{
    FailureServers servers;
    ASSERT_TRUE(servers.Listening());
    const std::string https = "https://127.0.0.1:";
    const struct {
        const char* name;
        std::string url;
        const char* reason;
    } rows[] = {
        {"certificate", https + std::to_string(servers.tls) + "/",
         "服务器证书不受信任（Unacceptable TLS certificate）"},
        {"handshake cut off", https + std::to_string(servers.closes) + "/", "连接被中断"},
        {"refused", https + std::to_string(UnusedPort()) + "/", "服务器拒绝连接"},
    };
    Load("/t/plain.html");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GError* cancelled = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED,
                                                "Operation was cancelled");
        gboolean handled = FALSE;
        g_signal_emit_by_name(dlg->View(), "load-failed", WEBKIT_LOAD_STARTED, row.url.c_str(),
                              cancelled, &handled);
        g_error_free(cancelled);
        EXPECT_TRUE(handled);
        ASSERT_TRUE(RunUntil([&] { return TopCompletions(dlg, row.url) > 0; }));
        const std::string text = Js("document.body.textContent");
        EXPECT_NE(text.find(row.reason), std::string::npos) << text;
        EXPECT_EQ(text.find("Operation was cancelled"), std::string::npos) << text;
    }
}

// A key pressed in the view's window, as GTK delivers it from the X server:
// to the window's focus widget, the view.
void PressKey(WebKitWebView* view, guint keyval)
{
    gtk_widget_grab_focus(GTK_WIDGET(view));
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n);
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view))));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    ev->key.hardware_keycode = n > 0 ? guint16(keys[0].keycode) : 0;
    ev->key.string = g_strdup("");
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    g_free(keys);
}

// Our own reload (F5, or the page again after its web process died) ends a
// question to the server of an https load that the engine reported only as
// cancelled: the server's answer, held back here until the reload is on its
// way, does not put an error page in the reload's place.
TEST_F(Browser, OurReloadEndsAQuestionToTheServer)
{
    FailureServers servers;
    ASSERT_TRUE(servers.Listening());
    const std::string held = "https://127.0.0.1:" + std::to_string(servers.holds) + "/";
    const struct {
        const char* name;
        std::function<void()> reload;
    } rows[] = {
        {"F5", [&] { PressKey(dlg->View(), GDK_KEY_F5); }},
        {"a dead web process",
         [&] {
             for (pid_t p : WebProcessesBelow(getpid()))
                 kill(p, SIGKILL);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        unlink(servers.released.c_str());
        // Slow enough that the held answer comes while the reload waits.
        const std::string slow = "/t/slow?ms=2500&row=" + std::to_string(&row - rows);
        Load(slow);
        const int handshakes = servers.Held();
        GError* cancelled =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
        gboolean handled = FALSE;
        g_signal_emit_by_name(dlg->View(), "load-failed", WEBKIT_LOAD_STARTED, held.c_str(),
                              cancelled, &handled);
        g_error_free(cancelled);
        ASSERT_TRUE(handled);
        ASSERT_TRUE(RunUntil([&] { return servers.Held() > handshakes; }))
            << "our question never reached the server";
        const int before = TopCompletions(dlg, Url(slow));
        row.reload();
        ASSERT_TRUE(RunUntil([&] { return webkit_web_view_is_loading(dlg->View()); }))
            << "no reload started";
        // The handshake cut off now: an answer to tell, were it still asked.
        WriteFile(servers.released, "");
        EXPECT_TRUE(RunUntil([&] { return TopCompletions(dlg, Url(slow)) > before; }, 15000))
            << "the reload did not land: " << Js("document.body.textContent");
        Settle();
        EXPECT_EQ(Js("document.title"), "slow");
        EXPECT_EQ(TopCompletions(dlg, held), 0);
    }
}

// However often the network changes, an error page that retries by itself
// tries again at most once in a few seconds for it.
TEST_F(Browser, NetworkChangesRetryAtMostOnceInAFewSeconds)
{
    const std::string refused = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/";
    dlg->Navigate(refused);
    ASSERT_TRUE(RunUntil([&] { return TopCompletions(dlg, refused) > 0; }));
    const int before = TopCompletions(dlg, refused);
    const auto first = std::chrono::steady_clock::now();
    g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
    ASSERT_TRUE(RunUntil([&] { return TopCompletions(dlg, refused) >= before + 1; }));
    for (int i = 0; i < 3; ++i) {
        g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
        RunFor(100);
    }
    // The next load is the retry timer's, 5 s after the page was shown again
    // (at most 0.25 s early); one for these changes would have come at once.
    ASSERT_TRUE(RunUntil([&] { return TopCompletions(dlg, refused) >= before + 2; }, 15000));
    EXPECT_GE(MsSince(first), 4500) << "a network change retried again within the few seconds";
}

// The fragment rule holds only for the player's click that the page let
// through: a page that cancels the click on its link to "#client=1" and adds
// a frame on its own address with that fragment has the frame's navigation
// raise BeforeNavigate2 (and, cancelled, load nothing); a click let through
// steps to the fragment without an event, whatever frame the page adds.
TEST_F(Browser, FragmentRuleOnlyForClicksThePageLetThrough)
{
    dlg->m_cancelIf = [](const std::wstring& u) { return u.find(L"client=1") != std::wstring::npos; };
    const std::string inFrame = Url("/t/cancel.html#client=1");
    const struct {
        const char* link;
        const char* hash;   // the top document's after the click
    } rows[] = {
        {"cancelled-now", ""},
        {"cancelled-later", ""},
        {"let-through", "#client=1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link);
        Load("/t/cancel.html");
        const int requests = CountLines(g_requestLog, "GET /t/cancel.html");
        dlg->m_events.clear();
        Click(row.link);
        EXPECT_TRUE(RunUntil([&] { return Js("document.querySelector('iframe') !== null") == "true"; }, 5000));
        EXPECT_TRUE(RunUntil([&] { return dlg->Count(250) > 0; }, 5000));
        // The top document's own step to the fragment (a click let through)
        // is decided once the page's click report came, which the control
        // may wait for: its hash then changes, and an event it raised (and
        // the cancel) would have come before.
        EXPECT_TRUE(RunUntil([&] { return Js("location.hash") == row.hash; }, 10000));
        Settle();
        EXPECT_EQ(dlg->Count(250, inFrame), 1);
        EXPECT_EQ(dlg->Count(250), 1);
        EXPECT_EQ(CountLines(g_requestLog, "GET /t/cancel.html"), requests);
        EXPECT_EQ(Js("location.hash"), row.hash);
    }
}

// A server that restarts behind a balancer (it takes each connection and
// closes it without a reply, then serves again): the error page tries
// again by itself, and the page comes back once the server does.
TEST_F(Browser, APageComesBackWhenItsServerHasRestarted)
{
    const std::string up = g_tmp + "/server-up";
    const pid_t failures =
        Spawn({"python3", VORNAK_FAILURE_SERVER, "--up", up}, g_tmp + "/restarts.out");
    int restarts = 0;
    ASSERT_TRUE(RunUntil([&] {
        const std::string out = ReadFile(g_tmp + "/restarts.out");
        const size_t at = out.find("restarts ");
        return at != std::string::npos && std::sscanf(out.c_str() + at, "restarts %d", &restarts) == 1;
    }));
    const std::string url = "http://127.0.0.1:" + std::to_string(restarts) + "/";
    dlg->Navigate(url);
    ASSERT_TRUE(RunUntil([&] { return TopCompletions(dlg, url) > 0; }));
    EXPECT_EQ(Js("document.getElementById('retry') !== null"), "true");
    WriteFile(up, "");
    EXPECT_TRUE(RunUntil([&] { return Js("document.title") == "back"; }, 15000))
        << Js("document.body.textContent");
    EXPECT_EQ(dlg->Count(250), 1);   // the program's own Navigate
    Stop(failures);
}

// The fragment shortcut holds only for the top document's own step: a
// fragment link aimed at a frame (by its target or the page's base target)
// raises BeforeNavigate2 for the frame's navigation, as the Windows control
// does (cancelled: the frame loads nothing); the page's own step raises
// nothing, also when a frame's navigation starts between the click and the
// step (that one raises it).
TEST_F(Browser, FragmentShortcutOnlyForTheTopDocumentsOwnStep)
{
    dlg->m_cancelIf = [](const std::wstring& u) { return u.find(L"client=1") != std::wstring::npos; };
    const struct {
        const char* link;
        const char* raises;   // the one address that raises the event, from /t/
        const char* hash;     // the top document's after the click
    } rows[] = {
        {"to-frame", "target.html#client=1", ""},
        {"by-base", "target.html#client=1", ""},
        {"own-step", "other.html?late", "#part"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link);
        Load("/t/target.html");
        const int requests = CountLines(g_requestLog, "GET /t/target.html");
        dlg->m_events.clear();
        Click(row.link);
        EXPECT_TRUE(RunUntil([&] { return dlg->Count(250) > 0; }, 5000));
        Settle();
        EXPECT_EQ(dlg->Count(250, Url(std::string("/t/") + row.raises)), 1);
        EXPECT_EQ(dlg->Count(250), 1);
        EXPECT_EQ(CountLines(g_requestLog, "GET /t/target.html"), requests);
        EXPECT_EQ(Js("location.hash"), row.hash);
    }
}

// Once another navigation starts, the error page's retries are over: the
// program's Navigate while the next page is still on its way is neither
// undone by the retry timer nor by a change of network, and completes.
TEST_F(Browser, ANewNavigationEndsTheErrorPagesRetries)
{
    const struct {
        const char* name;
        int ms;                // how long the next page takes
        bool networkChanges;   // right after its navigation starts
    } rows[] = {
        {"retry timer", 7000, false},
        {"network change", 2000, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string refused = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/";
        dlg->Navigate(refused);
        ASSERT_TRUE(RunUntil([&] { return TopCompletions(dlg, refused) > 0; }));
        const int shown = TopCompletions(dlg, refused);
        const std::string next = Url("/t/slow?ms=" + std::to_string(row.ms));
        dlg->Navigate(next);
        ASSERT_TRUE(RunUntil([&] { return dlg->Count(250, next) == 1; }));
        if (row.networkChanges)
            g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
        EXPECT_TRUE(RunUntil([&] { return dlg->TopComplete(next); }, row.ms + 8000));
        EXPECT_EQ(TopCompletions(dlg, refused), shown);
    }
}


// The pointer over the only browser view is the sign that a second control
// may be asked for: a spare view is made ready with its web process (below
// ours), the next control takes that very view (no second view is made for
// it) and loads its page without a process of its own, recovers in it when
// it dies, and takes it along when it goes. With the pointer away, the next
// spare lapses (VORNAK_SPARE_LAPSE_MS, short here) and its process goes; a
// spare whose process dies is dropped, and the page beside it is left alone.
//
// The spare is seen from outside once its process is up: a view realized
// but never shown (it loads nothing of its own), until it is finalized or
// shown in a control.
std::vector<GObject*> g_spares;

void ForgetSpare(gpointer, GObject* gone)
{
    g_spares.erase(std::remove(g_spares.begin(), g_spares.end(), gone), g_spares.end());
}

gboolean SeeSpares(GSignalInvocationHint*, guint, const GValue* params, gpointer)
{
    GObject* view = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (WEBKIT_IS_WEB_VIEW(view) && !gtk_widget_get_visible(GTK_WIDGET(view)) &&
        std::find(g_spares.begin(), g_spares.end(), view) == g_spares.end()) {
        g_spares.push_back(view);
        g_object_weak_ref(view, ForgetSpare, nullptr);
        g_signal_connect(view, "notify::visible", G_CALLBACK(+[](GObject* placed, GParamSpec*) {
                             g_object_weak_unref(placed, ForgetSpare, nullptr);
                             ForgetSpare(nullptr, placed);
                             g_signal_handlers_disconnect_by_data(placed, &g_spares);
                         }), &g_spares);
    }
    return TRUE;   // for every emission
}

TEST_F(Browser, SpareWebProcessServesTheNextControlAndLapses)
{
    const guint realizes = g_signal_lookup("realize", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(realizes, 0, SeeSpares, nullptr, nullptr);
    auto spareUp = [] { return !g_spares.empty(); };
    GdkRectangle screen = {0, 0, 0, 0};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    const int width = screen.x + screen.width, height = screen.y + screen.height;
    auto pointerTo = [](int x, int y) {
        const std::string cmd = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    };
    auto overView = [&](CBrowserDialog* d) {
        GtkWidget* view = GTK_WIDGET(d->View());
        GtkWidget* top = gtk_widget_get_toplevel(view);
        int vx = 0, vy = 0, ox = 0, oy = 0;
        gtk_widget_translate_coordinates(view, top, 0, 0, &vx, &vy);
        gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
        pointerTo(ox + vx + 200, oy + vy + 200);
    };
    auto processes = [] {
        std::vector<pid_t> p = WebProcessesBelow(getpid());
        std::sort(p.begin(), p.end());
        return p;
    };
    auto alive = [](pid_t p) { return kill(p, 0) == 0 && waitpid(p, nullptr, WNOHANG) == 0; };

    pointerTo(width - 2, height - 2);
    Load("/t/plain.html?first");
    // Only this view's process (an earlier test's spare lapses with its view).
    ASSERT_TRUE(RunUntil([&] { return processes().size() == 1; }, 5000));
    const std::vector<pid_t> first = processes();
    RunFor(500);
    EXPECT_FALSE(spareUp()) << "a spare without a sign";
    EXPECT_EQ(processes(), first);

    // The sign: a spare and its process.
    overView(dlg);
    ASSERT_TRUE(RunUntil(spareUp, 5000));
    ASSERT_EQ(processes().size(), 2u);
    std::vector<pid_t> both = processes();
    pid_t spare = both[0] == first[0] ? both[1] : both[0];
    GObject* spareView = g_spares.front();
    // Realized on no screen.
    EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(spareView)));
    EXPECT_EQ(MappedWindows(), 1);

    // The next control takes it: no view is made and no process starts for
    // its page.
    CBrowserDialog* second = new CBrowserDialog;
    ASSERT_TRUE(second->Create(IDD_GAME_WINDOW, nullptr));
    second->SetWindowPos(nullptr, 0, 0, 640, 480, SWP_NOZORDER);
    second->m_browser.SetWindowPos(nullptr, 0, 0, 640, 480, SWP_NOZORDER);
    second->ShowWindow(SW_SHOW);
    ASSERT_TRUE(RunUntil([&] { return second->View() != nullptr; }));
    EXPECT_EQ(G_OBJECT(second->View()), spareView);
    EXPECT_TRUE(RunUntil([&] { return !spareUp(); }, 5000));
    second->Navigate(Url("/t/plain.html?second"));
    ASSERT_TRUE(RunUntil([&] { return second->TopComplete(Url("/t/plain.html?second")); }));
    EXPECT_EQ(processes(), both);
    // Its history starts with its own page.
    EXPECT_EQ(Eval(second->View(), "String(history.length)"), "1");
    // The second control's page in the spare's process: a second view does
    // not make another spare, and its dead process is recovered.
    kill(spare, SIGKILL);
    ASSERT_TRUE(RunUntil([&] { return CountLines(g_requestLog, "GET /t/plain.html?second") == 2; }));
    ASSERT_TRUE(RunUntil([&] { return processes().size() == 2; }, 5000));
    both = processes();
    spare = both[0] == first[0] ? both[1] : both[0];
    EXPECT_EQ(CountLines(g_requestLog, "GET /t/plain.html?first"), 1);
    // Its process goes with it.
    second->DestroyWindow();
    delete second;
    ASSERT_TRUE(RunUntil([&] { return !alive(spare); }, 5000)) << "the second control's process";

    // A control made while the spare's process is still starting: the
    // process is held back (stopped) from the moment it is there until the
    // control has taken the spare and asked for its page, so the spare is
    // taken before it is ready. Its page is the view's first load and only
    // entry, in that process, and the control tells of nothing else.
    pointerTo(width - 2, height - 2);
    overView(dlg);
    ASSERT_TRUE(RunUntil([&] { return processes().size() == 2; }, 5000));
    both = processes();
    spare = both[0] == first[0] ? both[1] : both[0];
    ASSERT_EQ(kill(spare, SIGSTOP), 0);
    // Let go after a while whatever happens here, so that nothing waits
    // on the held process for ever.
    std::thread letGo([spare] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(spare, SIGCONT);
    });
    // Held back, the spare has not answered: one that had would be realized
    // by now.
    RunFor(400);
    EXPECT_FALSE(spareUp()) << "the spare was ready before its process was held back";
    CBrowserDialog* third = new CBrowserDialog;
    ASSERT_TRUE(third->Create(IDD_GAME_WINDOW, nullptr));
    third->ShowWindow(SW_SHOW);
    third->Navigate(Url("/t/plain.html?third"));
    RunFor(100);
    letGo.join();
    ASSERT_TRUE(RunUntil([&] { return third->TopComplete(Url("/t/plain.html?third")); }));
    EXPECT_EQ(processes(), both);
    EXPECT_EQ(Eval(third->View(), "String(history.length)"), "1");
    EXPECT_EQ(third->Count(250), 1);
    EXPECT_EQ(third->Count(259), third->Count(259, Url("/t/plain.html?third")));
    third->DestroyWindow();
    delete third;
    spare = both[0] == first[0] ? both[1] : both[0];
    ASSERT_TRUE(RunUntil([&] { return !alive(spare); }, 5000)) << "the third control's process";

    // Pointer over the first view again: a new spare; a dead one is dropped.
    pointerTo(width - 2, height - 2);
    overView(dlg);
    // (Killed once up: a process killed while the engine still waits for
    // its start ends the whole program, spare or not.)
    ASSERT_TRUE(RunUntil(spareUp, 5000));
    both = processes();
    ASSERT_EQ(both.size(), 2u);
    spare = both[0] == first[0] ? both[1] : both[0];
    kill(spare, SIGKILL);
    ASSERT_TRUE(RunUntil([&] { return !spareUp(); }, 5000));
    RunFor(500);
    EXPECT_EQ(processes(), first);
    EXPECT_EQ(CountLines(g_requestLog, "GET /t/plain.html?first"), 1);

    // The sign again, then the pointer away: the spare lapses.
    pointerTo(width - 2, height - 2);
    overView(dlg);
    ASSERT_TRUE(RunUntil(spareUp, 5000));
    both = processes();
    ASSERT_EQ(both.size(), 2u);
    spare = both[0] == first[0] ? both[1] : both[0];
    pointerTo(width - 2, height - 2);
    RunFor(500);
    EXPECT_TRUE(spareUp()) << "gone before its lapse";
    ASSERT_TRUE(RunUntil([&] { return !spareUp(); }, 5000));
    ASSERT_TRUE(RunUntil([&] { return !alive(spare); }, 5000)) << "the lapsed spare's process";
    EXPECT_EQ(processes(), first);
    g_signal_remove_emission_hook(realizes, hook);
}

// The names of watched objects that have been finalized. (A widget's
// destruction already clears weak references to it; its data goes only when
// it is finalized.)
std::vector<std::string> g_finalized;

void WatchFinalize(gpointer object, const std::string& name)
{
    g_object_set_data_full(G_OBJECT(object), "vornak-test-watch", new std::string(name),
                           [](gpointer p) {
                               std::string* n = static_cast<std::string*>(p);
                               g_finalized.push_back(*n);
                               delete n;
                           });
}

bool Finalized(const std::string& name)
{
    return std::find(g_finalized.begin(), g_finalized.end(), name) != g_finalized.end();
}

// Game windows come and go for as long as the launcher runs: once one has
// gone, nothing of its browser is kept alive by us, also when its view was
// made in the spare's process. Its view, the content manager of its page
// scripts and its top-level window are finalized (a reference left behind
// keeps the view and all the engine holds for it).
TEST_F(Browser, AGoneGameWindowKeepsNothingAlive)
{
    Load("/t/plain.html?first");
    GtkWidget* first = GTK_WIDGET(dlg->View());
    GtkWidget* top = gtk_widget_get_toplevel(first);
    int vx = 0, vy = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(first, top, 0, 0, &vx, &vy);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    // A corner of the screen, off every window of ours.
    GdkRectangle screen = {0, 0, 0, 0};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    const std::string away = "xdotool mousemove " + std::to_string(screen.x + screen.width - 2) +
                             " " + std::to_string(screen.y + screen.height - 2);
    const std::string over = "xdotool mousemove " + std::to_string(ox + vx + 100) + " " +
                             std::to_string(oy + vy + 100);
    for (const char* page : {"/t/plain.html?game1", "/t/plain.html?game2"}) {
        // Only the page's process, then the pointer over the page: the next
        // window's process is made ready.
        ASSERT_EQ(std::system(away.c_str()), 0);
        ASSERT_TRUE(RunUntil([] { return WebProcessesBelow(getpid()).size() == 1; }, 5000));
        ASSERT_EQ(std::system(over.c_str()), 0);
        ASSERT_TRUE(RunUntil([] { return WebProcessesBelow(getpid()).size() == 2; }, 5000));

        CBrowserDialog* game = new CBrowserDialog;
        ASSERT_TRUE(game->Create(IDD_GAME_WINDOW, nullptr));
        game->ShowWindow(SW_SHOW);
        ASSERT_TRUE(RunUntil([&] { return game->View() != nullptr; }));
        game->Navigate(Url(page));
        ASSERT_TRUE(RunUntil([&] { return game->TopComplete(Url(page)); })) << page;
        const std::string view = std::string(page) + ": the view";
        const std::string content = std::string(page) + ": its content";
        const std::string window = std::string(page) + ": its window";
        WatchFinalize(game->View(), view);
        WatchFinalize(webkit_web_view_get_user_content_manager(game->View()), content);
        WatchFinalize(gtk_widget_get_toplevel(GTK_WIDGET(game->View())), window);
        // As the game window goes: home first, then the window.
        game->m_browser.InvokeHelper(102, DISPATCH_METHOD, VT_EMPTY, nullptr,
                                     reinterpret_cast<const BYTE*>(VTS_NONE));
        game->DestroyWindow();
        delete game;
        for (const std::string& name : {view, content, window})
            EXPECT_TRUE(RunUntil([&] { return Finalized(name); })) << name;
    }
}
}  // namespace

// Our own Xvfb, web server and stand-in web browser around the tests.
int main(int argc, char** argv)
{
    // A session bus of the suite's own (see tests/gtk/run-under-xvfb.sh).
    if (!std::getenv("VORNAK_TEST_BUS")) {
        setenv("VORNAK_TEST_BUS", "1", 1);
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            return 2;
        std::vector<char*> args = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--"),
                                   self};
        args.insert(args.end(), argv + 1, argv + argc + 1);
        execvp(args[0], args.data());
        std::perror("dbus-run-session");
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    char tmpl[] = "/tmp/vornak-browser-XXXXXX";
    if (!mkdtemp(tmpl))
        return 2;
    g_tmp = tmpl;

    int display = -1;
    pid_t xvfb = -1;
    for (int n = 120; n < 160 && display < 0; ++n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (Exists(lock) || Exists(socket))
            continue;
        xvfb = Spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-nolisten",
                      "tcp", "-noreset"},
                     g_tmp + "/xvfb.log");
        for (int i = 0; i < 200 && !Exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (Exists(socket) && waitpid(xvfb, nullptr, WNOHANG) == 0)
            display = n;
        else
            Stop(xvfb);
    }
    if (display < 0) {
        std::fprintf(stderr, "no free display for Xvfb\n");
        return 2;
    }
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");

    // Home, WebKit's data and caches, and the user's default web browser:
    // ours (a download that got through would land in our home).
    for (const char* dir : {"/data", "/data/applications", "/config", "/cache"})
        mkdir((g_tmp + dir).c_str(), 0755);
    setenv("HOME", g_tmp.c_str(), 1);
    // A spare web process lapses 1.5 s after the pointer left its view.
    setenv("VORNAK_SPARE_LAPSE_MS", "1500", 0);
    setenv("XDG_DATA_HOME", (g_tmp + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_tmp + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (g_tmp + "/cache").c_str(), 1);
    g_outsideLog = g_tmp + "/outside.log";
    WriteFile(g_outsideLog, "");
    WriteFile(g_tmp + "/browser.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + g_outsideLog + "\n",
              0755);
    WriteFile(g_tmp + "/data/applications/vornak-test-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + g_tmp +
                  "/browser.sh %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    WriteFile(g_tmp + "/config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=vornak-test-browser.desktop\n"
              "x-scheme-handler/https=vornak-test-browser.desktop\n");

    g_requestLog = g_tmp + "/requests.log";
    WriteFile(g_requestLog, "");
    const pid_t server = Spawn({"python3", VORNAK_FIXTURE_SERVER, "--log", g_requestLog},
                               g_tmp + "/server.out");
    int port = 0;
    for (int i = 0; i < 400 && !port; ++i) {
        std::sscanf(ReadFile(g_tmp + "/server.out").c_str(), "port %d", &port);
        if (!port)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    g_base = "http://127.0.0.1:" + std::to_string(port);
    g_port = port;

    int rc = 2;
    gdk_set_allowed_backends("x11");
    if (port && gtk_init_check(&argc, &argv))
        rc = RUN_ALL_TESTS();
    else
        std::fprintf(stderr, "no web server or no display\n");
    // A skipped test is no pass: 77 is the suite's SKIP_RETURN_CODE.
    if (rc == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        rc = 77;

    Stop(server);
    Stop(xvfb);
    const std::string rm = "rm -rf '" + g_tmp + "'";
    if (std::system(rm.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", g_tmp.c_str());
    return rc;
}
