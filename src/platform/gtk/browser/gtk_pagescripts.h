// The scripts a browser control puts into its pages, and the two message
// channels on which pages talk to it, both registered here:
// - the report channel, in a script world of our own: every frame's
//   document tells what it is and when it is complete, and the top document
//   tells of the player's clicks on its links;
// - the retry channel, in the page's own world: our error page's button asks
//   for a retry on it (gtk_recovery.cpp).
// Also the script that turns the top document's scrolling off or on.
#pragma once

#include "browser/gtk_webkit.h"

#include <string>

namespace vgtk {

// The name of the retry channel, as the error page posts to it.
extern const char kRetryChannel[];

// What a frame's document reported of itself.
struct PageReport {
    std::string what;   // "ready", "complete" or "link"
    bool top = false;   // from the top document
    std::string url;    // the document's address; for "link" the link's
    std::string type;   // the document's content type
    std::string body;   // the tag name of its body ("BODY", "FRAMESET"), if any
    bool here = false;  // for "link": it is aimed at the top document itself
};

class PageScriptListener {
public:
    virtual void PageReported(const PageReport& report) = 0;
    // A page posted {what, token} on the retry channel (strings, else empty).
    virtual void RetryChannelMessage(const std::string& what, const std::string& token) = 0;

protected:
    ~PageScriptListener() = default;
};

class PageScripts {
public:
    PageScripts() = default;
    ~PageScripts() { Detach(); }
    PageScripts(const PageScripts&) = delete;
    PageScripts& operator=(const PageScripts&) = delete;

    // New user content for a view: the report script in every frame, and
    // both channels registered. Null when it cannot be made.
    static WebKitUserContentManager* NewContent();

    // Passes the view's messages to the listener until Detach; the view
    // must have been made with NewContent's content and outlive the watch.
    void Attach(WebKitWebView* view, PageScriptListener* listener);
    void Detach();

    // The top document's scrolling off (or back on).
    void SetScroll(bool off);

private:
    static void OnReport(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void OnRetry(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);

    WebKitWebView* m_view = nullptr;   // not referenced: the control holds it
    PageScriptListener* m_listener = nullptr;
};

}  // namespace vgtk
