// The web browser control over WebKitGTK: the child window of a dialog whose
// template names the browser's class id.
#pragma once

#include "gtk_internal.h"

namespace vgtk {

// Makes the control's widgets for w (w->widget, the clip holder, and
// w->content, the view). False when they cannot be made.
bool CreateBrowserControl(Wnd* w);
// Called as the window goes: disconnects the control's events, makes the
// bound wrapper forget the site, and lets the site go.
void DestroyBrowserControl(Wnd* w);

}  // namespace vgtk
