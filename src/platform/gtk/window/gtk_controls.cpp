// Child controls: the controls of a dialog's template and those made by
// CreateControl. A button shows its bitmap alone and sends BN_CLICKED when
// clicked, pressed with Space, or pressed by assistive technology, to which
// it is a push button named by its window text; a class named by its class
// id is made by the code registered for it (the web browser control: a
// holder clipped to the window's region, with the view inside); any other
// class is a window that draws nothing (it still exists for GetDlgItem and
// placement).
#include "window/gtk_internal.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

using namespace vgtk;

namespace {

gboolean OnButtonDraw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    Wnd* w = static_cast<Wnd*>(data);
    Bitmap* b = Gdi<Bitmap>(w->image, GdiType::Bitmap);
    if (!b || !b->surface)
        return FALSE;
    // The bitmap alone, centred, without button chrome.
    const int x = (gtk_widget_get_allocated_width(widget) - b->width) / 2;
    const int y = (gtk_widget_get_allocated_height(widget) - b->height) / 2;
    cairo_set_source_surface(cr, b->surface, x, y);
    cairo_paint(cr);
    // The keyboard's focus as Windows draws it on a button: a dotted
    // rectangle inside the edge that inverts what lies below, shown once
    // the keyboard is in use.
    if (gtk_widget_has_visible_focus(widget)) {
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 1);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        const double dash = 1;
        cairo_set_dash(cr, &dash, 1, 0.5);   // whole pixels: one on, one off
        cairo_rectangle(cr, x + 2.5, y + 2.5, b->width - 5, b->height - 5);
        cairo_stroke(cr);
    }
    return TRUE;
}

// A button that loses the keyboard lets go of a Space held on it, as on
// Windows: Space let go elsewhere later clicks nothing.
gboolean OnButtonFocus(GtkWidget* widget, GdkEventFocus* e, gpointer data)
{
    if (!e->in)
        static_cast<Wnd*>(data)->pressed = false;
    gtk_widget_queue_draw(widget);
    return FALSE;
}

// Space presses a focused button and clicks it when let go, as on Windows.
gboolean OnButtonKey(GtkWidget*, GdkEventKey* e, gpointer data)
{
    Wnd* w = static_cast<Wnd*>(data);
    if (e->keyval != GDK_KEY_space)
        return FALSE;
    if (e->type == GDK_KEY_PRESS) {
        w->pressed = true;
    } else if (w->pressed) {
        w->pressed = false;
        ClickButton(w);
    }
    return TRUE;
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* e, gpointer data)
{
    Wnd* w = static_cast<Wnd*>(data);
    if (e->button == 1 && e->type == GDK_BUTTON_PRESS)
        w->pressed = true;
    return TRUE;
}

gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* e, gpointer data)
{
    Wnd* w = static_cast<Wnd*>(data);
    if (e->button != 1 || !w->pressed)
        return TRUE;
    w->pressed = false;
    const bool inside = e->x >= 0 && e->y >= 0 && e->x < gtk_widget_get_allocated_width(widget) &&
                        e->y < gtk_widget_get_allocated_height(widget);
    if (inside)
        ClickButton(w);
    return TRUE;
}

// Shows the control's visible part at its place in the parent (once it is
// in its parent's container).
void ApplyChildGeometry(Wnd* c)
{
    if (!c->widget || !c->parent || !c->parent->container ||
        gtk_widget_get_parent(c->widget) != c->parent->container)
        return;
    const RECT v = VisibleRect(c);
    gtk_fixed_move(GTK_FIXED(c->parent->container), c->widget, int(v.left), int(v.top));
    gtk_widget_set_size_request(c->widget, std::max(Width(v), 1), std::max(Height(v), 1));
    // A control inside a clip holder keeps its full size, offset by the
    // part cut away.
    if (c->content && c->content != c->widget && GTK_IS_LAYOUT(c->widget)) {
        gtk_layout_move(GTK_LAYOUT(c->widget), c->content, int(c->rect.left - v.left),
                        int(c->rect.top - v.top));
        gtk_widget_set_size_request(c->content, std::max(Width(c->rect), 1),
                                    std::max(Height(c->rect), 1));
        gtk_layout_set_size(GTK_LAYOUT(c->widget), guint(std::max(Width(c->rect), 1)),
                            guint(std::max(Height(c->rect), 1)));
    }
    gtk_widget_set_visible(c->widget, c->visible && Width(v) > 0 && Height(v) > 0);
    // A control whose content comes after its window (the browser's view)
    // takes the keyboard its dialog gave it once the content is there.
    Wnd* top = TopLevelOf(c);
    if (top && top->focusPending == c->handle && c->content &&
        gtk_widget_get_can_focus(c->content)) {
        top->focusPending = nullptr;
        gtk_widget_grab_focus(c->content);
    }
}

// A control of a layer is part of its top-level's shape.
void ShapeChanged(Wnd* c)
{
    if (c->parent && c->parent->kind == Kind::Layer && c->visible)
        UpdateShape(TopLevelOf(c));
}

}  // namespace

namespace {

// The registered hosted classes, by the name a template gives a class id.
// Each control made of one keeps a pointer to its class for as long as it
// lives: a deque grows at its end without moving what it holds.
std::deque<std::pair<vres::ResId, HostedClass>>& HostedClasses()
{
    static std::deque<std::pair<vres::ResId, HostedClass>> classes;
    return classes;
}

// A class id as a template names it: "{8856F961-340A-11D0-A96B-00C04FD705A2}".
vres::ResId ClassIdName(const CLSID& id)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(id.Data1), unsigned(id.Data2), unsigned(id.Data3), id.Data4[0],
                  id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return vres::ResId::Name(std::u16string(text, text + std::char_traits<char>::length(text)));
}

const HostedClass* FindHostedClass(const vres::ResId& cls)
{
    if (cls.isId)
        return nullptr;
    for (const auto& c : HostedClasses())
        if (c.first.Matches(cls))
            return &c.second;
    return nullptr;
}

}  // namespace

void vgtk::RegisterHostedClass(const CLSID& clsid, const HostedClass& cls)
{
    const vres::ResId name = ClassIdName(clsid);
    for (auto& c : HostedClasses())
        if (c.first.Matches(name)) {
            c.second = cls;
            return;
        }
    HostedClasses().emplace_back(name, cls);
}

Wnd* vgtk::NewChild(Wnd* parent, const vres::ResId& windowClass, DWORD style, DWORD exStyle,
                    int id, const RECT& rect)
{
    if (!parent || !parent->container || parent->destroying)
        return nullptr;
    const HostedClass* hosted = FindHostedClass(windowClass);
    const bool button = windowClass.isId ? windowClass.id == vres::kClassButton
                                         : windowClass.Matches(vres::ResId::Name(u"BUTTON"));
    const ControlClass cls = hosted   ? ControlClass::Browser
                             : button ? ControlClass::Button
                                      : ControlClass::Other;
    Wnd* w = NewWnd(Kind::Child);
    if (!w)
        return nullptr;
    w->control = cls;
    w->hosted = hosted;
    w->parent = parent;
    w->style = style & ~DWORD(WS_VISIBLE);
    w->exStyle = exStyle;
    w->id = id;
    w->visible = style & WS_VISIBLE;
    w->rect = rect;

    if (hosted) {
        if (!hosted->create(w)) {
            DiscardWnd(w);
            return nullptr;
        }
    } else {
        GtkWidget* area = cls == ControlClass::Button
                              ? GTK_WIDGET(g_object_new(vornak_button_get_type(), nullptr))
                              : gtk_drawing_area_new();
        if (!area) {
            DiscardWnd(w);
            return nullptr;
        }
        w->widget = area;
        w->content = area;
        if (cls == ControlClass::Button) {
            gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                            GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                            GDK_FOCUS_CHANGE_MASK);
            g_signal_connect(area, "draw", G_CALLBACK(OnButtonDraw), w);
            g_signal_connect(area, "button-press-event", G_CALLBACK(OnButtonPress), w);
            g_signal_connect(area, "button-release-event", G_CALLBACK(OnButtonRelease), w);
            g_signal_connect(area, "key-press-event", G_CALLBACK(OnButtonKey), w);
            g_signal_connect(area, "key-release-event", G_CALLBACK(OnButtonKey), w);
            g_signal_connect(area, "focus-in-event", G_CALLBACK(OnButtonFocus), w);
            g_signal_connect(area, "focus-out-event", G_CALLBACK(OnButtonFocus), w);
        }
    }
    TagWidget(w->widget, w);
    if (w->content && w->content != w->widget)
        TagWidget(w->content, w);
    gtk_fixed_put(GTK_FIXED(parent->container), w->widget, int(rect.left), int(rect.top));
    parent->children.push_back(w);
    ApplyChildGeometry(w);
    return w;
}

RECT vgtk::VisibleRect(const Wnd* c)
{
    if (!c->hasClip)
        return c->rect;
    RECT v = {std::max(c->rect.left, c->rect.left + c->clip.left),
              std::max(c->rect.top, c->rect.top + c->clip.top),
              std::min(c->rect.right, c->rect.left + c->clip.right),
              std::min(c->rect.bottom, c->rect.top + c->clip.bottom)};
    v.right = std::max(v.right, v.left);
    v.bottom = std::max(v.bottom, v.top);
    return v;
}

void vgtk::PlaceChild(Wnd* w, int x, int y, int cx, int cy, bool move, bool size)
{
    const RECT n = MovedRect(w->rect, x, y, cx, cy, move, size);
    const bool moved = n.left != w->rect.left || n.top != w->rect.top;
    const bool sized = Width(n) != Width(w->rect) || Height(n) != Height(w->rect);
    w->rect = n;
    ApplyChildGeometry(w);
    ShapeChanged(w);
    SendMoveSize(w, moved, sized);
}

void vgtk::ShowChild(Wnd* w, bool show)
{
    const bool was = w->visible;
    w->visible = show;
    ApplyChildGeometry(w);
    if (was != show && w->parent && w->parent->kind == Kind::Layer)
        UpdateShape(TopLevelOf(w));
}

void vgtk::RaiseChild(Wnd* w)
{
    // The order matters to the lookup under a point and to Tab.
    if (!w->parent)
        return;
    auto& list = w->parent->children;
    auto it = std::find(list.begin(), list.end(), w);
    if (it != list.end()) {
        list.erase(it);
        list.insert(list.begin(), w);
    }
}

void vgtk::ClickButton(Wnd* w)
{
    if (w->parent && !w->destroying)
        Send(w->parent, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED),
             reinterpret_cast<LPARAM>(w->handle));
}

void vgtk::FocusControl(Wnd* c)
{
    GtkWidget* target = c->content ? c->content : c->widget;
    Wnd* top = TopLevelOf(c);
    if (target && gtk_widget_get_can_focus(target)) {
        gtk_widget_grab_focus(target);
        if (top)
            top->focusPending = nullptr;
    } else if (top) {
        top->focusPending = c->handle;   // when its content comes
    }
}

LRESULT vgtk::ControlDefProc(Wnd* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case BM_SETIMAGE:
        if (w->control == ControlClass::Button && wParam == IMAGE_BITMAP) {
            HBITMAP previous = w->image;
            w->image = reinterpret_cast<HBITMAP>(lParam);
            if (w->widget)
                gtk_widget_queue_draw(w->widget);
            return reinterpret_cast<LRESULT>(previous);
        }
        return 0;
    case BM_GETIMAGE:
        if (w->control == ControlClass::Button && wParam == IMAGE_BITMAP)
            return reinterpret_cast<LRESULT>(w->image);
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Win32 calls and the class library

int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL)
{
    Wnd* w = FromHandle(hWnd);
    if (!w)
        return 0;
    vgtk::Region* r = Gdi<vgtk::Region>(hRgn, GdiType::Region);
    if (hRgn && !r)
        return 0;
    w->hasClip = r != nullptr;
    if (r)
        w->clip = r->rc;
    // The window owns the region from now on; we keep only its rectangle.
    if (hRgn)
        DeleteObject(hRgn);
    if (w->kind == Kind::Child) {
        ApplyChildGeometry(w);
        ShapeChanged(w);
    }
    return 1;
}

// A hosted class only (the web browser control is the one this library
// hosts), made as a template's item of that class is, and bound to this
// wrapper.
BOOL CWnd::CreateControl(REFCLSID clsid, LPCWSTR, DWORD dwStyle, const RECT& rect,
                         CWnd* pParentWnd, UINT nID, CFile*, BOOL, BSTR)
{
    Wnd* parent = pParentWnd ? FromHandle(pParentWnd->m_hWnd) : nullptr;
    const vres::ResId cls = ClassIdName(clsid);
    if (m_hWnd || !parent || !FindHostedClass(cls))
        return FALSE;
    Wnd* c = NewChild(parent, cls, dwStyle, 0, int(nID & 0xFFFF), rect);
    if (!c)
        return FALSE;
    const HWND h = c->handle;
    if (!Attach(h)) {
        ::DestroyWindow(h);
        return FALSE;
    }
    m_pCtrlSite = c->site;
    return TRUE;
}
