// The next browser control's view (see gtk_spare.h).
//
// Measured with bench_bare_webview (WebKitGTK 2.50.6, 2 shared cores), the
// click on a play link to the second window's page loaded, medians of 5:
// a new view 266 ms; the spare view itself put into the window 119 ms; a
// new view related to the spare 120 ms; a spare that never loaded anything
// (so no process yet) 366 ms. The spare itself is used: a related view
// would be a second view for the same hand-off. A script run in its initial
// empty document gives it a process without a navigation: no history, no
// load of its own that a control taking it at once could see, so the
// control's page is its first entry and its load the view's first.
// (An empty document loaded instead had to end before the view could be
// taken: a click at once found the game page about a twentieth later than
// with a related view; now alike, medians of 8.)
#include "browser/gtk_spare.h"

#include <algorithm>
#include <cstdlib>

namespace vgtk {
namespace {

const guint kDefaultLapseMs = 60 * 1000;
// While the view it watches is still loading its page, a spare waits, so
// as not to slow that page; checked again this often.
const guint kLoadingRetryMs = 300;
// A spare still untaken this long after its process is up is realized, in
// a window that is never shown: a click that comes at once is not held up
// by that work, and a later one finds it done.
const guint kRealizeDelayMs = 250;

struct Spare {
    WebKitWebView* view = nullptr;   // referenced; null when there is none
    GtkWidget* holder = nullptr;     // the never-shown window it is realized in
    guint realizeSource = 0;         // realizes it a little after it is ready
    WebKitWebView* (*make)() = nullptr;   // makes a control's view, as the session does
    guint lapseSource = 0;           // checks whether the sign still holds
    guint retrySource = 0;           // a spare waiting for a page's load
    gint64 lastSign = 0;             // monotonic time of the last sign
    GtkWidget* signedView = nullptr; // the view the last sign came from
    bool byKeyboard = false;         // the last sign was the keyboard's
    int views = 0;                   // the session's views alive
};
Spare g_spare;

guint LapseMs()
{
    static const guint lapse = [] {
        const char* text = std::getenv("VORNAK_SPARE_LAPSE_MS");
        if (!text || !*text)
            return kDefaultLapseMs;
        char* end = nullptr;
        const unsigned long ms = std::strtoul(text, &end, 10);
        return end && !*end && ms <= 24ul * 3600 * 1000 ? guint(ms) : kDefaultLapseMs;
    }();
    return lapse;
}

// The spare view, with its reference, no longer the spare; null if none.
WebKitWebView* Release()
{
    if (g_spare.lapseSource)
        g_source_remove(g_spare.lapseSource);
    g_spare.lapseSource = 0;
    WebKitWebView* view = g_spare.view;
    g_spare.view = nullptr;
    if (g_spare.realizeSource)
        g_source_remove(g_spare.realizeSource);
    g_spare.realizeSource = 0;
    if (view)
        g_signal_handlers_disconnect_by_data(view, &g_spare);
    if (g_spare.holder) {
        if (view)
            gtk_container_remove(GTK_CONTAINER(g_spare.holder), GTK_WIDGET(view));
        gtk_widget_destroy(g_spare.holder);
        g_spare.holder = nullptr;
    }
    return view;
}

// Lets the spare go, with its process unless that is already dead.
void DropSpare(bool endProcess)
{
    WebKitWebView* view = Release();
    if (view) {
        if (endProcess)
            LoadedWebKit()->webkit_web_view_terminate_web_process(view);
        g_object_unref(view);
    }
}

gboolean UnrefLater(gpointer view)
{
    g_object_unref(view);
    return G_SOURCE_REMOVE;
}

void OnSpareProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer)
{
    // Not inside the view's own signal, which goes on with the view.
    g_object_ref(view);
    g_idle_add(UnrefLater, view);
    DropSpare(false);
}

// Realized once, the view asks for a control's first page sooner after the
// click, though taking it from the holder unrealizes it again (measured,
// pointer resting 2 s: the page's load ended a tenth sooner with the
// machine busy, alike when quiet).
gboolean OnRealize(gpointer)
{
    g_spare.realizeSource = 0;
    if (g_spare.view && !g_spare.holder) {
        g_spare.holder = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(g_spare.holder), GTK_WIDGET(g_spare.view));
        gtk_widget_realize(GTK_WIDGET(g_spare.view));
    }
    return G_SOURCE_REMOVE;
}

// The script has run: the view's process is up. Its result means nothing.
void OnSpareProcessUp(GObject* view, GAsyncResult*, gpointer)
{
    if (view == G_OBJECT(g_spare.view) && !g_spare.realizeSource && !g_spare.holder)
        g_spare.realizeSource = g_timeout_add(kRealizeDelayMs, OnRealize, nullptr);
}

// Whether the pointer is over the view now (its window, not one of another
// program's above it).
bool PointerOver(GtkWidget* view)
{
    GdkWindow* window = view && gtk_widget_get_mapped(view) ? gtk_widget_get_window(view) : nullptr;
    if (!window)
        return false;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return false;
    for (GdkWindow* w = gdk_device_get_window_at_position(pointer, nullptr, nullptr); w;
         w = gdk_window_get_parent(w)) {
        if (w == window)
            return true;
    }
    return false;
}

// Whether the view has the keyboard in its active window. (It renews no
// sign: the keyboard stays in a page that was clicked.)
bool KeyboardIn(GtkWidget* view)
{
    GtkWidget* top = view ? gtk_widget_get_toplevel(view) : nullptr;
    return top && GTK_IS_WINDOW(top) && gtk_window_is_active(GTK_WINDOW(top)) &&
           gtk_widget_has_focus(view);
}

gboolean OnLapseCheck(gpointer)
{
    const gint64 now = g_get_monotonic_time();
    if (g_spare.signedView && PointerOver(g_spare.signedView))
        g_spare.lastSign = now;
    if (now - g_spare.lastSign < gint64(LapseMs()) * 1000)
        return G_SOURCE_CONTINUE;
    g_spare.lapseSource = 0;
    DropSpare(true);
    return G_SOURCE_REMOVE;
}

void MakeSpare()
{
    const WebKitCalls* wk = LoadedWebKit();
    if (g_spare.view || !wk || !g_spare.make)
        return;
    WebKitWebView* view = g_spare.make();
    if (!view)
        return;
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnSpareProcessEnded), &g_spare);
    g_spare.view = view;
    // Starts its web process; its initial empty document is never an entry
    // to go back to.
    wk->webkit_web_view_evaluate_javascript(view, "0", -1, nullptr, nullptr, nullptr,
                                            OnSpareProcessUp, nullptr);
    // Checked a few times within the lapse: a lapse ends at most a quarter
    // of it late.
    g_spare.lapseSource = g_timeout_add(std::max(LapseMs() / 4, 50u), OnLapseCheck, nullptr);
}

gboolean OnRetry(gpointer);

// A sign from view: keeps a spare, made now unless the view is still
// loading (then later, while the sign holds: the pointer over the view, or
// for the keyboard's sign the keyboard in it). now: made even so (a button
// pressed on the page: a click may come at once).
void Sign(GtkWidget* view, bool now, bool byKeyboard = false)
{
    if (LapseMs() == 0 || g_spare.views != 1)
        return;   // a second control is up already: none more can be asked for
    g_spare.signedView = view;
    g_spare.byKeyboard = byKeyboard;
    g_spare.lastSign = g_get_monotonic_time();
    if (g_spare.view)
        return;
    const WebKitCalls* wk = LoadedWebKit();
    if (!now && wk && wk->webkit_web_view_is_loading(reinterpret_cast<WebKitWebView*>(view))) {
        if (!g_spare.retrySource)
            g_spare.retrySource = g_timeout_add(kLoadingRetryMs, OnRetry, nullptr);
        return;
    }
    MakeSpare();
}

gboolean OnRetry(gpointer)
{
    g_spare.retrySource = 0;
    GtkWidget* view = g_spare.signedView;
    if (view && PointerOver(view))
        Sign(view, false);
    else if (view && g_spare.byKeyboard && KeyboardIn(view))
        Sign(view, false, true);
    return G_SOURCE_REMOVE;
}

gboolean OnEnter(GtkWidget* view, GdkEvent*, gpointer)
{
    Sign(view, false);
    return FALSE;   // the page sees it too
}

gboolean OnPress(GtkWidget* view, GdkEvent*, gpointer)
{
    Sign(view, true);
    return FALSE;
}

// The keyboard entering the page (Tab, Shift+Tab or an arrow moved it
// there) is a keyboard player's sign, as the pointer's arrival is: Enter on
// a link may come a few keys later. Not a focus given back with the window.
gboolean OnFocusIn(GtkWidget* view, GdkEvent*, gpointer)
{
    GdkEvent* cause = gtk_get_current_event();
    if (cause) {
        if (gdk_event_get_event_type(cause) == GDK_KEY_PRESS)
            Sign(view, false, true);
        gdk_event_free(cause);
    }
    return FALSE;
}

void OnViewGone(gpointer, GObject* view)
{
    --g_spare.views;
    if (g_spare.signedView == reinterpret_cast<GtkWidget*>(view))
        g_spare.signedView = nullptr;
    // A spare is made only for a single view (Sign); with none left it would
    // wait for nothing.
    if (g_spare.views == 0) {
        if (g_spare.retrySource)
            g_source_remove(g_spare.retrySource);
        g_spare.retrySource = 0;
        DropSpare(true);
    }
}

}  // namespace

WebKitWebView* TakeSpareWebView()
{
    return Release();
}

void WatchForNextControl(GtkWidget* view, WebKitWebView* (*make)())
{
    g_spare.make = make;
    ++g_spare.views;
    g_object_weak_ref(G_OBJECT(view), OnViewGone, nullptr);
    // Before the view's own handlers, which go on to the page.
    g_signal_connect(view, "enter-notify-event", G_CALLBACK(OnEnter), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(OnPress), nullptr);
    g_signal_connect(view, "focus-in-event", G_CALLBACK(OnFocusIn), nullptr);
    // A second view up: what a spare was for has happened, or cannot.
    if (g_spare.views > 1) {
        if (g_spare.retrySource)
            g_source_remove(g_spare.retrySource);
        g_spare.retrySource = 0;
        DropSpare(true);
    }
}

}  // namespace vgtk
