// The navigation filter of a browser control: which of WebKit's navigation
// decisions are the program's to make (raise BeforeNavigate2), and the one
// owner of what that depends on: the top document's committed address and
// the link the player last clicked in it. Its `load-changed` handler is the
// view's only one: it tells the others that a new top document is
// committed.
//
// Which navigations are the program's (see gtk_browser.cpp for the event):
// - every navigation that the program or a page starts, in any frame: the
//   program's Navigate and GoHome, links, forms (GET and POST), script, a
//   frame's own loads, and history steps (back and forward);
// - not a server redirect: the Windows control raises nothing for one, and
//   its target loads where the navigation was going;
// - not a reload: the Windows control raises nothing for one either; the
//   document shown stays the one that was let through (our own reloads,
//   which WebKit may give as new loads, are the recovery's to tell:
//   gtk_recovery.h);
// - not a fragment-only step within the top document shown (the player's
//   click on its link to "#part" of it, aimed at that document, which the
//   page let through): no new document, as on Windows. A frame's navigation
//   to such an address, a link aimed at a frame among them, is the
//   program's like any other.
#pragma once

#include "browser/gtk_webkit.h"

#include <string>
#include <vector>

namespace vgtk {

// Told of each new top document, once the view has committed it.
class TopCommitListener {
public:
    virtual void TopCommitted() = 0;

protected:
    ~TopCommitListener() = default;
};

class NavigationFilter {
public:
    NavigationFilter() = default;
    ~NavigationFilter() { Detach(); }
    NavigationFilter(const NavigationFilter&) = delete;
    NavigationFilter& operator=(const NavigationFilter&) = delete;

    // Watches the view, which must outlive the watch (until Detach); the
    // listeners are told of commits in the order they were added.
    void Attach(WebKitWebView* view);
    void AddCommitListener(TopCommitListener* listener);
    void Detach();

    // Whether the navigation decision for uri (the action's request) is the
    // program's to make. A link click's decision consumes its own click
    // report, and no other decision does.
    bool IsProgramsDecision(WebKitNavigationAction* action, const char* uri);

    // The player clicked a link of the top document to url, aimed at that
    // document itself (here) or at a frame (the page scripts' report, which
    // the page sends before the navigation starts, but which may reach us
    // after the navigation's decision: the two come by separate ways).
    void LinkClicked(const std::string& url, bool here);
    // Whether the decision is a link click's step to a fragment of the top
    // document whose click report has not come yet; then AwaitLinkReport
    // runs the main loop until it comes, for a moment at most (a frame's
    // navigation to such an address has none). Anything may happen in that
    // loop: the caller holds what must outlive it, and the view may go.
    bool AwaitsLinkReport(WebKitNavigationAction* action, const char* uri) const;
    void AwaitLinkReport(const std::string& uri);

    // The top document's address when it was committed; whether any was.
    const std::string& CommittedUri() const { return m_committedUri; }
    bool HasCommitted() const { return m_committed; }

private:
    bool IsFragmentClick(WebKitNavigationAction* action, const char* uri) const;
    static const guint kLinkReportWaitMs = 500;
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

    WebKitWebView* m_view = nullptr;   // not referenced: the control holds it
    std::vector<TopCommitListener*> m_listeners;
    bool m_committed = false;          // a page was shown since the view was made
    std::string m_committedUri;        // ... at this address
    // The link the player clicked in the top document, until its own
    // navigation decision (or the next click, or a new top document).
    struct ClickedLink {
        std::string url;
        bool here = false;   // aimed at the top document itself
    } m_clicked;
};

}  // namespace vgtk
