// The shared web session (see gtk_websession.h). Cookies go to a persistent
// store and website data (local storage, IndexedDB, the HTTP cache) to
// $XDG_DATA_HOME/<id> and $XDG_CACHE_HOME/<id> (~/.local/share, ~/.cache),
// named by the brand's id, each readable by the user alone. Session cookies are
// never stored, so they end with the process. When a folder cannot be made or
// written, the session keeps nothing on disk and the launcher runs on. A cookie
// store that is damaged is moved aside and a fresh one made (gtk_datastore.h).
#include "browser/gtk_websession.h"

#include "browser/gtk_datastore.h"
#include "browser/gtk_pagescripts.h"
#include "browser/gtk_spare.h"
#include "vornak_brand.h"

#include <glib/gstdio.h>

#include <cstdio>
#include <string>

namespace vgtk {
namespace {

const char kFolder[] = VORNAK_BRAND_ID;
const char kCookieFile[] = "cookies.sqlite";

// The folder under base, made for the user alone; empty when it cannot be
// made or written.
std::string OwnFolder(const char* base)
{
    gchar* path = g_build_filename(base, kFolder, nullptr);
    std::string result = path;
    g_free(path);
    if (g_mkdir_with_parents(result.c_str(), 0700) != 0 ||
        g_access(result.c_str(), W_OK | X_OK) != 0)
        return std::string();
    // A folder left open to others by someone else is closed again.
    g_chmod(result.c_str(), 0700);
    return result;
}

// The cookie store's file in the data folder: a damaged one is moved aside
// first, so that the engine makes a fresh one and keeps logins again.
std::string CookieStore(const std::string& data)
{
    gchar* file = g_build_filename(data.c_str(), kCookieFile, nullptr);
    const std::string result = file;
    g_free(file);
    SetAsideIfDamaged(result);
    return result;
}

WebKitWebContext* MakeContext(const WebKitCalls* wk)
{
    const std::string data = OwnFolder(g_get_user_data_dir());
    const std::string cache = OwnFolder(g_get_user_cache_dir());
    WebKitWebsiteDataManager* manager = nullptr;
    if (!data.empty() && !cache.empty()) {
        manager = wk->webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                      "base-cache-directory", cache.c_str(),
                                                      nullptr);
    } else {
        std::fprintf(stderr,
                     "vornak: cannot write %s under %s and %s; logins and page data are not "
                     "kept after this run\n",
                     kFolder, g_get_user_data_dir(), g_get_user_cache_dir());
    }
    const bool persistent = manager != nullptr;
    if (!manager)
        manager = wk->webkit_website_data_manager_new_ephemeral();
    if (!manager)
        return nullptr;
    WebKitWebContext* context = wk->webkit_web_context_new_with_website_data_manager(manager);
    if (persistent) {
        if (WebKitCookieManager* cookies = wk->webkit_website_data_manager_get_cookie_manager(manager))
            wk->webkit_cookie_manager_set_persistent_storage(
                cookies, CookieStore(data).c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    g_object_unref(manager);   // the context holds it
    return context;
}

// The settings of every view: a browser control's view is clipped to a
// smaller rectangle, and accelerated compositing leaves its top rows
// unpainted inside a clip, so it is never used. One object for all views.
WebKitSettings* MakeSettings(const WebKitCalls* wk)
{
    WebKitSettings* settings = wk->webkit_settings_new();
    if (settings)
        wk->webkit_settings_set_hardware_acceleration_policy(
            settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

// A new view in the session, with the page scripts: referenced, or null.
WebKitWebView* NewView()
{
    const WebKitCalls* wk = LoadedWebKit();
    if (!wk)
        return nullptr;
    // Made with the first view and kept for the whole run, as the engine is.
    static WebKitWebContext* context = MakeContext(wk);
    static WebKitSettings* settings = MakeSettings(wk);
    WebKitUserContentManager* content = context && settings ? PageScripts::NewContent() : nullptr;
    if (!content)
        return nullptr;
    GtkWidget* widget = GTK_WIDGET(g_object_new(wk->webkit_web_view_get_type(), "web-context",
                                                context, "settings", settings,
                                                "user-content-manager", content, nullptr));
    g_object_unref(content);   // the view holds it
    return widget ? reinterpret_cast<WebKitWebView*>(g_object_ref_sink(widget)) : nullptr;
}

}  // namespace

WebKitWebView* NewSessionWebView()
{
    WebKitWebView* view = TakeSpareWebView();
    if (!view)
        view = NewView();
    if (view)
        WatchForNextControl(GTK_WIDGET(view), NewView);
    return view;
}

}  // namespace vgtk
