// Shared inside the GTK implementation: the window object behind an HWND and
// the drawing objects behind GDI handles.
#pragma once

#include "afxwin.h"

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

namespace vgtk {

enum class Kind {
    TopLevel,   // a GtkWindow of its own
    Layer,      // a colour-keyed popup living as a layer inside its owner's GtkWindow
    Child,      // a control inside a dialog
};

enum class ControlClass { None, Button, Browser, Other };

struct Wnd {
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
    std::vector<Wnd*> children;
    std::vector<Wnd*> owned;

    DWORD style = 0;            // without WS_VISIBLE, which `visible` holds
    DWORD exStyle = 0;
    int id = 0;
    bool visible = false;
    bool iconic = false;
    bool maximized = false;
    bool destroying = false;
    bool isDialog = false;

    // TopLevel and Layer: screen coordinates. Child: client coordinates of
    // its parent. Always what the system last gave or the WM reported.
    RECT rect = {0, 0, 0, 0};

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
    bool mapped = false;

    // Layer: the colour key.
    bool hasColorKey = false;
    COLORREF colorKey = 0;

    // Button.
    HBITMAP image = nullptr;
    bool pressed = false;

    // TopLevel: which window of its own holds the keyboard when no widget has
    // the GTK focus (the frame, or the panel shown over it).
    Wnd* keyTarget = nullptr;

    // Dialog run.
    GMainLoop* loop = nullptr;
    bool ended = false;
    INT_PTR result = 0;

    std::map<UINT_PTR, guint> timers;
};

Wnd* FromHandle(HWND hWnd);   // null when not a live window
inline HWND ToHandle(Wnd* w) { return reinterpret_cast<HWND>(w); }

// The GtkWindow that shows the window (its own, or its owner's for a layer,
// or its dialog's for a control); may be null.
Wnd* TopLevelOf(Wnd* w);

// Screen position of a window's client origin.
POINT ClientOrigin(Wnd* w);

// Recomputes the bounding and input shape of a layered top-level.
void UpdateShape(Wnd* top);

// Moves and/or sizes a top-level and delivers WM_MOVE / WM_SIZE when its
// rectangle changed.
void PlaceTopLevel(Wnd* w, int x, int y, int cx, int cy, bool move, bool size);

// Maps a top-level that should be visible and has something to show.
void MapIfReady(Wnd* w);

// Asks the window's object (or the default handling) for the message.
LRESULT Send(Wnd* w, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------------------
// GDI objects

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

std::string WideToUtf8(const wchar_t* text);

}  // namespace vgtk
