// The next browser control's web process, made ready before the control is.
//
// A new view's first page waits for a web process to start (about 150 ms of
// a bare program's 190 here). While the pointer is over the only browser
// view there is (the launcher's page; a game window adds a second), a click
// is likely to open a new control soon. Then a spare view is made in the
// shared session, away from every window, and loads about:blank, which
// starts its web process. The next view the session makes is made related
// to the spare: it starts in that process (which no other page shares), with
// its own history, content and settings-to-be, and the spare itself goes
// at once. The process then lives and ends with its new view as any view's
// does.
//
// The spare goes, with its process, when the sign lapses: the pointer away
// from that view for VORNAK_SPARE_LAPSE_MS milliseconds (a minute unless
// the environment says otherwise; 0: never made). A spare whose process
// dies is dropped; the next sign makes another.
#pragma once

#include "gtk_webkit.h"

namespace vgtk {

// A new view in the spare's web process, with that user content; null when
// no spare is ready (or the view cannot be made). The spare is gone then.
GtkWidget* TakeSpareWebView(WebKitUserContentManager* content);
// Watches a view the session made for the signs that the player is about to
// open another control from it; counts it while it lives.
void WatchForNextControl(GtkWidget* view, WebKitWebContext* context);

}  // namespace vgtk
