// The next browser control's view, made ready before the control is.
//
// A new view's first page waits for a web process to start (about 150 ms of
// a bare program's 190 here). While the pointer is over the only browser
// view there is (the launcher's page; a game window adds a second), a click
// is likely to open a new control soon; so is Enter once the keyboard has
// entered that view by a key (a keyboard player Tabs to the play link).
// Then a spare view is made in the shared session as every control's view
// is, away from every window, and runs a script: that starts its web
// process (which no other page shares) without a navigation; untaken a
// moment after that, it is realized in a window that is never shown. The
// next control takes the spare itself, ready or not, so its first page is
// the first entry of its history, with no blank page to go back to, and no
// second view is made for it (the engine keeps a little of every view it
// ever made). The view and its process then live and end with that control.
//
// The spare goes, with its process, when the sign lapses: the pointer away
// from that view (and no key bringing the keyboard into it again) for
// VORNAK_SPARE_LAPSE_MS milliseconds (a minute unless the environment says
// otherwise; 0: never made). A spare whose process dies is dropped; the
// next sign makes another.
#pragma once

#include "browser/gtk_webkit.h"

namespace vgtk {

// The spare view, with the reference the spare held, whether or not its
// process is up yet (a page loaded in it waits for that); null when there
// is none. It is no longer the spare then.
WebKitWebView* TakeSpareWebView();
// Watches a view the session made for the signs that the player is about to
// open another control from it; counts it while it lives. make: makes a
// spare as the session makes a control's view (referenced, not floating).
void WatchForNextControl(GtkWidget* view, WebKitWebView* (*make)());

}  // namespace vgtk
