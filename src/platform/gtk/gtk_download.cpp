// Asking where to save a download (see gtk_download.h). WebKit holds the
// transfer while its decide-destination signal is answered later, so nothing
// is written before the player accepts. WebKit writes into the chosen file
// as the data comes, so a transfer that fails or is cancelled after that has
// its partial file removed here; so has one whose connection broke off early,
// which WebKit reports as finished.
#include "gtk_download.h"

#include <glib/gstdio.h>

namespace vgtk {
namespace {

const char kRequestKey[] = "vornak-save-request";

// One download waiting for the player's answer; owned by the download (its
// object data), so it goes with it.
struct SaveRequest {
    WebKitDownload* download = nullptr;   // not referenced: it owns us
    GtkFileChooserNative* chooser = nullptr;
    GtkWidget* owner = nullptr;           // the window the dialog belongs to
    std::string path;                     // the file chosen, once accepted

    ~SaveRequest() { Forget(); }

    // The dialog goes, and with it our watch on its owner.
    void Forget()
    {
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

    static void Free(gpointer p) { delete static_cast<SaveRequest*>(p); }

    static void OnResponse(GtkNativeDialog* dialog, gint response, gpointer p)
    {
        SaveRequest* r = static_cast<SaveRequest*>(p);
        const WebKitCalls* wk = LoadedWebKit();
        gchar* path = response == GTK_RESPONSE_ACCEPT
                          ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                          : nullptr;
        gchar* uri = path ? g_filename_to_uri(path, nullptr, nullptr) : nullptr;
        WebKitDownload* download = r->download;
        r->Forget();
        if (uri) {
            r->path = path;
            // The dialog asked before replacing a file.
            wk->webkit_download_set_allow_overwrite(download, TRUE);
            wk->webkit_download_set_destination(download, uri);
        } else {
            wk->webkit_download_cancel(download);
        }
        g_free(uri);
        g_free(path);
    }

    // Ended without the whole file: the dialog goes if it is still asking,
    // and what was written of the file goes too.
    static void OnFailed(WebKitDownload*, GError*, gpointer p)
    {
        SaveRequest* r = static_cast<SaveRequest*>(p);
        r->Forget();
        if (!r->path.empty())
            g_unlink(r->path.c_str());
        r->path.clear();
    }

    static void OnFinished(WebKitDownload* download, gpointer p)
    {
        const WebKitCalls* wk = LoadedWebKit();
        WebKitURIResponse* response = wk->webkit_download_get_response(download);
        const guint64 expected = response ? wk->webkit_uri_response_get_content_length(response) : 0;
        if (expected && wk->webkit_download_get_received_data_length(download) < expected)
            OnFailed(download, nullptr, p);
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

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer)
{
    const WebKitCalls* wk = LoadedWebKit();
    WebKitWebView* view = wk->webkit_download_get_web_view(download);
    GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    GtkWindow* owner = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "保存文件", owner, GTK_FILE_CHOOSER_ACTION_SAVE, "保存(_S)", "取消(_C)");
    if (!chooser) {
        wk->webkit_download_cancel(download);
        return TRUE;
    }
    SaveRequest* r = new SaveRequest;
    r->download = download;
    r->chooser = chooser;
    g_object_set_data_full(G_OBJECT(download), kRequestKey, r, SaveRequest::Free);
    g_signal_connect(download, "failed", G_CALLBACK(SaveRequest::OnFailed), r);
    g_signal_connect(download, "finished", G_CALLBACK(SaveRequest::OnFinished), r);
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

void AskWhereToSave(WebKitDownload* download)
{
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
}

}  // namespace vgtk
