// The web browser control over WebKitGTK: a WebKitWebView that answers the
// control's dispatch ids (Navigate, GoHome, Silent, Document) and raises its
// events (BeforeNavigate2, DocumentComplete) into the dialog's event sink
// map, with the arguments the Windows control passes. This file is the
// control's automation face and its view's lifetime; the rest is by concern:
// - which navigations raise BeforeNavigate2, and the committed address and
//   clicked link that depends on: gtk_navigation.cpp;
// - the scripts in the page and their two message channels:
//   gtk_pagescripts.cpp;
// - new windows, responses, script dialogs, credentials, printing and the
//   hook-up of downloads: gtk_containment.cpp (downloads: gtk_download.cpp);
// - recovery from failures: gtk_recovery.cpp; the web session:
//   gtk_websession.cpp.
//
// The view's one decide-policy handler is here: it hands each decision to its
// owner. BeforeNavigate2 is raised inside it, synchronously, so that Cancel
// decides the navigation. WebKit's decision for the program's
// load_uri is the only place the event is raised for Navigate and GoHome, so
// it comes once. WebKit cannot tell a frame's decision from the top's, so
// the frame's dispatch pointer of BeforeNavigate2 is always the control's
// own.
#include "browser/gtk_browser.h"

#include "browser/gtk_containment.h"
#include "browser/gtk_document.h"
#include "browser/gtk_navigation.h"
#include "browser/gtk_pagescripts.h"
#include "browser/gtk_recovery.h"
#include "browser/gtk_webkit.h"
#include "browser/gtk_websession.h"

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
// maker and owner of its view and of the parts that watch it. Reference-counted: the window holds one
// reference until it goes, and so does every document object and every event
// in progress, so a handler that destroys the window inside an event returns
// to a live site, which then finds its view gone.
class BrowserSite final : public CControlSite, public IDispatch, public DocumentHost,
                          private TopCommitListener, private PageScriptListener {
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
    static void OnHolderPainted(GdkFrameClock* clock, gpointer self);
    static gboolean OnMakeViewIdle(gpointer self);
    void StopWaitingForPaint();

    HRESULT Navigate(const OLECHAR* url);
    HRESULT GetDocument(VARIANT* pVarResult);

    gboolean DecideNavigation(WebKitPolicyDecision* decision);
    // Delivers an event to the sink, if one is connected.
    void Fire(DISPID dispid, VARIANT* args, UINT count);

    // TopCommitListener: a new top document, unknown until it reports.
    void TopCommitted() override;
    // PageScriptListener
    void PageReported(const PageReport& report) override;
    void RetryChannelMessage(const std::string& what, const std::string& token) override
    {
        m_recovery.RetryChannelMessage(what, token);
    }

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

    LONG m_lRefCount = 1;
    Wnd* m_wnd;                       // the control's window; null once it has gone
    WebKitWebView* m_view = nullptr;  // referenced; null until made and once closed
    guint m_makeViewSource = 0;       // the idle that makes the view, while pending
    GdkFrameClock* m_paintClock = nullptr;   // referenced while its first paint is awaited
    std::string m_pendingUri;         // where to go once the view exists
    CEventSink* m_pSink = nullptr;    // referenced while connected
    // The top document: what it reported of itself (known once its report
    // came). The generation counts top documents, so a document object of an
    // earlier one changes nothing.
    bool m_bDocKnown = false;
    DocumentKind m_docKind = DocumentKind::Other;
    unsigned m_generation = 0;
    // The parts that watch the view (each detached before it goes).
    NavigationFilter m_filter;        // which navigations raise BeforeNavigate2
    PageScripts m_scripts;            // the page's reports and requests
    Containment m_containment;        // what pages may not do outside the control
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

// How long the view waits for the frame's first paint at most: a window
// manager may hold a window's paints back (or the window may be hidden at
// once), and the page must not wait on it for ever.
const guint kPaintWaitMs = 500;

void BrowserSite::OnHolderMapped(GtkWidget* holder, gpointer self)
{
    // GTK's map comes as the window is shown, before the X server has
    // exposed it: an idle from here often ran before the first paint, and
    // the engine's loading then held the frame's pixels back. The view is
    // made after the window's first paint instead.
    BrowserSite* site = static_cast<BrowserSite*>(self);
    g_signal_handlers_disconnect_by_func(holder, reinterpret_cast<gpointer>(OnHolderMapped), site);
    if (site->m_makeViewSource)
        return;
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(holder)) {
        site->m_paintClock = GDK_FRAME_CLOCK(g_object_ref(clock));
        g_signal_connect(clock, "after-paint", G_CALLBACK(OnHolderPainted), site);
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
        site->m_makeViewSource = g_timeout_add(kPaintWaitMs, OnMakeViewIdle, site);
    } else {
        site->m_makeViewSource = g_idle_add(OnMakeViewIdle, site);
    }
}

void BrowserSite::OnHolderPainted(GdkFrameClock*, gpointer self)
{
    BrowserSite* site = static_cast<BrowserSite*>(self);
    site->StopWaitingForPaint();
    // Out of the frame clock's dispatch, once the pixels are on their way.
    if (site->m_makeViewSource)
        g_source_remove(site->m_makeViewSource);
    site->m_makeViewSource = g_idle_add(OnMakeViewIdle, site);
}

void BrowserSite::StopWaitingForPaint()
{
    if (!m_paintClock)
        return;
    g_signal_handlers_disconnect_by_data(m_paintClock, this);
    g_object_unref(m_paintClock);
    m_paintClock = nullptr;
}

gboolean BrowserSite::OnMakeViewIdle(gpointer self)
{
    BrowserSite* site = static_cast<BrowserSite*>(self);
    site->m_makeViewSource = 0;
    site->StopWaitingForPaint();
    // The frame's pixels go to the X server before the engine's loading
    // holds this thread.
    gdk_display_flush(gdk_display_get_default());
    site->MakeView();   // without the engine the control stays empty
    return G_SOURCE_REMOVE;
}

bool BrowserSite::MakeView()
{
    if (!m_wnd || m_view || !(wk = LoadWebKit()))
        return false;
    // A WebKitWebView at its full size inside the GtkLayout of the visible
    // size, which clips it (the session's settings allow that:
    // gtk_websession.cpp). Each view has its own user content: the scripts
    // that report each document to this site.
    WebKitWebView* view = NewSessionWebView();
    if (!view)
        return false;
    GtkWidget* widget = GTK_WIDGET(view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    m_filter.Attach(view);
    m_filter.AddCommitListener(this);
    m_scripts.Attach(view, this);
    m_containment.Attach(view);
    m_recovery.Attach(view, &m_filter);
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
    StopWaitingForPaint();
    if (m_wnd && m_wnd->widget)
        g_signal_handlers_disconnect_by_data(m_wnd->widget, this);
    m_wnd = nullptr;
    WebKitWebView* view = m_view;
    if (!view)
        return;
    m_view = nullptr;
    m_recovery.Detach();
    m_containment.Detach();
    m_scripts.Detach();
    m_filter.Detach();
    g_signal_handlers_disconnect_by_data(view, this);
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
            m_containment.SetSilent(on);
            return S_OK;
        }
        if (wFlags & DISPATCH_PROPERTYGET) {
            if (pVarResult) {
                VariantInit(pVarResult);
                pVarResult->vt = VT_BOOL;
                pVarResult->boolVal = m_containment.Silent() ? VARIANT_TRUE : VARIANT_FALSE;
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
    m_scripts.SetScroll(off);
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

gboolean BrowserSite::DecideNavigation(WebKitPolicyDecision* decision)
{
    WebKitNavigationAction* action = wk->webkit_navigation_policy_decision_get_navigation_action(
        reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
    WebKitURIRequest* request = action ? wk->webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? wk->webkit_uri_request_get_uri(request) : nullptr;
    if (m_recovery.TakeOwnReload(uri))
        return FALSE;   // go ahead, unseen
    if (m_filter.AwaitsLinkReport(action, uri)) {
        AddRef();
        m_filter.AwaitLinkReport(uri);
        const bool closed = !m_view;
        Release();   // the last reference only once closed
        if (closed)
            return FALSE;
    }
    if (!m_filter.IsProgramsDecision(action, uri) || !m_pSink || !m_view) {
        m_recovery.NavigationStarts();
        return FALSE;   // WebKit's own decision: go ahead
    }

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
    if (cancel != VARIANT_FALSE || !m_view) {
        wk->webkit_policy_decision_ignore(decision);
    } else {
        m_recovery.NavigationStarts();
        wk->webkit_policy_decision_use(decision);
    }
    g_object_unref(decision);
    g_object_unref(view);
    Release();
    return TRUE;
}

// Each decision to its owner: navigations to the control, new windows and
// responses to containment (gtk_containment.cpp).
gboolean BrowserSite::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self)
{
    BrowserSite* site = static_cast<BrowserSite*>(self);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        return site->DecideNavigation(decision);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        return site->m_containment.DecideNewWindow(decision);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        return site->m_containment.DecideResponse(decision);
    default:
        return FALSE;
    }
}

void BrowserSite::TopCommitted()
{
    m_bDocKnown = false;
    ++m_generation;
}

void BrowserSite::PageReported(const PageReport& report)
{
    const bool top = report.top;
    const std::string& what = report.what;
    if (what == "link") {
        if (top)
            m_filter.LinkClicked(report.url, report.here);
        return;
    }

    if (top) {
        // HTML is what the document's own type says (a text file or a
        // picture shown by the view is a document too, but not HTML).
        const std::string& type = report.type;
        const bool html = type == "text/html" || type == "application/xhtml+xml";
        m_docKind = !html ? DocumentKind::Other
                    : report.body == "FRAMESET" ? DocumentKind::Frameset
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
        url.bstrVal = NewBstr(viewUri ? viewUri : report.url.c_str());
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
