#include "frame_screen.h"

#include <gtk/gtk.h>

void ScreenShow()
{
    for (int i = 0; i < 200; ++i) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        g_usleep(1000);
    }
    ScreenFlush();
}

// GTK paints from its main loop after an update has only queued a redraw.
// Painting now and a round trip to the X server make the time cover the
// pixels reaching the screen, as UpdateLayeredWindow's does under Wine,
// which writes the window's pixels to the X server inside the call.
void ScreenFlush()
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_all_updates();
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_sync(gdk_display_get_default());
}
