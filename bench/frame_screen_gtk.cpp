#include "frame_screen.h"

#include <gtk/gtk.h>

namespace {
gboolean Tick(gpointer) { return G_SOURCE_CONTINUE; }
}  // namespace

void ScreenPump(int ms)
{
    const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
    // Wakes the blocking iteration at least every 5 ms, so that it ends on time.
    guint tick = g_timeout_add(5, Tick, nullptr);
    while (g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
}
