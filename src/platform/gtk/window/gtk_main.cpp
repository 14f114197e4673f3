// The process entry: GTK on the X11 backend, then the class library's start.
#include "afxwin.h"
#include "gtk_internal.h"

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
    return AfxWinMain();
}
