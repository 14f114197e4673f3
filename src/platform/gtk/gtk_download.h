// Downloads a page starts in a browser that is not silent: the player is
// asked where to save each one, in a native save dialog owned by the window
// that shows the page.
#pragma once

#include "gtk_webkit.h"

#include <string>

namespace vgtk {

// Holds the download until the player has chosen a file (it is then saved
// there) or cancelled (it is then dropped, and nothing is written).
void AskWhereToSave(WebKitDownload* download);

// The server's suggested name fit to be a file name of the player's: no
// folder parts, no leading dot, no control characters; never empty.
std::string SafeFileName(const char* suggested);

}  // namespace vgtk
