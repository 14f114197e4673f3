// A browser control's page that fails comes back by itself: after its web
// process dies, the page is loaded again; a top-level load that fails shows
// the launcher's own error page, which tries again every few seconds, at
// once when the network changes, and when its button is pressed; F5
// reloads. Every load made here is a reload or an error page, neither of
// which is a navigation the program sees (no BeforeNavigate2), so nothing
// here can start a game hand-off.
#pragma once

#include "gtk_navigation.h"
#include "gtk_webkit.h"

#include <vector>

namespace vgtk {

class PageRecovery : private TopCommitListener {
public:
    PageRecovery() = default;
    ~PageRecovery() { Detach(); }
    PageRecovery(const PageRecovery&) = delete;
    PageRecovery& operator=(const PageRecovery&) = delete;

    // Watches the view, which must outlive the watch (until Detach), with
    // its navigation filter, which knows the page shown and is told of our
    // reloads after a crash.
    void Attach(WebKitWebView* view, NavigationFilter* filter);
    // The control goes: nothing is reloaded or retried from now on.
    void Detach();
    // A page posted on the retry channel (gtk_pagescripts.h).
    void RetryAsked();

private:
    void ShowErrorPage(const char* uri, const std::string& reason, bool retrying);
    void Retry();
    void StopRetrying();
    void TopCommitted() override;

    static void OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                             gpointer self);
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                 gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static void OnNetworkChanged(GNetworkMonitor*, gboolean, gpointer self);
    static gboolean OnRetryDue(gpointer self);

    WebKitWebView* m_view = nullptr;   // not referenced: the control holds it
    NavigationFilter* m_filter = nullptr;
    gulong m_networkHandler = 0;
    guint m_retrySource = 0;           // the next retry, while one is due
    bool m_errorLoading = false;       // our error page is on its way in
    bool m_errorShown = false;         // the page shown is our error page
    bool m_autoRetry = false;          // ... and it tries again by itself
    bool m_retryLoading = false;       // a retry is loading
    std::vector<gint64> m_crashes;     // when the web process died lately (monotonic, µs)
};

}  // namespace vgtk
