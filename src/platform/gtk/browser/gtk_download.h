// Downloads a page starts in a browser that is not silent: the player is
// asked where to save each one, in a native save dialog owned by the window
// that shows the page, one question at a time per view.
#pragma once

#include "browser/gtk_webkit.h"

#include <string>

namespace vgtk {

// Holds the download until the player has chosen a file (it is then saved
// there) or cancelled (it is then dropped, and nothing is written). While
// the view asks about one download, any other it starts is cancelled at
// once and writes nothing. An accepted download is written under a partial
// name beside the chosen file and takes the chosen name only once it is
// complete: a transfer that fails or breaks off leaves the folder as it was,
// the player's own file of that name included. A complete file that cannot
// take the chosen name keeps the partial one, and the player is told.
void AskWhereToSave(WebKitDownload* download);

// At exit: every transfer still running is cancelled, and leaves nothing
// of ours behind (neither its partial file nor the engine's beside it).
void EndDownloads();

// The server's suggested name fit to be a file name of the player's: no
// folder parts, no leading dot, no control characters; never empty.
std::string SafeFileName(const char* suggested);

// Where a download to `path` is written until it is complete: `path` with
// ".part" (or ".N.part"), a name that neither exists nor has WebKit's own
// ".wkdownload" working file beside it. Empty if none is free.
std::string PartialPath(const std::string& path);

}  // namespace vgtk
