// The web browser control's class, registered with the window half before
// main. Compiled into each program that links the class library (an
// INTERFACE source of it), so that the registration, and with it the
// browser half, is never left out of a program.
#include "browser/gtk_browser.h"

namespace {

const bool g_registered = [] {
    vgtk::RegisterHostedClass(CLSID_WebBrowser,
                              {vgtk::CreateBrowserControl, vgtk::DestroyBrowserControl});
    return true;
}();

}  // namespace
