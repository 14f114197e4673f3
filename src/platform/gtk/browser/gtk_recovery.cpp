// Failure and recovery of a browser control's page (see gtk_recovery.h).
//
// The error page is loaded as WebKit's own is, as alternate content for the
// address that failed: the view keeps that address, the engine asks no
// navigation decision for it, and the view's reload (our timer, the page's
// retry button through a message to us, F5) loads that address again. A
// reload raises no BeforeNavigate2 (gtk_browser.cpp), so no retry can be
// handed off. (The page's own location.reload() would reload its blank
// document instead.)
#include "browser/gtk_recovery.h"

#include "browser/gtk_pagescripts.h"
#include "res/words.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cstring>

namespace vgtk {
namespace {

const guint kRetrySeconds = 5;
// However often the network changes, it brings at most one retry in this
// time.
const gint64 kNetworkRetryGapUs = 5 * G_USEC_PER_SEC;
// More crashes than this within the window and the page is not reloaded
// again by itself: it would only crash again.
const size_t kCrashesTolerated = 2;
const gint64 kCrashWindowUs = 60 * G_USEC_PER_SEC;
// How long our own connection to a server may take to answer.
const guint kAskSeconds = 10;

// Dark like the launcher's frame, centred in whatever size the view has.
// %1$s title, %2$s text, %3$s address, %4$s reason (all escaped), %5$s the
// channel on which it tells us it is shown and its button asks for a retry,
// %6$s its token (letters, digits and dashes).
const char kErrorPage[] = R"HTML(<!DOCTYPE html>
<html lang=")HTML" WORDS_LANGUAGE R"HTML("><head><meta charset="utf-8"><title>%1$s</title>
<style>
html, body { margin: 0; height: 100%%; overflow: hidden; background: #0b0503; color: #f3c65a;
  font: 16px "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Microsoft YaHei", sans-serif; }
body { display: flex; align-items: center; justify-content: center; }
main { max-width: 80%%; text-align: center; }
h1 { font-size: 22px; margin: 0 0 12px; color: #fff1c4; }
p { margin: 0 0 18px; line-height: 1.6; }
button { font: inherit; color: #2a1206; background: #f3c65a; border: 0; border-radius: 4px;
  padding: 6px 28px; cursor: pointer; }
small { display: block; margin-top: 22px; font-size: 11px; color: #8f7a55; word-break: break-all; }
</style></head>
<body><main>
<h1>%1$s</h1>
<p>%2$s</p>
<button id="retry" type="button" onclick="window.webkit.messageHandlers.%5$s.postMessage({what: 'retry', token: '%6$s'})">)HTML" WORDS_RETRY_NOW R"HTML(</button>
<small>%3$s<br>%4$s</small>
</main>
<script>window.webkit.messageHandlers.%5$s.postMessage({what: 'shown', token: '%6$s'});</script>
</body></html>
)HTML";

const WebKitCalls* Engine() { return LoadedWebKit(); }

std::string Escaped(const char* text)
{
    gchar* e = g_markup_escape_text(text ? text : "", -1);
    std::string s = e;
    g_free(e);
    return s;
}

// Failures that are not a page that could not be loaded: a load stopped by a
// newer one, by a navigation decision (a hand-off, a refused download), or
// taken over by a plug-in or a download.
bool IsUnreachable(const GError* error)
{
    const WebKitCalls* wk = Engine();
    if (!error)
        return false;
    if (error->domain == wk->webkit_policy_error_quark() ||
        error->domain == wk->webkit_plugin_error_quark() ||
        error->domain == wk->webkit_download_error_quark())
        return false;
    return !(error->domain == wk->webkit_network_error_quark() &&
             error->code == WEBKIT_NETWORK_ERROR_CANCELLED);
}

// What went wrong, in a few words, and whether time can mend it: only then
// is the load tried again by itself.
struct Failure {
    const char* what;
    bool transient;
};

Failure Classify(const char* uri, const GError* error)
{
    const WebKitCalls* wk = Engine();
    if (error->domain == G_RESOLVER_ERROR)
        return {WORDS_ADDRESS_NOT_RESOLVED, true};
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
            return {WORDS_REFUSED_BY_SERVER, true};
        case G_IO_ERROR_CONNECTION_CLOSED:   // a reset by the peer, a broken pipe
        case G_IO_ERROR_PARTIAL_INPUT:       // closed without a (whole) reply
            return {WORDS_INTERRUPTED, true};
        case G_IO_ERROR_TIMED_OUT:
            return {WORDS_TIME_OUT, true};
        case G_IO_ERROR_NETWORK_UNREACHABLE:
        case G_IO_ERROR_HOST_UNREACHABLE:
            return {WORDS_UNREACHABLE, true};
        case G_IO_ERROR_NOT_FOUND:
            return {WORDS_FILE_ABSENT, false};
        default:
            break;
        }
    }
    if (error->domain == G_TLS_ERROR) {
        // A handshake cut off by the peer (the engine's TLS names it "not
        // TLS"), or a connection closed without TLS's own goodbye: a server
        // going down or still coming up.
        if (error->code == G_TLS_ERROR_NOT_TLS || error->code == G_TLS_ERROR_EOF)
            return {WORDS_INTERRUPTED, true};
        return {error->code == G_TLS_ERROR_BAD_CERTIFICATE ? WORDS_UNTRUSTED_CERTIFICATE : WORDS_SECURE_FAILED,
                false};
    }
    if (g_error_matches(error, wk->webkit_network_error_quark(),
                        WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST))
        return {WORDS_FILE_ABSENT, false};
    // The engine names some schemes it will not load in errors of its own
    // (FTP, say): told by the address.
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
    if (g_error_matches(error, wk->webkit_network_error_quark(),
                        WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) ||
        !scheme ||
        (std::strcmp(scheme, "http") != 0 && std::strcmp(scheme, "https") != 0 &&
         std::strcmp(scheme, "file") != 0))
        return {WORDS_SCHEME_NOT_SUPPORTED, false};
    return {WORDS_LOADING_FAILED, false};
}

std::string Reason(const char* what, const GError* error)
{
    return std::string(what) + WORDS_REASON_OPEN + (error->message ? error->message : "") +
           WORDS_REASON_CLOSE;
}

// The engine's own cancel of an https load: after it refused the server's
// certificate, the engine sometimes reports only this (about one load in
// twelve here, with no certificate signal before it).
bool CancelledByTheEngine(const char* uri, const GError* error)
{
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && scheme &&
           std::strcmp(scheme, "https") == 0;
}

}  // namespace

// One connection of ours to a server, and the reason to tell if the server
// answers it well. `recovery` is cleared when the answer is no longer
// wanted.
struct PageRecovery::Question {
    PageRecovery* recovery;
    GCancellable* cancellable;
    std::string uri;
    std::string engineReason;
};

void PageRecovery::Attach(WebKitWebView* view, NavigationFilter* filter)
{
    Detach();
    m_view = view;
    m_filter = filter;
    filter->AddCommitListener(this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnTerminated), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
    // After the page: F5 is the browser's only when the page did not take it.
    g_signal_connect_after(view, "key-press-event", G_CALLBACK(OnKeyPress), this);
    if (GNetworkMonitor* monitor = g_network_monitor_get_default())
        m_networkHandler =
            g_signal_connect(monitor, "network-changed", G_CALLBACK(OnNetworkChanged), this);
}

void PageRecovery::Detach()
{
    StopRetrying();
    StopAsking();
    if (m_networkHandler) {
        if (GNetworkMonitor* monitor = g_network_monitor_get_default())
            g_signal_handler_disconnect(monitor, m_networkHandler);
        m_networkHandler = 0;
    }
    if (m_view)
        g_signal_handlers_disconnect_by_data(m_view, this);
    m_view = nullptr;
    m_filter = nullptr;   // which no longer tells us of commits either
}

void PageRecovery::StopRetrying()
{
    if (m_retrySource)
        g_source_remove(m_retrySource);
    m_retrySource = 0;
}

// Asks the server of uri directly, checking its certificate as the engine
// does (the system's trusted authorities, the name in the address): a
// failure it gives is the reason told; a server that answers leaves the
// engine's.
void PageRecovery::AskServer(const char* uri, const GError* error)
{
    StopAsking();
    m_question = new Question{this, g_cancellable_new(), uri, Reason(WORDS_LOADING_FAILED, error)};
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_tls(client, TRUE);
    g_socket_client_set_timeout(client, kAskSeconds);
    g_socket_client_connect_to_uri_async(client, uri, 443, m_question->cancellable,
                                         OnServerAnswered, m_question);
    g_object_unref(client);   // the connection in progress holds it
}

void PageRecovery::StopAsking()
{
    if (!m_question)
        return;
    m_question->recovery = nullptr;
    g_cancellable_cancel(m_question->cancellable);
    m_question = nullptr;
}

void PageRecovery::OnServerAnswered(GObject* client, GAsyncResult* result, gpointer question)
{
    Question* q = static_cast<Question*>(question);
    GError* error = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(client), result, &error);
    if (connection)
        g_object_unref(connection);   // closes it
    if (PageRecovery* r = q->recovery) {
        r->m_question = nullptr;
        if (error) {
            const Failure failure = Classify(q->uri.c_str(), error);
            r->ShowErrorPage(q->uri.c_str(), Reason(failure.what, error),
                             failure.transient ? ErrorKind::Transient : ErrorKind::Lasting);
        } else {
            r->ShowErrorPage(q->uri.c_str(), q->engineReason, ErrorKind::Lasting);
        }
    }
    g_clear_error(&error);
    g_object_unref(q->cancellable);
    delete q;
}

void PageRecovery::ShowErrorPage(const char* uri, const std::string& reason, ErrorKind kind)
{
    StopAsking();
    const char* title = kind == ErrorKind::Transient ? WORDS_TRANSIENT_TITLE
                        : kind == ErrorKind::Lasting ? WORDS_LASTING_TITLE
                                                     : WORDS_CRASHED_TITLE;
    const char* text =
        kind == ErrorKind::Transient ? WORDS_TRANSIENT_TEXT
        : kind == ErrorKind::Lasting ? WORDS_LASTING_TEXT
                                     : WORDS_CRASHED_TEXT;
    // A token of this page's own: only its document can tell us it is
    // shown and ask for a retry. The timer starts once it is shown.
    gchar* token = g_uuid_string_random();
    m_asked = {token, uri ? uri : "", kind == ErrorKind::Transient};
    g_free(token);
    StopRetrying();
    gchar* html = g_strdup_printf(kErrorPage, title, text, Escaped(uri).c_str(),
                                  Escaped(reason.c_str()).c_str(), kRetryChannel,
                                  m_asked.token.c_str());
    Engine()->webkit_web_view_load_alternate_html(m_view, html, uri, nullptr);
    g_free(html);
}

// A reload of the error page loads the address that failed.
void PageRecovery::Retry()
{
    StopRetrying();
    const char* uri = Engine()->webkit_web_view_get_uri(m_view);
    ExpectOwnReload(uri ? uri : "");
    Engine()->webkit_web_view_reload(m_view);
}

// Our own reload of uri is on its way: its decision is told apart by it.
// A question of ours still out is over: its late answer would put an error
// page in the reload's place.
void PageRecovery::ExpectOwnReload(const std::string& uri)
{
    StopAsking();
    m_reloadUri = uri;
    m_reloadDecided = false;
}

bool PageRecovery::TakeOwnReload(const char* uri)
{
    if (m_reloadUri.empty() || m_reloadDecided || !uri || m_reloadUri != uri)
        return false;
    m_reloadDecided = true;
    return true;
}

// The error page asked for stays asked: a frame of the page it replaces may
// still navigate, and a navigation of the top document that starts before
// it is shown is told by the view's address.
void PageRecovery::NavigationStarts()
{
    m_shown = ErrorPage();
    m_reloadUri.clear();
    StopRetrying();
    StopAsking();
}

gboolean PageRecovery::OnRetryDue(gpointer self)
{
    PageRecovery* r = static_cast<PageRecovery*>(self);
    r->m_retrySource = 0;
    if (!r->m_shown.token.empty() && r->m_shown.autoRetry)
        r->Retry();
    return G_SOURCE_REMOVE;
}

// Any page may post here, but only our error page's document knows its
// token.
void PageRecovery::RetryChannelMessage(const std::string& what, const std::string& token)
{
    if (!m_view || token.empty())
        return;
    const char* uri = Engine()->webkit_web_view_get_uri(m_view);
    if (what == "shown" && token == m_asked.token && uri && m_asked.uri == uri) {
        m_shown = m_asked;
        m_asked = ErrorPage();
        StopRetrying();
        if (m_shown.autoRetry)
            m_retrySource = g_timeout_add_seconds(kRetrySeconds, OnRetryDue, this);
    } else if (what == "retry" && token == m_shown.token) {
        Retry();
    }
}

void PageRecovery::OnNetworkChanged(GNetworkMonitor*, gboolean, gpointer self)
{
    PageRecovery* r = static_cast<PageRecovery*>(self);
    if (r->m_shown.token.empty() || !r->m_shown.autoRetry || !r->m_reloadUri.empty())
        return;
    const gint64 now = g_get_monotonic_time();
    if (r->m_lastNetworkRetry && now - r->m_lastNetworkRetry < kNetworkRetryGapUs)
        return;
    r->m_lastNetworkRetry = now;
    r->Retry();
}

void PageRecovery::OnTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                gpointer self)
{
    // Ended on purpose (the control is going): nothing to bring back.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    PageRecovery* r = static_cast<PageRecovery*>(self);
    const gint64 now = g_get_monotonic_time();
    auto& c = r->m_crashes;
    c.erase(std::remove_if(c.begin(), c.end(), [now](gint64 t) { return now - t > kCrashWindowUs; }),
            c.end());
    c.push_back(now);
    const WebKitCalls* wk = Engine();
    const char* uri = wk->webkit_web_view_get_uri(view);
    const bool committed = r->m_filter->HasCommitted();
    const std::string where = committed ? r->m_filter->CommittedUri() : uri ? uri : "";
    if (c.size() > kCrashesTolerated) {
        // Waits for the player's retry.
        r->ShowErrorPage(where.c_str(),
                         reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? WORDS_TOO_MUCH_MEMORY
                                                                            : WORDS_PROCESS_QUIT,
                         ErrorKind::Crashed);
    } else if (committed) {
        // The page shown (or the error page's address), loaded anew.
        r->ExpectOwnReload(where);
        wk->webkit_web_view_reload(view);
    } else if (!where.empty()) {
        r->ExpectOwnReload(where);   // died before its first page
        wk->webkit_web_view_load_uri(view, where.c_str());
    }
}

gboolean PageRecovery::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri,
                                    GError* error, gpointer self)
{
    PageRecovery* r = static_cast<PageRecovery*>(self);
    r->m_reloadUri.clear();
    r->StopAsking();
    if (!IsUnreachable(error))
        return FALSE;   // WebKit shows nothing for these either
    if (CancelledByTheEngine(uri, error)) {
        r->AskServer(uri, error);
        return TRUE;
    }
    const Failure failure = Classify(uri, error);
    r->ShowErrorPage(uri, Reason(failure.what, error),
                     failure.transient ? ErrorKind::Transient : ErrorKind::Lasting);
    return TRUE;
}

// A new top document (the filter has taken its address): our reload has
// landed, and no error page is shown until our error page says it is one.
// The error page that was shown has gone with its token; one on its way in
// (this document, perhaps) keeps its own.
void PageRecovery::TopCommitted()
{
    m_reloadUri.clear();
    m_shown = ErrorPage();
    StopRetrying();
    StopAsking();
}

gboolean PageRecovery::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self)
{
    PageRecovery* r = static_cast<PageRecovery*>(self);
    if (event->keyval != GDK_KEY_F5 || !r->m_view)
        return FALSE;
    r->Retry();
    return TRUE;
}

}  // namespace vgtk
