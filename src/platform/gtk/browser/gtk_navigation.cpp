// The navigation filter (see gtk_navigation.h).
#include "browser/gtk_navigation.h"

#include <cstring>

namespace vgtk {

void NavigationFilter::Attach(WebKitWebView* view)
{
    Detach();
    m_view = view;
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
}

void NavigationFilter::AddCommitListener(TopCommitListener* listener)
{
    m_listeners.push_back(listener);
}

void NavigationFilter::Detach()
{
    if (m_view)
        g_signal_handlers_disconnect_by_data(m_view, this);
    m_view = nullptr;
    m_listeners.clear();
}

void NavigationFilter::LinkClicked(const std::string& url, bool here)
{
    m_clicked = {url, here};
}

// A link-click navigation to a fragment of the top document shown (WebKit
// does not tell which frame navigates: a frame's navigation, even by a click
// on a link of its own, is told apart by the player's click report).
bool NavigationFilter::IsFragmentClick(WebKitNavigationAction* action, const char* uri) const
{
    const WebKitCalls* wk = LoadedWebKit();
    const char* hash = uri ? std::strchr(uri, '#') : nullptr;
    if (!hash || !action || m_committedUri.empty() ||
        wk->webkit_navigation_action_get_navigation_type(action) !=
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
        return false;
    WebKitURIRequest* request = wk->webkit_navigation_action_get_request(action);
    const char* method = request ? wk->webkit_uri_request_get_http_method(request) : nullptr;
    if (method && std::strcmp(method, "GET") != 0)
        return false;
    const std::string shown = m_committedUri.substr(0, m_committedUri.find('#'));
    return shown.compare(0, std::string::npos, uri, size_t(hash - uri)) == 0;
}

bool NavigationFilter::AwaitsLinkReport(WebKitNavigationAction* action, const char* uri) const
{
    return IsFragmentClick(action, uri) && m_clicked.url != uri;
}

void NavigationFilter::AwaitLinkReport(const std::string& uri)
{
    bool late = false;
    const guint timer = g_timeout_add(
        kLinkReportWaitMs,
        [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    while (!late && m_clicked.url != uri && m_view)
        g_main_context_iteration(nullptr, TRUE);
    if (!late)
        g_source_remove(timer);
}

bool NavigationFilter::IsProgramsDecision(WebKitNavigationAction* action, const char* uri)
{
    const WebKitCalls* wk = LoadedWebKit();
    if (!uri || !action)
        return false;
    const WebKitNavigationType type = wk->webkit_navigation_action_get_navigation_type(action);
    // The step of the link clicked last, and only that, takes its report:
    // another frame's navigation between the click and its step leaves it.
    bool ownStep = false;
    if (type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && m_clicked.url == uri) {
        ownStep = m_clicked.here;
        m_clicked = ClickedLink();
    }
    return !(wk->webkit_navigation_action_is_redirect(action) ||
             type == WEBKIT_NAVIGATION_TYPE_RELOAD || (ownStep && IsFragmentClick(action, uri)));
}

void NavigationFilter::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self)
{
    // Only the top document's loads come here. A committed load is a new
    // top document.
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    NavigationFilter* f = static_cast<NavigationFilter*>(self);
    const char* uri = LoadedWebKit()->webkit_web_view_get_uri(view);
    f->m_committedUri = uri ? uri : "";
    f->m_committed = true;
    f->m_clicked = ClickedLink();
    // A listener may not add or remove listeners.
    for (TopCommitListener* l : f->m_listeners)
        l->TopCommitted();
}

}  // namespace vgtk
