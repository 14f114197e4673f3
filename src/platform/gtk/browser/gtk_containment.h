// What a browser control keeps its pages from doing outside it: new windows
// (opened in the player's own web browser, never in the launcher, which is
// started here), and,
// while the control is silent, responses it would download, script dialogs,
// requests for credentials and printing; downloads are handed to
// gtk_download.cpp (asked where to save) or, silent, stopped.
#pragma once

#include "browser/gtk_webkit.h"

namespace vgtk {

class Containment {
public:
    Containment() = default;
    ~Containment() { Detach(); }
    Containment(const Containment&) = delete;
    Containment& operator=(const Containment&) = delete;

    // Watches the view, which must outlive the watch (until Detach).
    void Attach(WebKitWebView* view);
    void Detach();

    // The control's Silent property.
    void SetSilent(bool on) { m_bSilent = on; }
    bool Silent() const { return m_bSilent; }

    // The view's decisions that are ours (the control hands them over), as
    // a decide-policy handler answers: TRUE when decided here.
    gboolean DecideNewWindow(WebKitPolicyDecision* decision);
    gboolean DecideResponse(WebKitPolicyDecision* decision);

private:
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer);
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
    static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                   gpointer self);
    static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self);
    static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);

    WebKitWebView* m_view = nullptr;   // not referenced: the control holds it
    bool m_bSilent = false;
};

}  // namespace vgtk
