// The button control's widget type, and what assistive technology sees of
// it.
#include "window/gtk_internal.h"

#include <gtk/gtk-a11y.h>

using namespace vgtk;

// A button's widget: a drawing area that takes the keyboard focus and that
// assistive technology sees as a push button with one action, "click",
// which clicks it as the mouse does. The accessible's name is the window
// text (SetWindowTextW); showing, enabled and focused come from the widget.
typedef struct { GtkDrawingArea parent; } VornakButton;
typedef struct { GtkDrawingAreaClass parent; } VornakButtonClass;
G_DEFINE_TYPE(VornakButton, vornak_button, GTK_TYPE_DRAWING_AREA)

typedef struct { GtkWidgetAccessible parent; } VornakButtonAccessible;
typedef struct { GtkWidgetAccessibleClass parent; } VornakButtonAccessibleClass;
static void vornak_button_accessible_action_init(AtkActionIface* iface);
G_DEFINE_TYPE_WITH_CODE(VornakButtonAccessible, vornak_button_accessible,
                        GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, vornak_button_accessible_action_init))

static void vornak_button_class_init(VornakButtonClass* klass)
{
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass),
                                         vornak_button_accessible_get_type());
}

static void vornak_button_init(VornakButton* button)
{
    gtk_widget_set_can_focus(GTK_WIDGET(button), TRUE);
}

static void vornak_button_accessible_initialize(AtkObject* obj, gpointer data)
{
    ATK_OBJECT_CLASS(vornak_button_accessible_parent_class)->initialize(obj, data);
    obj->role = ATK_ROLE_PUSH_BUTTON;
}

static void vornak_button_accessible_class_init(VornakButtonAccessibleClass* klass)
{
    ATK_OBJECT_CLASS(klass)->initialize = vornak_button_accessible_initialize;
}

static void vornak_button_accessible_init(VornakButtonAccessible*) {}

// Later, from the main loop: the command may end a modal run or destroy
// the button, which the caller (the accessibility bus) must not see.
static gboolean ClickLater(gpointer data)
{
    if (Wnd* w = FromHandle(static_cast<HWND>(data)))
        ClickButton(w);
    return G_SOURCE_REMOVE;
}

// On screen for the player: drawn (it and every parent shown and mapped)
// in a top-level that the X server shows, not hidden nor minimized (GTK
// keeps a minimized window's widgets mapped).
static bool IsShown(GtkWidget* widget, Wnd* w)
{
    Wnd* top = TopLevelOf(w);
    return gtk_widget_is_drawable(widget) && top && !top->iconic && IsOnScreen(top);
}

static gboolean vornak_button_accessible_do_action(AtkAction* action, gint i)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    Wnd* w = widget ? WindowOfWidget(widget) : nullptr;
    // As a click: only on a button that is shown and enabled.
    if (i != 0 || !w || !gtk_widget_is_sensitive(widget) || !IsShown(widget, w))
        return FALSE;
    g_idle_add(ClickLater, w->handle);
    return TRUE;
}

static gint vornak_button_accessible_get_n_actions(AtkAction*) { return 1; }

static const gchar* vornak_button_accessible_get_name(AtkAction*, gint i)
{
    return i == 0 ? "click" : nullptr;
}

static void vornak_button_accessible_action_init(AtkActionIface* iface)
{
    iface->do_action = vornak_button_accessible_do_action;
    iface->get_n_actions = vornak_button_accessible_get_n_actions;
    iface->get_name = vornak_button_accessible_get_name;
}
