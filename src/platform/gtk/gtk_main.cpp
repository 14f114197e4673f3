// The process entry: GTK on the X11 backend, then the class library's start.
#include "afxwin.h"

#include <gtk/gtk.h>

int main(int argc, char** argv)
{
    // Shapes, pointer queries and the window lookup under the pointer are
    // X11 operations; Wayland has no counterpart for them.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv))
        return 1;
    return AfxWinMain();
}
