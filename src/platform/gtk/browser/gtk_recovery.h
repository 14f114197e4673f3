// A browser control's page that fails comes back by itself: after its web
// process dies, the page is loaded again; a top-level load that fails shows
// the launcher's own error page. For a failure that time can mend (no
// network, a name that does not resolve, a connection refused or reset, a
// time-out, a server that closes the connection without a reply or cuts
// the secure handshake, as one does while it restarts) it tries again every
// few seconds and when the network changes (at most once in a few seconds);
// for any other (a certificate the engine refuses, say) only when its button
// is pressed. F5 reloads. An https load that the engine reports only as
// cancelled (it does so now and then when it refuses the server's
// certificate, with no word of the certificate) is told by the server's own
// answer to a connection of ours, unless a reload of ours (F5, a retry, the
// page again after its web process died) has started since.
//
// The error state belongs to the error page's own document: the page says
// it is shown, with a token of its own, once it is; a new top document, or
// any navigation that starts and is not our own reload, ends it. An error
// page whose load was cancelled leaves no state and no timer, and no other
// document can ask for a retry. Every load made here is a reload or an error
// page, neither of which is a navigation the program sees (no
// BeforeNavigate2), so nothing here can start a game hand-off.
#pragma once

#include "browser/gtk_navigation.h"
#include "browser/gtk_webkit.h"

#include <string>
#include <vector>

namespace vgtk {

class PageRecovery : private TopCommitListener {
public:
    PageRecovery() = default;
    ~PageRecovery() { Detach(); }
    PageRecovery(const PageRecovery&) = delete;
    PageRecovery& operator=(const PageRecovery&) = delete;

    // Watches the view, which must outlive the watch (until Detach), with
    // its navigation filter, which knows the page shown.
    void Attach(WebKitWebView* view, NavigationFilter* filter);
    // The control goes: nothing is reloaded or retried from now on.
    void Detach();
    // A page posted `what` ("shown" or "retry") with `token` on the retry
    // channel (gtk_pagescripts.h).
    void RetryChannelMessage(const std::string& what, const std::string& token);

    // Whether the navigation decision for uri is our own reload's (a retry,
    // F5, or the page again after its web process died): not a navigation
    // of the program's, and the error page's retries go on. Once a reload.
    bool TakeOwnReload(const char* uri);
    // Any other navigation goes ahead: the error state ends, with its
    // retries, and our reload in flight is forgotten (an error page on its
    // way in counts only if the view is still at its address when it is
    // shown).
    void NavigationStarts();

private:
    enum class ErrorKind { Transient, Lasting, Crashed };
    void ShowErrorPage(const char* uri, const std::string& reason, ErrorKind kind);
    void AskServer(const char* uri, const GError* error);
    void StopAsking();
    void Retry();
    void ExpectOwnReload(const std::string& uri);
    void StopRetrying();
    void TopCommitted() override;

    static void OnTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                             gpointer self);
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                 gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static void OnNetworkChanged(GNetworkMonitor*, gboolean, gpointer self);
    static gboolean OnRetryDue(gpointer self);
    static void OnServerAnswered(GObject* client, GAsyncResult* result, gpointer question);

    WebKitWebView* m_view = nullptr;   // not referenced: the control holds it
    NavigationFilter* m_filter = nullptr;
    gulong m_networkHandler = 0;
    guint m_retrySource = 0;           // the next retry, while one is due
    // An error page of ours: its token, the address that failed, and
    // whether it tries again by itself.
    struct ErrorPage {
        std::string token;
        std::string uri;
        bool autoRetry = false;
    };
    ErrorPage m_asked;                 // asked for last, until it says it is shown
    ErrorPage m_shown;                 // the top document, if it is one
    // Our own reload in flight, from its start to its failure, a new top
    // document or another navigation: its address, and whether its
    // navigation decision has come.
    std::string m_reloadUri;
    bool m_reloadDecided = false;
    // Our own connection to the server of a load the engine reported only
    // as cancelled, while it is out (owned by the connection's callback).
    struct Question;
    Question* m_question = nullptr;
    gint64 m_lastNetworkRetry = 0;     // monotonic, µs; 0 for none yet
    std::vector<gint64> m_crashes;     // when the web process died lately (monotonic, µs)
};

}  // namespace vgtk
