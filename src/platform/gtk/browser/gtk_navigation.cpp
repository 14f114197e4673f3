// The navigation filter (see gtk_navigation.h).
#include "gtk_navigation.h"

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

void NavigationFilter::LinkClicked(const std::string& url)
{
    m_clickedLink = url;
}

void NavigationFilter::ExpectReload(const std::string& uri)
{
    m_reloadUri = uri;
}

bool NavigationFilter::TakeReload(const char* uri)
{
    if (m_reloadUri.empty() || !uri || m_reloadUri != uri)
        return false;
    m_reloadUri.clear();
    return true;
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
    return m_clickedLink.empty() && IsFragmentClick(action, uri);
}

void NavigationFilter::AwaitLinkReport()
{
    bool late = false;
    const guint timer = g_timeout_add(
        kLinkReportWaitMs,
        [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    while (!late && m_clickedLink.empty() && m_view)
        g_main_context_iteration(nullptr, TRUE);
    if (!late)
        g_source_remove(timer);
}

bool NavigationFilter::IsProgramsDecision(WebKitNavigationAction* action, const char* uri)
{
    const WebKitCalls* wk = LoadedWebKit();
    std::string link;
    link.swap(m_clickedLink);   // it names this navigation or none
    if (!uri || !action)
        return false;
    // The page loaded again after its web process died: a reload.
    if (TakeReload(uri))
        return false;
    return !(wk->webkit_navigation_action_is_redirect(action) ||
             wk->webkit_navigation_action_get_navigation_type(action) ==
                 WEBKIT_NAVIGATION_TYPE_RELOAD ||
             (IsFragmentClick(action, uri) && link == uri));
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
    f->m_clickedLink.clear();
    f->m_reloadUri.clear();
    // A listener may not add or remove listeners.
    for (TopCommitListener* l : f->m_listeners)
        l->TopCommitted();
}

}  // namespace vgtk
