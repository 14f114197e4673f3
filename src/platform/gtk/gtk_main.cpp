// The process entry: GTK on the X11 backend, then the class library's start.
#include "afxwin.h"
#include "gtk_internal.h"
#include "gtk_webkit.h"

#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv)
{
    vgtk::ForceX11Backend();
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("Vornak needs an X11 display (DISPLAY is not set or cannot be opened; "
                   "on a Wayland desktop, XWayland provides one)\n", stderr);
        return 1;
    }
    // The browser engine's library loads on a thread of its own while the
    // frame is made and shown, when a processor is free for it (GTK's own
    // start, which loads modules of its own, is over by now).
    vgtk::StartLoadingWebKit(true);
    return AfxWinMain();
}
