// The web browser control over WebKitGTK: the child window of a dialog whose
// template names the browser's class id. The window half makes and ends it
// through its seam for hosted classes (registered: gtk_register.cpp).
#pragma once

#include "window/gtk_internal.h"

namespace vgtk {

// Makes the control for w: w->widget, the clip holder, and its site
// (w->site), connected to the dialog's event sink map. The view, w->content,
// follows at once when the browser engine is loaded already, else when the
// holder is first on the screen (w->content is the holder until then).
// False when the control cannot be made.
bool CreateBrowserControl(Wnd* w);
// Called as the window goes: disconnects the control's events, makes the
// bound wrapper forget the site, and lets the site go.
void DestroyBrowserControl(Wnd* w);

}  // namespace vgtk
