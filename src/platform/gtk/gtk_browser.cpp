// The web browser control over WebKitGTK: a WebKitWebView that answers the
// control's dispatch ids (Navigate, GoHome, Silent, Document) and raises its
// events (BeforeNavigate2, DocumentComplete) into the dialog's event sink
// map, with the arguments the Windows control passes. Its web session,
// recovery from failures and downloads live in gtk_websession.cpp,
// gtk_recovery.cpp and gtk_download.cpp.
//
// Which navigations raise BeforeNavigate2 (inside WebKit's decide-policy,
// synchronously, so that Cancel decides the navigation):
// - every navigation that the program or a page starts, in any frame: the
//   program's Navigate and GoHome (WebKit's decision for load_uri is the only
//   place the event is raised for them, so it comes once), links, forms (GET
//   and POST), script, a frame's own loads, and history steps (back and
//   forward), as the Windows control does;
// - not a server redirect: the Windows control raises nothing for one, and
//   its target loads where the navigation was going;
// - not a reload: the Windows control raises nothing for one either; the
//   document shown stays the one that was let through;
// - not a fragment-only step within the top document shown (the player's
//   click on its link to "#part" of it): no new document, as on Windows. A
//   frame's navigation to such an address raises it like any other.
// WebKit cannot tell a frame's decision from the top's, so the frame's
// dispatch pointer of BeforeNavigate2 is always the control's own.
#include "gtk_browser.h"

#include "gtk_document.h"
#include "gtk_download.h"
#include "gtk_recovery.h"
#include "gtk_webkit.h"
#include "gtk_websession.h"

#include <cstring>
#include <new>
#include <string>

namespace vgtk {
namespace {

const DISPID kDispidGoHome = 102;
const DISPID kDispidNavigate = 104;
const DISPID kDispidDocument = 203;
const DISPID kDispidBeforeNavigate2 = 250;
const DISPID kDispidDocumentComplete = 259;
const DISPID kDispidSilent = 551;

// Our scripts run in a script world of their own: the page shares the DOM
// with them but cannot call them or post to their message channel.
const char kWorld[] = "vornak";
const char kChannel[] = "vornak";

// Injected into every frame once its document is parsed: reports the kind of
// document, then its completion (its load event, once, or a return from the
// page cache). Only the engine's own events count: a page can dispatch load
// and pageshow itself, but never trusted ones. Parents complete after their
// frames, so the reports come children first and the top document last. The
// top document also tells of the player's clicks on its links, before the
// navigation they start: that is how a step to a fragment of the top
// document is told from a frame's navigation to the same address.
const char kReportScript[] = R"JS(
(function () {
  var h = window.webkit && window.webkit.messageHandlers &&
          window.webkit.messageHandlers.vornak;
  if (!h) return;
  var d = document, top = window === window.top, done = false;
  function post(what, url) {
    h.postMessage({what: what, top: top, url: url || location.href,
                   type: d.contentType || '', body: d.body ? d.body.tagName : ''});
  }
  function complete(e) {
    if (e && !e.isTrusted) return;
    done = true;
    post('complete');
  }
  post('ready');
  if (d.readyState === 'complete') complete();
  else window.addEventListener('load', function (e) { if (!done) complete(e); });
  window.addEventListener('pageshow', function (e) { if (e.persisted) complete(e); });
  if (top) d.addEventListener('click', function (e) {
    var a = e.isTrusted && e.target && e.target.closest ? e.target.closest('a, area') : null;
    if (a && typeof a.href === 'string' && a.href) post('link', a.href);
  }, true);
})();
)JS";

// The top document's scrolling off (overflow hidden on the root and the body,
// which removes the bars and the user's scrolling by wheel and keyboard) or
// back on. The page's own script may still scroll it, as it may a page
// without scroll bars on Windows. The setting is kept against the page's
// script: a change of either element's style, or a new body, applies it
// again.
const char kScrollScript[] = R"JS(
(function (off) {
  var d = document, w = window;
  if (w.vornakScroll) w.vornakScroll.disconnect();
  w.vornakScroll = null;
  function set(e) {
    if (!e) return;
    if (!off) { e.style.removeProperty('overflow'); return; }
    if (e.style.getPropertyValue('overflow') !== 'hidden' ||
        e.style.getPropertyPriority('overflow') !== 'important')
      e.style.setProperty('overflow', 'hidden', 'important');
  }
  var o = new MutationObserver(apply);
  function apply() {
    set(d.documentElement);
    set(d.body);
    if (!off) return;
    o.disconnect();
    if (d.documentElement)
      o.observe(d.documentElement, {attributes: true, attributeFilter: ['style'], childList: true});
    if (d.body) o.observe(d.body, {attributes: true, attributeFilter: ['style']});
  }
  if (off) w.vornakScroll = o;
  apply();
})
)JS";

const char kHomePage[] = "about:blank";

// The engine's calls; set once it is loaded, which every view needs first.
const WebKitCalls* wk = nullptr;

BSTR NewBstr(const char* utf8)
{
    return SysAllocString(AfxUtf8ToWide(utf8 ? utf8 : "").c_str());
}

// The string a Navigate argument holds: a BSTR, by value or by reference, or
// a variant holding one.
const OLECHAR* StringArg(const VARIANT& v)
{
    if (v.vt == VT_BSTR)
        return v.bstrVal;
    if (v.vt == (VT_BYREF | VT_BSTR))
        return v.pbstrVal ? *v.pbstrVal : nullptr;
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal)
        return StringArg(*v.pvarVal);
    return nullptr;
}

bool BoolArg(const VARIANT& v, bool* out)
{
    if (v.vt == VT_BOOL)
        *out = v.boolVal != VARIANT_FALSE;
    else if (v.vt == (VT_BYREF | VT_BOOL) && v.pboolVal)
        *out = *v.pboolVal != VARIANT_FALSE;
    else if (v.vt == VT_I4)
        *out = v.lVal != 0;
    else if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal)
        return BoolArg(*v.pvarVal, out);
    else
        return false;
    return true;
}

// New windows never open inside the launcher: an http or https address goes
// to the user's own web browser, any other nowhere.
void OpenOutside(const char* uri)
{
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
    if (!scheme || (std::strcmp(scheme, "http") != 0 && std::strcmp(scheme, "https") != 0))
        return;
    GError* error = nullptr;
    GAppLaunchContext* context = NewOutsideLaunchContext();
    if (!g_app_info_launch_default_for_uri(uri, context, &error))
        g_clear_error(&error);   // no browser to open it: it is not opened
    g_object_unref(context);
}

// The frame dispatch pointer of a frame's DocumentComplete: an object of its
// own, so that the top document's event is the one whose pointer is the
// control's (as on Windows). It answers nothing else.
class FrameDispatch final : public NoAutomation<IDispatch> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IDispatch))
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ULONG(InterlockedIncrement(&m_lRefCount)); }
    ULONG Release() override
    {
        const LONG n = InterlockedDecrement(&m_lRefCount);
        if (n == 0)
            delete this;
        return ULONG(n);
    }
private:
    ~FrameDispatch() = default;
    LONG m_lRefCount = 1;
};

// The site of one browser control: its automation face (the IDispatch the
// wrapper's InvokeHelper calls), the keeper of its event sink, and the
// receiver of its view's signals. Reference-counted: the window holds one
// reference until it goes, and so does every document object and every event
// in progress, so a handler that destroys the window inside an event returns
// to a live site, which then finds its view gone.
class BrowserSite final : public CControlSite, public IDispatch, public DocumentHost {
public:
    // The site of window w, whose widget is the clip holder. The view is
    // made at once when the engine is loaded already, else once the holder
    // is first on the screen; until then the control keeps what it is told
    // (Silent, the address to go to) and its window keeps its geometry.
    static BrowserSite* Create(Wnd* w);
    // The window goes: no more signals from the view, no more events.
    void Close();

    // CControlSite
    IDispatch* GetControlDispatch() override { return this; }

    // IUnknown, IDispatch
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ULONG(InterlockedIncrement(&m_lRefCount)); }
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO*, UINT* puArgErr) override;

    // DocumentHost
    void AddRefHost() override { AddRef(); }
    void ReleaseHost() override { Release(); }
    void SetPageScroll(unsigned generation, bool off) override;

protected:
    bool AdviseSink(CEventSink* pSink) override;
    void UnadviseSink(CEventSink* pSink) override;

private:
    explicit BrowserSite(Wnd* w) : m_wnd(w) {}
    ~BrowserSite() override;

    // Loads the engine and makes the view in the holder; false when either
    // cannot be done.
    bool MakeView();
    static void OnHolderMapped(GtkWidget* holder, gpointer self);
    static gboolean OnMakeViewIdle(gpointer self);

    HRESULT Navigate(const OLECHAR* url);
    HRESULT GetDocument(VARIANT* pVarResult);

    gboolean DecideNavigation(WebKitPolicyDecision* decision);
    gboolean DecideResponse(WebKitPolicyDecision* decision);
    void DocumentReported(JSCValue* report);
    bool IsFragmentStep(const char* uri, const char* method, const std::string& link) const;
    // Delivers an event to the sink, if one is connected.
    void Fire(DISPID dispid, VARIANT* args, UINT count);

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer);
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
    static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                   gpointer self);
    static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self);
    static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);

    LONG m_lRefCount = 1;
    Wnd* m_wnd;                       // the control's window; null once it has gone
    WebKitWebView* m_view = nullptr;  // referenced; null until made and once closed
    guint m_makeViewSource = 0;       // the idle that makes the view, while pending
    std::string m_pendingUri;         // where to go once the view exists
    CEventSink* m_pSink = nullptr;    // referenced while connected
    bool m_bSilent = false;
    // The top document: its address when committed, and what it reported of
    // itself (known once its report came). The generation counts top
    // documents, so a document object of an earlier one changes nothing.
    std::string m_committedUri;
    // The link the player clicked in the top document, until the next
    // navigation decision.
    std::string m_clickedLink;
    bool m_bDocKnown = false;
    DocumentKind m_docKind = DocumentKind::Other;
    unsigned m_generation = 0;
    PageRecovery m_recovery;          // brings the page back after a failure
};

BrowserSite* BrowserSite::Create(Wnd* w)
{
    BrowserSite* site = new (std::nothrow) BrowserSite(w);
    if (!site)
        return nullptr;
    if (LoadedWebKit()) {
        if (!site->MakeView()) {
            site->Release();
            return nullptr;
        }
    } else {
        g_signal_connect(w->widget, "map", G_CALLBACK(OnHolderMapped), site);
    }
    return site;
}

void BrowserSite::OnHolderMapped(GtkWidget* holder, gpointer self)
{
    // Once the frame has drawn itself: an idle comes after GTK's redraw.
    BrowserSite* site = static_cast<BrowserSite*>(self);
    g_signal_handlers_disconnect_by_func(holder, reinterpret_cast<gpointer>(OnHolderMapped), site);
    if (!site->m_makeViewSource)
        site->m_makeViewSource = g_idle_add(OnMakeViewIdle, site);
}

gboolean BrowserSite::OnMakeViewIdle(gpointer self)
{
    BrowserSite* site = static_cast<BrowserSite*>(self);
    site->m_makeViewSource = 0;
    // The frame's map and pixels go to the X server before the engine's
    // loading holds this thread.
    gdk_display_flush(gdk_display_get_default());
    site->MakeView();   // without the engine the control stays empty
    return G_SOURCE_REMOVE;
}

bool BrowserSite::MakeView()
{
    if (!m_wnd || m_view || !(wk = LoadWebKit()))
        return false;
    // A WebKitWebView at its full size inside the GtkLayout of the visible
    // size, which clips it. Accelerated compositing leaves the top rows
    // unpainted inside a clip, so it is never used. Each view has its own
    // user content: the script that reports each document to this site.
    WebKitUserContentManager* content = wk->webkit_user_content_manager_new();
    if (!content)
        return false;
    WebKitUserScript* script = wk->webkit_user_script_new_for_world(
        kReportScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kWorld, nullptr, nullptr);
    if (script) {
        wk->webkit_user_content_manager_add_script(content, script);
        wk->webkit_user_script_unref(script);
    }
    wk->webkit_user_content_manager_register_script_message_handler_in_world(content, kChannel,
                                                                            kWorld);
    GtkWidget* widget = NewSessionWebView(content);
    g_object_unref(content);   // the view holds it
    if (!widget)
        return false;
    WebKitWebView* view = reinterpret_cast<WebKitWebView*>(g_object_ref_sink(widget));
    if (WebKitSettings* settings = wk->webkit_web_view_get_settings(view))
        wk->webkit_settings_set_hardware_acceleration_policy(
            settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(view, "authenticate", G_CALLBACK(OnAuthenticate), this);
    g_signal_connect(view, "print", G_CALLBACK(OnPrint), this);
    if (WebKitWebContext* context = wk->webkit_web_view_get_context(view))
        g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), this);
    if (WebKitUserContentManager* manager = wk->webkit_web_view_get_user_content_manager(view))
        g_signal_connect(manager, "script-message-received::vornak",
                         G_CALLBACK(OnScriptMessage), this);
    m_recovery.Attach(view);
    m_view = view;   // our reference

    gtk_layout_put(GTK_LAYOUT(m_wnd->widget), widget, 0, 0);
    gtk_widget_show(widget);
    m_wnd->content = widget;
    TagWidget(widget, m_wnd);
    // Laid out as the window's rectangle and clip say by now.
    ShowChild(m_wnd, m_wnd->visible);
    if (!m_pendingUri.empty()) {
        const std::string uri = m_pendingUri;
        m_pendingUri.clear();
        wk->webkit_web_view_load_uri(m_view, uri.c_str());
    }
    return true;
}

BrowserSite::~BrowserSite()
{
    // Here, not in the base's destructor, which could no longer reach
    // UnadviseSink.
    Close();
}

void BrowserSite::Close()
{
    DisconnectEvents();
    if (m_makeViewSource)
        g_source_remove(m_makeViewSource);
    m_makeViewSource = 0;
    if (m_wnd && m_wnd->widget)
        g_signal_handlers_disconnect_by_data(m_wnd->widget, this);
    m_wnd = nullptr;
    WebKitWebView* view = m_view;
    if (!view)
        return;
    m_view = nullptr;
    m_recovery.Detach();
    g_signal_handlers_disconnect_by_data(view, this);
    if (WebKitWebContext* context = wk->webkit_web_view_get_context(view))
        g_signal_handlers_disconnect_by_data(context, this);
    if (WebKitUserContentManager* content = wk->webkit_web_view_get_user_content_manager(view))
        g_signal_handlers_disconnect_by_data(content, this);
    // The page's process goes with its control, whatever the page is doing:
    // a busy script would otherwise keep it running until the engine's
    // watchdog, also after the program has ended.
    wk->webkit_web_view_terminate_web_process(view);
    g_object_unref(view);
}

HRESULT BrowserSite::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IDispatch))
        return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

ULONG BrowserSite::Release()
{
    const LONG n = InterlockedDecrement(&m_lRefCount);
    if (n == 0)
        delete this;
    return ULONG(n);
}

HRESULT BrowserSite::GetTypeInfoCount(UINT* pctinfo)
{
    if (pctinfo)
        *pctinfo = 0;
    return S_OK;
}

HRESULT BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
{
    if (ppTInfo)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return DISP_E_UNKNOWNNAME;
}

HRESULT BrowserSite::Invoke(DISPID dispid, REFIID, LCID, WORD wFlags, DISPPARAMS* p,
                            VARIANT* pVarResult, EXCEPINFO*, UINT* puArgErr)
{
    const UINT cArgs = p ? p->cArgs : 0;
    if (cArgs > 0 && !p->rgvarg)
        return E_INVALIDARG;
    switch (dispid) {
    case kDispidNavigate: {
        // URL, then Flags, TargetFrameName, PostData and Headers, all
        // optional. Those four are not used: the system passes them absent.
        if (!(wFlags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        if (cArgs < 1 || cArgs > 5)
            return DISP_E_BADPARAMCOUNT;
        const OLECHAR* url = StringArg(p->rgvarg[cArgs - 1]);
        if (!url) {
            if (puArgErr)
                *puArgErr = cArgs - 1;
            return DISP_E_TYPEMISMATCH;
        }
        return Navigate(url);
    }
    case kDispidGoHome:
        if (!(wFlags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        if (cArgs != 0)
            return DISP_E_BADPARAMCOUNT;
        return Navigate(AfxUtf8ToWide(kHomePage).c_str());
    case kDispidSilent:
        if (wFlags & DISPATCH_PROPERTYPUT) {
            bool on = false;
            if (cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            if (!BoolArg(p->rgvarg[0], &on)) {
                if (puArgErr)
                    *puArgErr = 0;
                return DISP_E_TYPEMISMATCH;
            }
            m_bSilent = on;
            return S_OK;
        }
        if (wFlags & DISPATCH_PROPERTYGET) {
            if (pVarResult) {
                VariantInit(pVarResult);
                pVarResult->vt = VT_BOOL;
                pVarResult->boolVal = m_bSilent ? VARIANT_TRUE : VARIANT_FALSE;
            }
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    case kDispidDocument:
        if (!(wFlags & DISPATCH_PROPERTYGET))
            return DISP_E_MEMBERNOTFOUND;
        return GetDocument(pVarResult);
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT BrowserSite::Navigate(const OLECHAR* url)
{
    if (!m_wnd)
        return E_FAIL;
    const std::string uri = AfxWideToUtf8(url);
    if (uri.empty())
        return E_INVALIDARG;
    // Returns at once; BeforeNavigate2 comes from WebKit's decision for it.
    // Before the view exists, the last address asked for is the one it
    // loads first.
    if (m_view)
        wk->webkit_web_view_load_uri(m_view, uri.c_str());
    else
        m_pendingUri = uri;
    return S_OK;
}

// The top document, or nothing (VT_EMPTY) while there is none: before the
// first document and until a new one has told what it is.
HRESULT BrowserSite::GetDocument(VARIANT* pVarResult)
{
    if (!pVarResult)
        return S_OK;
    VariantInit(pVarResult);
    if (!m_view || !m_bDocKnown)
        return S_OK;
    IDispatch* doc = NewDocument(this, m_docKind, m_generation);
    if (!doc)
        return E_OUTOFMEMORY;
    pVarResult->vt = VT_DISPATCH;
    pVarResult->pdispVal = doc;
    return S_OK;
}

void BrowserSite::SetPageScroll(unsigned generation, bool off)
{
    if (!m_view || generation != m_generation)
        return;
    std::string script = kScrollScript;
    script += off ? "(true);" : "(false);";
    // Nothing to wait for and nothing to call back.
    wk->webkit_web_view_evaluate_javascript(m_view, script.c_str(), gssize(script.size()), kWorld,
                                        nullptr, nullptr, nullptr, nullptr);
}

bool BrowserSite::AdviseSink(CEventSink* pSink)
{
    if (m_pSink || !m_wnd)
        return false;
    pSink->AddRef();
    m_pSink = pSink;
    return true;
}

void BrowserSite::UnadviseSink(CEventSink* pSink)
{
    if (pSink != m_pSink)
        return;
    m_pSink = nullptr;
    pSink->Release();
}

void BrowserSite::Fire(DISPID dispid, VARIANT* args, UINT count)
{
    CEventSink* sink = m_pSink;
    if (!sink)
        return;
    DISPPARAMS params = {};
    params.rgvarg = args;
    params.cArgs = count;
    // The handler may disconnect the sink (its window goes): hold it.
    sink->AddRef();
    sink->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    sink->Release();
}

// A step to a fragment of the top document shown: only the top document's
// own link can be one (WebKit does not tell which frame navigates).
bool BrowserSite::IsFragmentStep(const char* uri, const char* method, const std::string& link) const
{
    const char* hash = std::strchr(uri, '#');
    if (!hash || m_committedUri.empty() || link != uri || (method && std::strcmp(method, "GET") != 0))
        return false;
    const std::string shown = m_committedUri.substr(0, m_committedUri.find('#'));
    return shown.compare(0, std::string::npos, uri, size_t(hash - uri)) == 0;
}

gboolean BrowserSite::DecideNavigation(WebKitPolicyDecision* decision)
{
    WebKitNavigationAction* action = wk->webkit_navigation_policy_decision_get_navigation_action(
        reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
    WebKitURIRequest* request = action ? wk->webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? wk->webkit_uri_request_get_uri(request) : nullptr;
    std::string link;
    link.swap(m_clickedLink);   // it names this navigation or none
    if (!uri || !m_pSink || !m_view)
        return FALSE;   // WebKit's own decision: go ahead
    // The page loaded again after its web process died: a reload.
    if (m_recovery.TakeReload(uri))
        return FALSE;
    if (wk->webkit_navigation_action_is_redirect(action) ||
        wk->webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD ||
        IsFragmentStep(uri, wk->webkit_uri_request_get_http_method(request), link))
        return FALSE;

    // The event may run a modal loop in which the window, its view and this
    // site go away: everything used after it is held.
    AddRef();
    WebKitWebView* view = m_view;
    g_object_ref(view);
    g_object_ref(decision);

    VARIANT url, flags, target, postData, headers;
    for (VARIANT* v : {&url, &flags, &target, &postData, &headers})
        VariantInit(v);
    url.vt = VT_BSTR;
    url.bstrVal = NewBstr(uri);
    flags.vt = VT_I4;
    flags.lVal = 0;
    // WebKit does not name the target frame, nor give the posted data here.
    target.vt = VT_BSTR;
    target.bstrVal = NewBstr("");
    headers.vt = VT_BSTR;
    headers.bstrVal = NewBstr("");
    VARIANT_BOOL cancel = VARIANT_FALSE;

    VARIANT args[7];   // last first
    for (VARIANT& a : args)
        VariantInit(&a);
    args[6].vt = VT_DISPATCH;
    args[6].pdispVal = static_cast<IDispatch*>(this);
    VARIANT* byRef[] = {&url, &flags, &target, &postData, &headers};
    for (int i = 0; i < 5; ++i) {
        args[5 - i].vt = VT_BYREF | VT_VARIANT;
        args[5 - i].pvarVal = byRef[i];
    }
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = &cancel;

    Fire(kDispidBeforeNavigate2, args, 7);

    for (VARIANT* v : byRef)
        VariantClear(v);
    // A closed control starts nothing more.
    if (cancel != VARIANT_FALSE || !m_view)
        wk->webkit_policy_decision_ignore(decision);
    else
        wk->webkit_policy_decision_use(decision);
    g_object_unref(decision);
    g_object_unref(view);
    Release();
    return TRUE;
}

gboolean BrowserSite::DecideResponse(WebKitPolicyDecision* decision)
{
    // Silent: nothing is downloaded, neither what the server sends as an
    // attachment nor what the view cannot show.
    if (!m_bSilent)
        return FALSE;
    WebKitResponsePolicyDecision* rd = reinterpret_cast<WebKitResponsePolicyDecision*>(decision);
    WebKitURIResponse* response = wk->webkit_response_policy_decision_get_response(rd);
    SoupMessageHeaders* headers = response ? wk->webkit_uri_response_get_http_headers(response)
                                           : nullptr;
    const char* disposition =
        headers ? wk->soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    const bool attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
    if (!attachment && wk->webkit_response_policy_decision_is_mime_type_supported(rd))
        return FALSE;
    wk->webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean BrowserSite::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self)
{
    BrowserSite* site = static_cast<BrowserSite*>(self);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        return site->DecideNavigation(decision);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
        // A link with a target of its own: opened outside, never here.
        WebKitNavigationAction* action = wk->webkit_navigation_policy_decision_get_navigation_action(
            reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
        WebKitURIRequest* request = action ? wk->webkit_navigation_action_get_request(action)
                                           : nullptr;
        OpenOutside(request ? wk->webkit_uri_request_get_uri(request) : nullptr);
        wk->webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        return site->DecideResponse(decision);
    default:
        return FALSE;
    }
}

// window.open: opened outside, and no view is made for it.
GtkWidget* BrowserSite::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
    WebKitURIRequest* request = action ? wk->webkit_navigation_action_get_request(action) : nullptr;
    OpenOutside(request ? wk->webkit_uri_request_get_uri(request) : nullptr);
    return nullptr;
}

void BrowserSite::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self)
{
    // Only the top document's loads come here. A committed load is a new
    // top document, unknown until it reports.
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    BrowserSite* site = static_cast<BrowserSite*>(self);
    const char* uri = wk->webkit_web_view_get_uri(view);
    site->m_committedUri = uri ? uri : "";
    site->m_clickedLink.clear();
    site->m_bDocKnown = false;
    ++site->m_generation;
}

void BrowserSite::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                  gpointer self)
{
    JSCValue* report = result ? wk->webkit_javascript_result_get_js_value(result) : nullptr;
    if (report && wk->jsc_value_is_object(report))
        static_cast<BrowserSite*>(self)->DocumentReported(report);
}

void BrowserSite::DocumentReported(JSCValue* report)
{
    auto text = [report](const char* name) {
        std::string s;
        JSCValue* v = wk->jsc_value_object_get_property(report, name);
        if (v && wk->jsc_value_is_string(v)) {
            char* utf8 = wk->jsc_value_to_string(v);
            s = utf8 ? utf8 : "";
            g_free(utf8);
        }
        if (v)
            g_object_unref(v);
        return s;
    };
    JSCValue* topValue = wk->jsc_value_object_get_property(report, "top");
    const bool top = topValue && wk->jsc_value_to_boolean(topValue);
    if (topValue)
        g_object_unref(topValue);
    const std::string what = text("what");
    if (what == "link") {
        if (top)
            m_clickedLink = text("url");
        return;
    }

    if (top) {
        // HTML is what the document's own type says (a text file or a
        // picture shown by the view is a document too, but not HTML).
        const std::string type = text("type");
        const bool html = type == "text/html" || type == "application/xhtml+xml";
        m_docKind = !html ? DocumentKind::Other
                    : text("body") == "FRAMESET" ? DocumentKind::Frameset
                                                 : DocumentKind::Html;
        m_bDocKnown = true;
    }
    if (what != "complete" || !m_pSink)
        return;

    AddRef();   // the handler may close the control
    IDispatch* frame = top ? static_cast<IDispatch*>(this) : new (std::nothrow) FrameDispatch;
    if (frame) {
        VARIANT url;
        VariantInit(&url);
        url.vt = VT_BSTR;
        // The top document's address is the view's: for an error page (whose
        // own is about:blank) that is the address that failed.
        const char* viewUri = top && m_view ? wk->webkit_web_view_get_uri(m_view) : nullptr;
        url.bstrVal = NewBstr(viewUri ? viewUri : text("url").c_str());
        VARIANT args[2];   // last first
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        args[1].vt = VT_DISPATCH;
        args[1].pdispVal = frame;
        args[0].vt = VT_BYREF | VT_VARIANT;
        args[0].pvarVal = &url;
        Fire(kDispidDocumentComplete, args, 2);
        VariantClear(&url);
        if (!top)
            frame->Release();
    }
    Release();
}

// Silent: none of the view's own dialogs. A script dialog is answered as
// dismissed (an alert returns, confirm gives false, prompt null, and a
// leave-page question keeps the page); a request for credentials is
// refused; printing does nothing. Certificate errors need nothing here:
// WebKit refuses them by default and shows an error page, as it does for a
// page that cannot be loaded, without a dialog.
gboolean BrowserSite::OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self)
{
    return static_cast<BrowserSite*>(self)->m_bSilent;
}

gboolean BrowserSite::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                     gpointer self)
{
    if (!static_cast<BrowserSite*>(self)->m_bSilent)
        return FALSE;
    wk->webkit_authentication_request_cancel(request);
    return TRUE;
}

gboolean BrowserSite::OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self)
{
    return static_cast<BrowserSite*>(self)->m_bSilent;
}

// Downloads of this view. Silent: those that begin without a response
// decision (a link with a download attribute) are stopped here. Else the
// player is asked where to save each. The context is shared by every view.
void BrowserSite::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self)
{
    BrowserSite* site = static_cast<BrowserSite*>(self);
    if (!site->m_view || wk->webkit_download_get_web_view(download) != site->m_view)
        return;
    if (site->m_bSilent)
        wk->webkit_download_cancel(download);
    else
        AskWhereToSave(download);
}

}  // namespace

bool CreateBrowserControl(Wnd* w)
{
    // The clip holder now; the view inside it as soon as the site can make
    // it (see BrowserSite::Create).
    GtkWidget* holder = gtk_layout_new(nullptr, nullptr);
    if (!holder)
        return false;
    w->widget = holder;
    w->content = holder;
    BrowserSite* site = BrowserSite::Create(w);
    if (!site) {
        g_object_ref_sink(holder);
        gtk_widget_destroy(holder);
        g_object_unref(holder);
        w->widget = w->content = nullptr;
        return false;
    }
    w->site = site;
    // Events go to the dialog's event sink map, looked up at each event.
    site->ConnectEvents(ToHandle(w->parent), UINT(w->id));
    return true;
}

void DestroyBrowserControl(Wnd* w)
{
    CControlSite* site = w->site;
    if (!site)
        return;
    w->site = nullptr;
    CWnd* wrapper = CWnd::FromHandlePermanent(ToHandle(w));
    if (wrapper && wrapper->m_pCtrlSite == site)
        wrapper->m_pCtrlSite = nullptr;
    // Only this file makes the sites of browser windows.
    BrowserSite* browser = static_cast<BrowserSite*>(site);
    browser->Close();
    browser->Release();
}

}  // namespace vgtk
