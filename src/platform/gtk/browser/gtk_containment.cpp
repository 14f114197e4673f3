// Containment of a browser control's pages (see gtk_containment.h).
//
// Silent: none of the view's own dialogs. A script dialog is answered as
// dismissed (an alert returns, confirm gives false, prompt null, and a
// leave-page question keeps the page); a request for credentials is
// refused; printing does nothing. Certificate errors need nothing here:
// WebKit refuses them by default and the control shows its error page
// (gtk_recovery.cpp), as it does for a page that cannot be loaded, without a
// dialog.
#include "window/gtk_internal.h"
#include "browser/gtk_containment.h"

#include "browser/gtk_download.h"
#include "gtk_backend.h"

#include <cstring>
#include <string>

namespace vgtk {
namespace {

// New windows never open inside the launcher: an http or https address goes
// to the user's own web browser, any other nowhere. That browser gets the
// player's own GDK_BACKEND, or none, not ours.
void OpenOutside(const char* uri)
{
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
    if (!scheme || (std::strcmp(scheme, "http") != 0 && std::strcmp(scheme, "https") != 0))
        return;
    GError* error = nullptr;
    GAppLaunchContext* context = g_app_launch_context_new();
    std::string backend;
    if (PlayersBackend(&backend))
        g_app_launch_context_setenv(context, "GDK_BACKEND", backend.c_str());
    else
        g_app_launch_context_unsetenv(context, "GDK_BACKEND");
    if (!g_app_info_launch_default_for_uri(uri, context, &error))
        g_clear_error(&error);   // no browser to open it: it is not opened
    g_object_unref(context);
}

const char* RequestUri(WebKitNavigationAction* action)
{
    const WebKitCalls* wk = LoadedWebKit();
    WebKitURIRequest* request = action ? wk->webkit_navigation_action_get_request(action) : nullptr;
    return request ? wk->webkit_uri_request_get_uri(request) : nullptr;
}

}  // namespace

void Containment::Attach(WebKitWebView* view)
{
    Detach();
    m_view = view;
    const WebKitCalls* wk = LoadedWebKit();
    g_signal_connect(view, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(view, "authenticate", G_CALLBACK(OnAuthenticate), this);
    g_signal_connect(view, "print", G_CALLBACK(OnPrint), this);
    if (WebKitWebContext* context = wk->webkit_web_view_get_context(view))
        g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), this);
}

void Containment::Detach()
{
    if (!m_view)
        return;
    g_signal_handlers_disconnect_by_data(m_view, this);
    if (WebKitWebContext* context = LoadedWebKit()->webkit_web_view_get_context(m_view))
        g_signal_handlers_disconnect_by_data(context, this);
    m_view = nullptr;
}

// A link with a target of its own: opened outside, never here.
gboolean Containment::DecideNewWindow(WebKitPolicyDecision* decision)
{
    const WebKitCalls* wk = LoadedWebKit();
    OpenOutside(RequestUri(wk->webkit_navigation_policy_decision_get_navigation_action(
        reinterpret_cast<WebKitNavigationPolicyDecision*>(decision))));
    wk->webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean Containment::DecideResponse(WebKitPolicyDecision* decision)
{
    // Silent: nothing is downloaded, neither what the server sends as an
    // attachment nor what the view cannot show.
    if (!m_bSilent)
        return FALSE;
    const WebKitCalls* wk = LoadedWebKit();
    WebKitResponsePolicyDecision* rd = reinterpret_cast<WebKitResponsePolicyDecision*>(decision);
    WebKitURIResponse* response = wk->webkit_response_policy_decision_get_response(rd);
    SoupMessageHeaders* headers = response ? wk->webkit_uri_response_get_http_headers(response)
                                           : nullptr;
    const char* disposition =
        headers ? wk->soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    const bool attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
    if (!attachment && wk->webkit_response_policy_decision_is_mime_type_supported(rd))
        return FALSE;
    wk->webkit_policy_decision_ignore(decision);
    return TRUE;
}

// window.open: opened outside, and no view is made for it.
GtkWidget* Containment::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
    OpenOutside(RequestUri(action));
    return nullptr;
}

gboolean Containment::OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self)
{
    return static_cast<Containment*>(self)->m_bSilent;
}

gboolean Containment::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                     gpointer self)
{
    if (!static_cast<Containment*>(self)->m_bSilent)
        return FALSE;
    LoadedWebKit()->webkit_authentication_request_cancel(request);
    return TRUE;
}

gboolean Containment::OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self)
{
    return static_cast<Containment*>(self)->m_bSilent;
}

// Downloads of this view. Silent: those that begin without a response
// decision (a link with a download attribute) are stopped here. Else the
// player is asked where to save each. The context is shared by every view.
void Containment::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self)
{
    Containment* c = static_cast<Containment*>(self);
    const WebKitCalls* wk = LoadedWebKit();
    if (!c->m_view || wk->webkit_download_get_web_view(download) != c->m_view)
        return;
    if (c->m_bSilent)
        wk->webkit_download_cancel(download);
    else
        AskWhereToSave(download);
}

}  // namespace vgtk
