// The next browser control's web process (see gtk_spare.h).
//
// Measured with bench_bare_webview (WebKitGTK 2.50.6, 2 shared cores), the
// click on a play link to the second window's page loaded, medians of 5:
// a new view 266 ms; the spare view itself put into the window 119 ms; a
// new view related to the spare 120 ms; a spare that never loaded anything
// (so no process yet) 366 ms. The related view keeps its own history (no
// about:blank to go back to) and user content, so it is the one used. It
// must share the spare's settings object: with settings of its own its web
// process crashed at once.
#include "gtk_spare.h"

#include <algorithm>
#include <cstdlib>

namespace vgtk {
namespace {

const guint kDefaultLapseMs = 60 * 1000;
// While the view it watches is still loading its page, a spare waits, so
// as not to slow that page; checked again this often.
const guint kLoadingRetryMs = 300;

struct Spare {
    WebKitWebView* view = nullptr;   // referenced; null when there is none
    guint lapseSource = 0;           // checks whether the sign still holds
    guint retrySource = 0;           // a spare waiting for a page's load
    gint64 lastSign = 0;             // monotonic time of the last sign
    GtkWidget* signedView = nullptr; // the view the last sign came from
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

// Lets the spare go. With its process, unless that is someone else's now or
// already dead.
void DropSpare(bool endProcess)
{
    if (g_spare.lapseSource)
        g_source_remove(g_spare.lapseSource);
    g_spare.lapseSource = 0;
    WebKitWebView* view = g_spare.view;
    if (!view)
        return;
    g_spare.view = nullptr;
    g_signal_handlers_disconnect_by_data(view, &g_spare);
    if (endProcess)
        LoadedWebKit()->webkit_web_view_terminate_web_process(view);
    g_object_unref(view);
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

void MakeSpare(WebKitWebContext* context)
{
    const WebKitCalls* wk = LoadedWebKit();
    if (g_spare.view || !wk || !context || !g_spare.signedView)
        return;
    // With the session's settings, which the view made in its process
    // shares (gtk_websession.cpp): those of the view that signed.
    WebKitSettings* settings =
        wk->webkit_web_view_get_settings(reinterpret_cast<WebKitWebView*>(g_spare.signedView));
    GtkWidget* widget = GTK_WIDGET(g_object_new(wk->webkit_web_view_get_type(), "web-context",
                                                context, "settings", settings, nullptr));
    if (!widget)
        return;
    WebKitWebView* view = reinterpret_cast<WebKitWebView*>(g_object_ref_sink(widget));
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnSpareProcessEnded), &g_spare);
    g_spare.view = view;
    // Starts its web process; no page is ever shown in it.
    wk->webkit_web_view_load_uri(view, "about:blank");
    // Checked a few times within the lapse: a lapse ends at most a quarter
    // of it late.
    g_spare.lapseSource = g_timeout_add(std::max(LapseMs() / 4, 50u), OnLapseCheck, nullptr);
}

gboolean OnRetry(gpointer context);

// A sign from view: keeps a spare, made now unless the view is still
// loading (then later, while the sign holds). now: made even so (a button
// pressed on the page: a click may come at once).
void Sign(GtkWidget* view, WebKitWebContext* context, bool now)
{
    if (LapseMs() == 0 || g_spare.views != 1)
        return;   // a second control is up already: none more can be asked for
    g_spare.signedView = view;
    g_spare.lastSign = g_get_monotonic_time();
    if (g_spare.view)
        return;
    const WebKitCalls* wk = LoadedWebKit();
    if (!now && wk && wk->webkit_web_view_is_loading(reinterpret_cast<WebKitWebView*>(view))) {
        if (!g_spare.retrySource)
            g_spare.retrySource = g_timeout_add(kLoadingRetryMs, OnRetry, context);
        return;
    }
    MakeSpare(context);
}

gboolean OnRetry(gpointer context)
{
    g_spare.retrySource = 0;
    GtkWidget* view = g_spare.signedView;
    if (view && PointerOver(view))
        Sign(view, static_cast<WebKitWebContext*>(context), false);
    return G_SOURCE_REMOVE;
}

gboolean OnEnter(GtkWidget* view, GdkEvent*, gpointer context)
{
    Sign(view, static_cast<WebKitWebContext*>(context), false);
    return FALSE;   // the page sees it too
}

gboolean OnPress(GtkWidget* view, GdkEvent*, gpointer context)
{
    Sign(view, static_cast<WebKitWebContext*>(context), true);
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

GtkWidget* TakeSpareWebView(WebKitUserContentManager* content)
{
    const WebKitCalls* wk = LoadedWebKit();
    WebKitWebView* spare = g_spare.view;
    if (!spare || !wk)
        return nullptr;
    // Made in the spare's process, with the spare's settings object (a
    // related view with settings of its own crashed its process here).
    GtkWidget* view = GTK_WIDGET(g_object_new(
        wk->webkit_web_view_get_type(), "related-view", spare, "settings",
        wk->webkit_web_view_get_settings(spare), "user-content-manager", content, nullptr));
    // The process is the new view's now: the spare goes without it.
    DropSpare(view == nullptr);
    return view;
}

void WatchForNextControl(GtkWidget* view, WebKitWebContext* context)
{
    ++g_spare.views;
    g_object_weak_ref(G_OBJECT(view), OnViewGone, nullptr);
    // Before the view's own handlers, which go on to the page.
    g_signal_connect(view, "enter-notify-event", G_CALLBACK(OnEnter), context);
    g_signal_connect(view, "button-press-event", G_CALLBACK(OnPress), context);
    // A second view up: what a spare was for has happened, or cannot.
    if (g_spare.views > 1) {
        if (g_spare.retrySource)
            g_source_remove(g_spare.retrySource);
        g_spare.retrySource = 0;
        DropSpare(true);
    }
}

}  // namespace vgtk
