// The one web session that every browser control shares: the player's
// cookies and website data kept in folders of the launcher's own, so a login
// on the launcher page is known to the game window and to the next run; and
// the one settings object of every view.
#pragma once

#include "browser/gtk_webkit.h"

namespace vgtk {

// A browser control's view in the shared session, with the session's
// settings and user content of its own with the page scripts: the spare
// when there is one (gtk_spare.h), else a new one. Referenced (not
// floating); null when it cannot be made. The engine must be loaded.
WebKitWebView* NewSessionWebView();

}  // namespace vgtk
