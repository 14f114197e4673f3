// The web browser control over WebKitGTK.
#include "gtk_browser.h"

#include <webkit2/webkit2.h>

bool vgtk::CreateBrowserControl(Wnd* w)
{
    // A WebKitWebView at its full size inside a GtkLayout of the visible
    // size, which clips it. Accelerated compositing leaves the top rows
    // unpainted inside a clip, so it is never used.
    GtkWidget* view = webkit_web_view_new();
    GtkWidget* holder = gtk_layout_new(nullptr, nullptr);
    if (!view || !holder)
        return false;
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    if (settings)
        webkit_settings_set_hardware_acceleration_policy(
            settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_layout_put(GTK_LAYOUT(holder), view, 0, 0);
    gtk_widget_show(view);
    w->widget = holder;
    w->content = view;
    return true;
}
