// Loading the browser engine at run time (see gtk_webkit.h).
#include "gtk_webkit.h"

#include <gdk/gdkx.h>
#include <gmodule.h>
#include <gtk/gtk.h>

#include <dlfcn.h>

#include <unistd.h>

#include <cstdio>

namespace vgtk {
namespace {

// The engine's library for the API the headers declare (webkit2gtk-4.1).
const char kLibrary[] = "libwebkit2gtk-4.1.so.0";
// The one library of the engine's whose initialiser opens a module itself.
const char kModuleUser[] = "libsoup-3.0.so.0";

enum class State { NotTried, Loaded, Failed };
State g_state = State::NotTried;
WebKitCalls g_calls;
// The thread that loads the library from the process's start, until the
// interface thread has taken its result (the library's handle).
GThread* g_loader = nullptr;

gpointer LoaderThread(gpointer)
{
    // libsoup first, through GModule: its initialiser opens a module itself
    // (it checks that no libsoup 2 is in the process), taking GModule's lock
    // inside the dynamic loader's, while the interface thread opening a
    // module (GIO's, GTK's) takes them the other way round: a bare dlopen of
    // the engine on this thread deadlocked so. g_module_open takes GModule's
    // lock first, and holds it only for this small library.
    if (!g_module_open(kModuleUser, GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL)))
        return nullptr;   // not the engine we know: the interface thread loads it
    // Then the engine with a bare dlopen, which holds only the dynamic
    // loader's lock (for 80-200 ms here), never GModule's: the interface
    // thread keeps opening its program module and making GTK's templated
    // widgets meanwhile (StartLoadingWebKit).
    return dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
}

// Whether a processor is free now: the number of threads running or ready
// to run (the fourth field of /proc/loadavg, this one included) leaves one
// of the online processors unused.
bool ProcessorToSpare()
{
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    gchar* text = nullptr;
    if (processors < 2 || !g_file_get_contents("/proc/loadavg", &text, nullptr, nullptr))
        return processors >= 2;
    long running = 0;
    const bool read = std::sscanf(text, "%*f %*f %*f %ld/", &running) == 1;
    g_free(text);
    return !read || running < processors;
}

// The source of IdleAfterPaint: ready once the frame clock has painted.
struct PaintSource {
    GSource base;
    GdkFrameClock* clock;   // referenced; null once painted, or when there is none
    gulong handler;
};

void OnAfterPaint(GdkFrameClock* clock, gpointer data)
{
    PaintSource* source = static_cast<PaintSource*>(data);
    g_signal_handler_disconnect(clock, source->handler);
    source->handler = 0;
    source->clock = nullptr;
    g_object_unref(clock);
}

gboolean PaintSourceReady(GSource* base, gint* timeout)
{
    if (timeout)
        *timeout = -1;
    return reinterpret_cast<PaintSource*>(base)->clock == nullptr;
}

gboolean PaintSourceCheck(GSource* base)
{
    return PaintSourceReady(base, nullptr);
}

gboolean PaintSourceDispatch(GSource*, GSourceFunc fn, gpointer data)
{
    return fn ? fn(data) : G_SOURCE_REMOVE;
}

void PaintSourceFinalize(GSource* base)
{
    PaintSource* source = reinterpret_cast<PaintSource*>(base);
    if (GdkFrameClock* clock = source->clock) {
        g_signal_handler_disconnect(clock, source->handler);
        source->clock = nullptr;
        g_object_unref(clock);
    }
}

GSourceFuncs g_paintSourceFuncs = {PaintSourceReady, PaintSourceCheck, PaintSourceDispatch,
                                   PaintSourceFinalize, nullptr, nullptr};

}  // namespace

guint IdleAfterPaint(GtkWidget* widget, GSourceFunc fn, gpointer data)
{
    GSource* base = g_source_new(&g_paintSourceFuncs, sizeof(PaintSource));
    PaintSource* source = reinterpret_cast<PaintSource*>(base);
    source->clock = nullptr;
    source->handler = 0;
    // After GTK's redraw, which runs at a higher priority.
    g_source_set_priority(base, G_PRIORITY_DEFAULT_IDLE);
    g_source_set_callback(base, fn, data, nullptr);
    if (GdkFrameClock* clock = widget ? gtk_widget_get_frame_clock(widget) : nullptr) {
        source->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
        source->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(OnAfterPaint), source);
        // A window shown before may paint nothing more unless asked to.
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    }
    const guint id = g_source_attach(base, nullptr);
    g_source_unref(base);
    return id;
}

void StartLoadingWebKit(bool beforeTheFrame)
{
    if (g_state != State::NotTried || g_loader)
        return;
    // Alongside the frame's making only on a processor of its own: on a
    // busy machine the thread would take the frame's time, and loads once
    // the frame has asked for its map instead.
    if (beforeTheFrame && !ProcessorToSpare())
        return;
    // While the thread holds the dynamic loader, this thread must not need
    // it, or the frame would wait for the engine after all. What GTK and
    // Xlib would ask of it while the frame is made, shown and first painted
    // here is done now, each once for the whole run (the traces of this
    // thread showed no other look-up meanwhile):
    // - the program's own module, which GTK opens for each widget it makes
    //   from a template (its tooltip window, at the first pointer event);
    //   once open, opening it again only counts it;
    static GModule* self = g_module_open(nullptr, GModuleFlags(0));
    (void)self;
    // - the types that template names, which GTK would look up by symbol;
    g_type_ensure(GTK_TYPE_BOX);
    g_type_ensure(GTK_TYPE_IMAGE);
    g_type_ensure(GTK_TYPE_LABEL);
    // - libX11's look-up of libXcursor, made with the first bitmap.
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
        Display* dpy = GDK_DISPLAY_XDISPLAY(display);
        XFreePixmap(dpy, XCreatePixmap(dpy, DefaultRootWindow(dpy), 1, 1, 1));
    }
    // Without a thread the library is loaded by the first LoadWebKit.
    g_loader = g_thread_try_new("vornak-engine", LoaderThread, nullptr, nullptr);
}

// On the user-interface thread only: the engine keeps its calls to that
// thread, and only it may take the loader thread's result.
const WebKitCalls* LoadWebKit()
{
    if (g_state == State::NotTried) {
        g_state = State::Failed;
        void* lib = nullptr;
        if (g_loader) {
            // Waits for the rest of the loading, if any.
            lib = g_thread_join(g_loader);
            g_loader = nullptr;
        }
        // Never unloaded: its threads and its web process live with us.
        // Here, on this thread, a plain dlopen takes the locks in the
        // order every module load does.
        if (!lib)
            lib = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
        bool ok = lib != nullptr;
        // Looked up through the library's own dependencies, where the
        // JavaScriptCore and libsoup calls live.
#define VGTK_WEBKIT_CALL_LOAD(name)                                             \
        if (ok)                                                                 \
            ok = (g_calls.name = reinterpret_cast<decltype(g_calls.name)>(dlsym(lib, #name))) != nullptr;
        VGTK_WEBKIT_CALLS(VGTK_WEBKIT_CALL_LOAD)
#undef VGTK_WEBKIT_CALL_LOAD
        if (ok)
            g_state = State::Loaded;
    }
    return LoadedWebKit();
}

const WebKitCalls* LoadedWebKit()
{
    return g_state == State::Loaded ? &g_calls : nullptr;
}

}  // namespace vgtk
