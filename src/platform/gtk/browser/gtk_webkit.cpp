// Loading the browser engine at run time (see gtk_webkit.h).
#include "browser/gtk_webkit.h"

#include <dlfcn.h>

namespace vgtk {
namespace {

// The engine's library for the API the headers declare (webkit2gtk-4.1).
const char kLibrary[] = "libwebkit2gtk-4.1.so.0";

enum class State { NotTried, Loaded, Failed };
State g_state = State::NotTried;
WebKitCalls g_calls;

}  // namespace

// On the user-interface thread only: a library's initialisation may take
// locks of GLib's that this thread holds while it loads modules of its own
// (loading on another thread deadlocked that way here).
const WebKitCalls* LoadWebKit()
{
    if (g_state == State::NotTried) {
        g_state = State::Failed;
        // Never unloaded: its threads and its web process live with us.
        void* lib = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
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
