// The process entry, above both halves of the class library, which it alone
// knows both of: GTK on the X11 backend, then the class library's start, and
// the browser's last step at exit.
#include "afxwin.h"
#include "gtk_backend.h"
#include "browser/gtk_download.h"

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
    const int code = AfxWinMain();
    // Transfers still running would leave their partial files behind.
    vgtk::EndDownloads();
    return code;
}
