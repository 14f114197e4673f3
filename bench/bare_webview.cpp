// The reference for the benchmarks: a bare GtkWindow holding a WebKitWebView
// with the settings the launcher's browser uses (accelerated compositing
// never), loading LAUNCHER_PAGE_URL. The view has the launcher's view size,
// so the page is laid out as in the panel. It prints nothing and runs until
// killed or closed.
//
//   bench_bare_webview                  one window, one view
//   bench_bare_webview --second new     as above; a navigation to an address
//   bench_bare_webview --second related with "client=1" (a click on the play
//                                       link) is ignored and opens it in a
//                                       second window, 1200 x 800 centred and
//                                       maximized like the game window, with
//                                       a new view, or one made as related
//                                       to the first (sharing its web
//                                       process). Closing it destroys it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>

namespace {

const int kViewWidth = 868;    // the launcher's browser window
const int kViewHeight = 536;

bool g_related = false;
bool g_second = false;
GtkWidget* g_firstView = nullptr;
GtkWidget* g_secondWindow = nullptr;

WebKitWebView* NewView()
{
    GtkWidget* view = g_related && g_firstView
                          ? webkit_web_view_new_with_related_view(WEBKIT_WEB_VIEW(g_firstView))
                          : webkit_web_view_new();
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return WEBKIT_WEB_VIEW(view);
}

void OnSecondDestroyed(GtkWidget*, gpointer) { g_secondWindow = nullptr; }

void OpenSecond(const char* uri)
{
    if (g_secondWindow)
        return;   // one at a time, as the launcher's game window
    g_secondWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(g_secondWindow);
    gtk_window_set_title(window, "bare second");
    gtk_window_set_default_size(window, 1200, 800);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_maximize(window);
    WebKitWebView* view = NewView();
    gtk_container_add(GTK_CONTAINER(g_secondWindow), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, uri);
    g_signal_connect(g_secondWindow, "destroy", G_CALLBACK(OnSecondDestroyed), nullptr);
    gtk_widget_show_all(g_secondWindow);
}

// The launcher's rule, near enough for the benchmark page: an address with
// "client=1" after its first character goes to the second window.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !uri[0] || !strstr(uri + 1, "client=1"))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    OpenSecond(uri);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "--second") == 0) {
            g_second = true;
            g_related = strcmp(argv[i + 1], "related") == 0;
        }
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    gtk_window_set_default_size(GTK_WINDOW(window), kViewWidth, kViewHeight);
    g_firstView = GTK_WIDGET(NewView());
    gtk_container_add(GTK_CONTAINER(window), g_firstView);
    if (g_second)
        g_signal_connect(g_firstView, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
    const char* url = getenv("LAUNCHER_PAGE_URL");
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(g_firstView), url ? url : "about:blank");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
