// The process's GDK backend, a matter of its start: X11 for the launcher and
// the engine's processes, and the player's own remembered for the programs
// the launcher starts outside itself.
#pragma once

#include <string>

namespace vgtk {

// Before gtk_init: X11, also for every process started from here.
void ForceX11Backend();
// The player's own GDK_BACKEND as it was before: false when there was none.
bool PlayersBackend(std::string* value);

}  // namespace vgtk
