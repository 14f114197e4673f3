// Shared inside the window half of the GTK class library: the window object
// behind each HWND, the calls between the files that make each kind of
// window, and the drawing objects behind GDI handles. The browser half
// (../browser/) stands on this one; nothing here knows it.
//
//   gtk_windows.cpp    the window object: handles, lookup, destruction
//   gtk_messages.cpp   messages, default processing, posted messages, timers
//   gtk_placement.cpp  geometry and showing, handed to each kind
//   gtk_styles.cpp     relations, window text (the accessible name), styles,
//                      enabling
//   gtk_pointer.cpp    the pointer and the window under it
//   gtk_toplevel.cpp   top-level windows: a GtkWindow each, decorated ones
//                      (the game window) inside the window manager's frame
//   gtk_dialog.cpp     dialogs from the templates, the modal run, dialog keys
//   gtk_layered.cpp    the layered frame's picture and shape, and the
//                      colour-keyed panel living as a layer inside it
//   gtk_controls.cpp   child controls: buttons, the generic child, and the
//                      seam through which a hosted class (the web browser
//                      control, which registers itself) is made and ended
//   gtk_button.cpp     the button's widget type and its accessible
//   gtk_gdi.cpp        device contexts, bitmaps, brushes, regions, the icon,
//                      GDI+ pictures
//   gtk_system.cpp     resources, memory blocks and streams, message boxes,
//                      application services, the environment
#pragma once

#include "afxwin.h"
#include "resfile.h"

#include <gtk/gtk.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace vgtk {

enum class Kind {
    TopLevel,   // a GtkWindow of its own
    Layer,      // a colour-keyed popup living as a layer inside its owner's GtkWindow
    Child,      // a control inside a dialog
};

// Browser: a hosted class (made through the seam below: the web browser
// control), which takes its own keys.
enum class ControlClass { None, Button, Browser, Other };

// A Tab key press given to a page's view, as the view gives it back.
struct GivenTab {
    HWND page;
    guint32 time;
    guint keyval;
    guint state;
    guint16 keycode;
};

struct Wnd {
    // Given once and never again: a handle kept across a nested loop cannot
    // name a later window.
    HWND handle = nullptr;
    // The window itself while it lives, and each Hold: the object outlives
    // its window until the last holder lets go.
    int refs = 1;

    Kind kind = Kind::TopLevel;
    ControlClass control = ControlClass::None;

    // TopLevel: gtkWindow is the GtkWindow and container its GtkFixed.
    // Layer: container is a GtkFixed inside the owner's GtkFixed.
    // Child: widget is what sits in the parent's container (for a browser, a
    // GtkLayout of the visible size) and content the control itself.
    GtkWidget* gtkWindow = nullptr;
    GtkWidget* container = nullptr;
    GtkWidget* widget = nullptr;
    GtkWidget* content = nullptr;

    Wnd* parent = nullptr;   // Child: its dialog
    Wnd* owner = nullptr;    // TopLevel, Layer: the owner window
    // In Z order, topmost first, as Windows keeps them: a dialog's controls
    // start in template order, which is also the order Tab follows.
    std::vector<Wnd*> children;
    std::vector<Wnd*> owned;

    DWORD style = 0;            // without WS_VISIBLE, which `visible` holds
    DWORD exStyle = 0;
    int id = 0;
    bool visible = false;
    bool destroying = false;
    bool isDialog = false;

    // TopLevel and Layer: the client area in screen coordinates. Child: in
    // its parent's client coordinates. What the system last gave or the
    // window manager reported.
    RECT rect = {0, 0, 0, 0};

    // TopLevel: the window manager's frame around the client area, as
    // widths (left, top, right, bottom); 0 until the window has been shown.
    RECT frame = {0, 0, 0, 0};
    bool mapped = false;        // shown by us (the X window may follow later)
    bool iconic = false;
    // The check that the window manager did minimize it (gtk_toplevel.cpp):
    // one at a time, dropped by any later show command or state change.
    guint minimizeCheck = 0;
    bool maximized = false;     // as the window manager reports it
    bool maximizing = false;    // asked for, not yet reported
    int functions = -1;         // the window manager functions last given
    // The program's own move or resize of the shown window, until the
    // window manager has answered.
    bool pending = false;
    bool pendingSize = false;
    RECT pendingRect = {0, 0, 0, 0};
    RECT pendingFrame = {0, 0, 0, 0};
    gint64 pendingSince = 0;
    // When the window manager last reported a maximize or restore: it does
    // so before it resizes the window.
    gint64 stateChangedSince = 0;
    // The last WM_SIZE sent: type and size (each change is sent once).
    bool sizeSent = false;
    UINT sentSizeType = 0;
    int sentCx = 0, sentCy = 0;

    // Child: the visible part from SetWindowRgn, in its own coordinates.
    bool hasClip = false;
    RECT clip = {0, 0, 0, 0};

    // Layered top-level: the picture from UpdateLayeredWindow (premultiplied
    // ARGB32) and whether one has arrived; such a window is not mapped
    // before its first update.
    cairo_surface_t* picture = nullptr;
    bool hasPicture = false;
    // Its pixels with alpha above 0, and that together with the visible
    // parts of its layers: the window's bounding and input shape.
    cairo_region_t* pictureRegion = nullptr;
    cairo_region_t* shape = nullptr;

    // Layer: the colour key.
    bool hasColorKey = false;
    COLORREF colorKey = 0;

    // Hosted: its class, and the control's site (its automation face and
    // events), which the class makes and lets go when the window goes.
    const struct HostedClass* hosted = nullptr;
    CControlSite* site = nullptr;

    // Button.
    HBITMAP image = nullptr;
    bool pressed = false;

    // TopLevel: which window of its own holds the keyboard when no widget has
    // the GTK focus (the frame, or the panel shown over it), and the control
    // that takes the keyboard once its content exists.
    HWND keyTarget = nullptr;
    HWND focusPending = nullptr;
    // TopLevel: the Tabs given to a page's view whose return may still come,
    // oldest first (see NoteTabGiven).
    std::deque<GivenTab> tabsGiven;

    std::map<UINT_PTR, guint> timers;
};

// Keeps a window object (not its window) alive for a scope, so that code
// that calls the application can still look at it afterwards; `destroying`
// or IsWindow then says whether the window is still there.
class Hold {
public:
    explicit Hold(Wnd* w) : m_w(w)
    {
        if (w)
            ++w->refs;
    }
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Wnd* m_w;
};

// ---------------------------------------------------------------------------
// What every kind of window shares: gtk_windows.cpp (objects and handles),
// gtk_messages.cpp (Send, DefProc, SendMoveSize)

// A new window object of that kind with a handle of its own.
Wnd* NewWnd(Kind kind);
// Drops a window whose creation failed before the system saw it.
void DiscardWnd(Wnd* w);
void Release(Wnd* w);
Wnd* FromHandle(HWND hWnd);   // null when not a live window
inline HWND ToHandle(const Wnd* w) { return w ? w->handle : nullptr; }
// The live top-level windows (a copy).
std::vector<Wnd*> TopLevels();
// Whether the X server shows a top-level's window now.
bool IsOnScreen(Wnd* w);

// The GtkWidget that holds a window's whole display.
GtkWidget* OuterWidget(Wnd* w);
// Marks a widget as showing w, for WindowOfWidget.
void TagWidget(GtkWidget* widget, Wnd* w);
// The live window that a widget (or one of its ancestors) shows, or null.
Wnd* WindowOfWidget(GtkWidget* widget);

// The top-level whose GtkWindow shows the window (itself, its owner's for a
// layer, its dialog's for a control); may be null.
Wnd* TopLevelOf(Wnd* w);
// Screen position of a window's client origin.
POINT ClientOrigin(Wnd* w);
bool IsLayered(const Wnd* w);

// Asks the window's object (or the default processing) for the message.
LRESULT Send(Wnd* w, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefProc(Wnd* w, UINT message, WPARAM wParam, LPARAM lParam);
// WM_MOVE and WM_SIZE (SIZE_RESTORED) for a layer or a control.
void SendMoveSize(Wnd* w, bool moved, bool sized);

int Width(const RECT& r);
int Height(const RECT& r);
// r moved to (x, y) and/or sized to cx x cy.
RECT MovedRect(RECT r, int x, int y, int cx, int cy, bool move, bool size);

// ---------------------------------------------------------------------------
// gtk_toplevel.cpp: top-level windows

Wnd* NewTopLevel(Wnd* owner, const std::string& title);
// Decorations, sizing, taskbar and window manager functions from the styles.
void ApplyTopLevelStyle(Wnd* w);
// The outer (frame) rectangle in screen coordinates.
RECT OuterRect(Wnd* w);
// Moves and/or sizes the outer rectangle and tells the window of a change.
void PlaceTopLevel(Wnd* w, int x, int y, int cx, int cy, bool move, bool size);
void ShowTopLevel(Wnd* w, int nCmdShow);
void RaiseTopLevel(Wnd* w);
// Maps a top-level that should be visible and has something to show.
void MapIfReady(Wnd* w);
// WM_SIZE with the client size and the state, if either changed.
void ReportSize(Wnd* w);
void BeginSystemMove(Wnd* w);

// ---------------------------------------------------------------------------
// gtk_layered.cpp: the layered frame and its panel layer

Wnd* NewLayer(Wnd* owner);
// Paints a layered top-level's picture; false for other windows.
bool PaintPicture(Wnd* w, cairo_t* cr);
void PlaceLayer(Wnd* w, int x, int y, int cx, int cy, bool move, bool size);
void ShowLayer(Wnd* w, bool show, bool activate);
// Puts a layer where its screen rectangle lies over its top-level.
void ApplyLayerGeometry(Wnd* layer);
// Recomputes the bounding and input shape of a layered top-level.
void UpdateShape(Wnd* top);
// The visible layer that paints its background at (x, y) of the top-level's
// client area, or null.
Wnd* LayerAt(Wnd* top, int x, int y);
// The window of ours at (x, y) of a top-level's client area, or null.
Wnd* HitTest(Wnd* top, int x, int y);

// ---------------------------------------------------------------------------
// gtk_controls.cpp: child controls

// The seam through which a control class that is named by its class id (the
// web browser control) is made and ended by the code that implements it,
// which registers the class as the process starts.
struct HostedClass {
    // Makes the control of w: w->widget, w->content and w->site; false when
    // it cannot be made.
    bool (*create)(Wnd* w);
    // As its window goes, before any wrapper is detached: lets go of the
    // site and its events.
    void (*destroy)(Wnd* w);
};
void RegisterHostedClass(const CLSID& clsid, const HostedClass& cls);

// A control of parent at rect (client pixels) of that window class; null
// when it cannot be made.
Wnd* NewChild(Wnd* parent, const vres::ResId& windowClass, DWORD style, DWORD exStyle, int id,
              const RECT& rect);
void PlaceChild(Wnd* w, int x, int y, int cx, int cy, bool move, bool size);
void ShowChild(Wnd* w, bool show);
void RaiseChild(Wnd* w);
// Sends the button's BN_CLICKED to its dialog, as a click on it does.
void ClickButton(Wnd* w);
// Visible part of a control in its parent's client coordinates.
RECT VisibleRect(const Wnd* c);
// Gives the keyboard focus to the control's widget.
void FocusControl(Wnd* c);
LRESULT ControlDefProc(Wnd* w, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// gtk_dialog.cpp: dialogs

// Makes dlg's window from a template, owned by owner: WM_CREATE, the
// controls, WM_INITDIALOG, shown if the template says visible. Null when
// the window could not be made (or was destroyed meanwhile).
Wnd* CreateDialogFromTemplate(CDialog* dlg, const vres::DialogTemplate& t, Wnd* owner);
// A top-level's "focus" signal: the keyboard leaving a dialog's page goes on
// in the dialog's order of controls.
gboolean OnTabOutOfControl(GtkWidget* window, GtkDirectionType direction, gpointer);
// Tab given to page, a browser in top, whose view may give it back.
void NoteTabGiven(Wnd* top, Wnd* page, const GdkEventKey* e);
// A Tab at top that a page's view gave back: goes back to that view alone
// (true), before anything looks at where the keyboard is now.
bool TakeBackGivenTab(Wnd* top, GdkEventKey* e);
// From now on, tells the key presses that come from the X server apart from
// those sent round again within the program (once GTK is up).
void WatchServerEvents();

// ---------------------------------------------------------------------------
// GDI objects (gtk_gdi.cpp)

enum class GdiType { Bitmap, Brush, Region, DC };

struct GdiObject {
    GdiType type;
    explicit GdiObject(GdiType t) : type(t) {}
    virtual ~GdiObject() = default;
};

struct Bitmap : GdiObject {
    Bitmap() : GdiObject(GdiType::Bitmap) {}
    ~Bitmap() override;
    int width = 0;
    int height = 0;
    int bitsPixel = 32;
    bool topDown = true;
    bool isSection = false;   // bits belong to a DIB section the caller writes
    uint8_t* bits = nullptr;  // 4 bytes a pixel, B G R A, rows as topDown says
    int selectedCount = 0;
    // For display: an opaque cairo surface of a loaded bitmap.
    cairo_surface_t* surface = nullptr;
};

struct Brush : GdiObject {
    Brush() : GdiObject(GdiType::Brush) {}
    COLORREF color = 0;
};

struct Region : GdiObject {
    Region() : GdiObject(GdiType::Region) {}
    RECT rc = {0, 0, 0, 0};
};

struct DC : GdiObject {
    DC() : GdiObject(GdiType::DC) {}
    HWND hwnd = nullptr;
    bool memory = false;
    Bitmap* selected = nullptr;   // null: the stock 1x1 bitmap
};

// The live object behind a handle, or null when the handle is not ours or
// is of another type.
GdiObject* LookupGdi(const void* handle);
template <class T> T* Gdi(const void* handle, GdiType type)
{
    GdiObject* o = LookupGdi(handle);
    return o && o->type == type ? static_cast<T*>(o) : nullptr;
}

// The embedded resource bytes.
const void* FindResourceBytes(LPCWSTR type, LPCWSTR name, DWORD* size);

// The largest image of an icon group resource, with straight alpha; null
// when there is none. The caller unrefs it.
GdkPixbuf* LoadIconPixbuf(LPCWSTR name);

}  // namespace vgtk

// gtk_button.cpp: the button control's widget type (a GObject type, named as
// GLib names them).
GType vornak_button_get_type();
