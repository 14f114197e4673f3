// Asking where to save a download (see gtk_download.h). WebKit holds the
// transfer while its decide-destination signal is answered later, so nothing
// is written before the player accepts.
//
// WebKit (2.50) writes into "<destination>.wkdownload", with an empty file
// under the destination's own name from the start (an existing file there
// is emptied at once), renames the working file over the destination when
// the transfer ends, and deletes the destination when it fails. So it is
// never given the player's file: its destination is a partial name of ours
// beside it, renamed to the chosen name only once the transfer is complete.
// Complete means: no failure, and no fewer bytes than a Content-Length
// announced (an HTTP/1.0 body cut short is reported as finished). A chunked
// body cut inside a chunk is a failure; one cut exactly between two chunks,
// or a body that ends with its connection, cannot be told from a whole one
// by the engine.
//
// A complete file that cannot take its name (a folder took it meanwhile,
// say) keeps its partial name, and the player is told where it is. At exit,
// transfers still running are cancelled and what they wrote goes.
#include "browser/gtk_download.h"
#include "res/words.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vgtk {
namespace {

const char kRequestKey[] = "vornak-save-request";   // on the download: its SaveRequest
const char kAskingKey[] = "vornak-save-asking";     // on the view: the request it asks about
// How long the exit waits for cancelled transfers to stop.
const gint64 kEndWaitMs = 2000;

// The length the server announced for what is saved, or 0: Content-Length
// counts the bytes sent, which are those saved unless they came encoded
// (compressed), when they may be fewer or more.
guint64 ExpectedLength(WebKitDownload* download)
{
    const WebKitCalls* wk = LoadedWebKit();
    WebKitURIResponse* response = wk->webkit_download_get_response(download);
    if (!response)
        return 0;
    SoupMessageHeaders* headers = wk->webkit_uri_response_get_http_headers(response);
    const char* encoding =
        headers ? wk->soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    if (encoding && g_ascii_strcasecmp(encoding, "identity") != 0)
        return 0;
    return wk->webkit_uri_response_get_content_length(response);
}

// One download, from the question to the end of its transfer; owned by the
// download (its object data), so it goes with it.
struct SaveRequest {
    WebKitDownload* download = nullptr;   // not referenced: it owns us
    GtkFileChooserNative* chooser = nullptr;
    GtkWidget* owner = nullptr;           // the window the dialog belongs to
    WebKitWebView* view = nullptr;        // the view asking (weak), while it asks
    std::string path;                     // the file chosen, once accepted
    std::string partial;                  // where WebKit writes it meanwhile
    bool created = false;                 // WebKit made the partial file
    bool failed = false;
    bool ended = false;                   // the transfer is over

    // Every request alive, for the exit.
    static std::vector<SaveRequest*>& All()
    {
        static std::vector<SaveRequest*> all;
        return all;
    }

    SaveRequest() { All().push_back(this); }
    ~SaveRequest()
    {
        Forget();
        Discard();
        All().erase(std::remove(All().begin(), All().end(), this), All().end());
    }

    // The question ends: the dialog goes, and with it our watch on its
    // owner; the view may ask again.
    void Forget()
    {
        if (view) {
            if (g_object_get_data(G_OBJECT(view), kAskingKey) == this)
                g_object_set_data(G_OBJECT(view), kAskingKey, nullptr);
            g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
        }
        view = nullptr;
        if (owner)
            g_signal_handlers_disconnect_by_data(owner, this);
        owner = nullptr;
        if (chooser) {
            g_signal_handlers_disconnect_by_data(chooser, this);
            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
            g_object_unref(chooser);
        }
        chooser = nullptr;
    }

    // What was written goes: only our own partial file and WebKit's
    // working file beside it, never the chosen file.
    void Discard()
    {
        if (created && !partial.empty()) {
            g_unlink(partial.c_str());
            g_unlink((partial + ".wkdownload").c_str());
        }
        created = false;
        partial.clear();
        path.clear();
    }

    static void Free(gpointer p) { delete static_cast<SaveRequest*>(p); }

    static void OnResponse(GtkNativeDialog* dialog, gint response, gpointer p)
    {
        SaveRequest* r = static_cast<SaveRequest*>(p);
        const WebKitCalls* wk = LoadedWebKit();
        gchar* path = response == GTK_RESPONSE_ACCEPT
                          ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                          : nullptr;
        const std::string partial = path ? PartialPath(path) : std::string();
        gchar* uri = partial.empty() ? nullptr : g_filename_to_uri(partial.c_str(), nullptr, nullptr);
        WebKitDownload* download = r->download;
        r->Forget();
        if (uri) {
            r->path = path;
            r->partial = partial;
            // A name nobody has: WebKit is to replace nothing (the dialog
            // asked before the chosen file is replaced, at the end).
            wk->webkit_download_set_allow_overwrite(download, FALSE);
            wk->webkit_download_set_destination(download, uri);
        } else {
            wk->webkit_download_cancel(download);
        }
        g_free(uri);
        g_free(path);
    }

    static void OnCreated(WebKitDownload*, gchar*, gpointer p)
    {
        static_cast<SaveRequest*>(p)->created = true;
    }

    // Ended without the whole file (WebKit says "finished" after this too):
    // the dialog goes if it is still asking, and what was written goes.
    static void OnFailed(WebKitDownload*, GError*, gpointer p)
    {
        SaveRequest* r = static_cast<SaveRequest*>(p);
        r->failed = true;
        r->ended = true;
        r->Forget();
        r->Discard();
    }

    static void OnFinished(WebKitDownload* download, gpointer p)
    {
        SaveRequest* r = static_cast<SaveRequest*>(p);
        const WebKitCalls* wk = LoadedWebKit();
        r->ended = true;
        const bool whole = !r->failed && r->created && !r->path.empty() &&
                           wk->webkit_download_get_received_data_length(download) >=
                               ExpectedLength(download);
        if (whole) {
            if (g_rename(r->partial.c_str(), r->path.c_str()) != 0)
                TellKept(wk->webkit_download_get_web_view(download), r->path, r->partial, errno);
            r->created = false;   // the player's file now, under one name or the other
        }
        r->Discard();
    }

    // The complete file stays at `kept`, as it could not take the name
    // `path`: the player is told, over the window of the view if it is
    // still there.
    static void TellKept(WebKitWebView* view, const std::string& path, const std::string& kept,
                         int error)
    {
        GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
        GtkWindow* parent = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
        gchar* name = g_filename_display_name(path.c_str());
        gchar* where = g_filename_display_name(kept.c_str());
        GtkWidget* dialog = gtk_message_dialog_new(
            parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
            WORDS_NOT_SAVED_AS_CHOSEN);
        if (dialog) {
            gtk_message_dialog_format_secondary_text(
                GTK_MESSAGE_DIALOG(dialog), WORDS_KEPT_AT, name,
                g_strerror(error), where);
            gtk_window_set_title(GTK_WINDOW(dialog), WORDS_SAVE_FILE);
            g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
            gtk_widget_show(dialog);
        }
        g_free(name);
        g_free(where);
    }

    // The window goes while the player is still asked: nothing is saved.
    static void OnOwnerDestroyed(GtkWidget*, gpointer p)
    {
        SaveRequest* r = static_cast<SaveRequest*>(p);
        WebKitDownload* download = r->download;
        r->Forget();
        LoadedWebKit()->webkit_download_cancel(download);
    }
};

std::string StartFolder()
{
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR))
        return downloads;
    return g_get_home_dir();
}

// The view is asking about another download already.
bool ViewIsAsking(WebKitWebView* view)
{
    return view && g_object_get_data(G_OBJECT(view), kAskingKey);
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer)
{
    const WebKitCalls* wk = LoadedWebKit();
    WebKitWebView* view = wk->webkit_download_get_web_view(download);
    // One question at a time: a page cannot stack dialogs on the player.
    if (ViewIsAsking(view)) {
        wk->webkit_download_cancel(download);
        return TRUE;
    }
    GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    GtkWindow* owner = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        WORDS_SAVE_FILE, owner, GTK_FILE_CHOOSER_ACTION_SAVE, WORDS_SAVE, WORDS_CANCEL);
    if (!chooser) {
        wk->webkit_download_cancel(download);
        return TRUE;
    }
    SaveRequest* r = new SaveRequest;
    r->download = download;
    r->chooser = chooser;
    g_object_set_data_full(G_OBJECT(download), kRequestKey, r, SaveRequest::Free);
    g_signal_connect(download, "created-destination", G_CALLBACK(SaveRequest::OnCreated), r);
    g_signal_connect(download, "failed", G_CALLBACK(SaveRequest::OnFailed), r);
    g_signal_connect(download, "finished", G_CALLBACK(SaveRequest::OnFinished), r);
    if (view) {
        r->view = view;
        g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&r->view));
        g_object_set_data(G_OBJECT(view), kAskingKey, r);
    }
    if (owner) {
        r->owner = GTK_WIDGET(owner);
        g_signal_connect(owner, "destroy", G_CALLBACK(SaveRequest::OnOwnerDestroyed), r);
    }
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    gtk_file_chooser_set_current_folder(fc, StartFolder().c_str());
    gtk_file_chooser_set_current_name(fc, SafeFileName(suggested).c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    g_signal_connect(chooser, "response", G_CALLBACK(SaveRequest::OnResponse), r);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return TRUE;   // the destination comes with the player's answer
}

bool Taken(const std::string& path)
{
    return g_file_test(path.c_str(), GFileTest(G_FILE_TEST_EXISTS | G_FILE_TEST_IS_SYMLINK));
}

}  // namespace

std::string SafeFileName(const char* suggested)
{
    std::string name = suggested ? suggested : "";
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    const size_t first = name.find_first_not_of(". ");
    name.erase(0, first == std::string::npos ? name.size() : first);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name.empty() ? "download" : name;
}

std::string PartialPath(const std::string& path)
{
    for (int n = 0; n < 100; ++n) {
        const std::string partial = path + (n ? "." + std::to_string(n) : std::string()) + ".part";
        if (!Taken(partial) && !Taken(partial + ".wkdownload"))
            return partial;
    }
    return std::string();
}

void EndDownloads()
{
    const WebKitCalls* wk = LoadedWebKit();
    std::vector<WebKitDownload*> running;
    for (SaveRequest* r : SaveRequest::All()) {
        if (!r->ended)
            running.push_back(static_cast<WebKitDownload*>(g_object_ref(r->download)));
    }
    for (WebKitDownload* d : running)
        wk->webkit_download_cancel(d);
    // The engine writes until it has stopped: its end is awaited, a moment
    // at most, before what was written goes.
    const gint64 end = g_get_monotonic_time() + kEndWaitMs * 1000;
    auto over = [] {
        for (SaveRequest* r : SaveRequest::All())
            if (!r->ended)
                return false;
        return true;
    };
    while (!over() && g_get_monotonic_time() < end) {
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    for (WebKitDownload* d : running) {
        if (auto* r = static_cast<SaveRequest*>(g_object_get_data(G_OBJECT(d), kRequestKey))) {
            r->Forget();
            r->Discard();
        }
        g_object_unref(d);
    }
}

void AskWhereToSave(WebKitDownload* download)
{
    // Started while the view asks about another: never asked about.
    if (ViewIsAsking(LoadedWebKit()->webkit_download_get_web_view(download))) {
        LoadedWebKit()->webkit_download_cancel(download);
        return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
}

}  // namespace vgtk
