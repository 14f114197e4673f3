// The process's GDK backend (see gtk_backend.h).
#include "gtk_backend.h"

#include <gdk/gdk.h>

namespace vgtk {
namespace {

bool g_playerHasBackend = false;
std::string g_playerBackend;

}  // namespace

// Shapes, pointer queries and the window lookup under the pointer are X11
// operations; Wayland has no counterpart for them. A Wayland desktop's
// GDK_BACKEND=wayland would make GTK refuse X11 altogether, so it is
// overridden (the engine's processes inherit it) and XWayland serves us;
// what we open outside ourselves keeps the player's own. Before gtk_init.
void ForceX11Backend()
{
    const char* value = g_getenv("GDK_BACKEND");
    g_playerHasBackend = value != nullptr;
    g_playerBackend = value ? value : "";
    g_setenv("GDK_BACKEND", "x11", TRUE);
    gdk_set_allowed_backends("x11");
}

bool PlayersBackend(std::string* value)
{
    *value = g_playerBackend;
    return g_playerHasBackend;
}

}  // namespace vgtk
