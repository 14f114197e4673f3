// The process entry, above both halves of the class library, which it alone
// knows both of: GTK on the X11 backend, then the class library's start, and
// the browser's last step at exit.
#include "afxwin.h"
#include "browser/gtk_containment.h"
#include "browser/gtk_download.h"
#include "window/gtk_internal.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace {

// Shapes, pointer queries and the window lookup under the pointer are X11
// operations; Wayland has no counterpart for them. A Wayland desktop's
// GDK_BACKEND=wayland would make GTK refuse X11 altogether, so it is
// overridden (the engine's processes inherit it) and XWayland serves us;
// what we open outside ourselves keeps the player's own. Before gtk_init.
void ForceX11Backend()
{
    vgtk::KeepPlayersBackend(g_getenv("GDK_BACKEND"));
    g_setenv("GDK_BACKEND", "x11", TRUE);
    gdk_set_allowed_backends("x11");
}

}  // namespace

int main(int argc, char** argv)
{
    ForceX11Backend();
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("Vornak needs an X11 display (DISPLAY is not set or cannot be opened; "
                   "on a Wayland desktop, XWayland provides one)\n", stderr);
        return 1;
    }
    const int code = AfxWinMain();
    // Transfers still running would leave their partial files behind.
    vgtk::EndDownloads();
    return code;
}
