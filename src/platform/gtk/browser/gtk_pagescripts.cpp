// The page scripts and their message channels (see gtk_pagescripts.h).
#include "browser/gtk_pagescripts.h"

namespace vgtk {

const char kRetryChannel[] = "vornakRetry";

namespace {

// Our scripts run in a script world of their own: the page shares the DOM
// with them but cannot call them or post to their message channel.
const char kWorld[] = "vornak";
const char kChannel[] = "vornak";

// Injected into every frame once its document is parsed: reports the kind of
// document, then its completion (its load event, once, or a return from the
// page cache). Only the engine's own events count: a page can dispatch load
// and pageshow itself, but never trusted ones. Parents complete after their
// frames, so the reports come children first and the top document last. The
// top document also tells of the player's clicks on its links that the page
// let through (their default not prevented), before the navigation they
// start: that is how a step to a fragment of the top document is told from a
// frame's navigation to the same address, with whether the link is aimed at
// the top document itself (no target, or _self, _top or _parent there, by
// the link's own target or the page's base target) or at a frame. It is
// told by the last listener of all (moved to the end as each click begins),
// so the page has had its say; a click whose propagation the page stopped
// is not told (its step then counts as a navigation).
const char kReportScript[] = R"JS(
(function () {
  var h = window.webkit && window.webkit.messageHandlers &&
          window.webkit.messageHandlers.vornak;
  if (!h) return;
  var d = document, top = window === window.top, done = false;
  function post(what, url, here) {
    h.postMessage({what: what, top: top, url: url || location.href, here: !!here,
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
  if (!top) return;
  function aimedHere(a) {
    var t = a.getAttribute('target'), base;
    if (t === null) {
      base = d.querySelector('base[target]');
      t = base ? base.getAttribute('target') : '';
    }
    return t === '' || t === window.name || /^_(self|top|parent)$/i.test(t);
  }
  function clicked(e) {
    if (!e.isTrusted || e.defaultPrevented) return;
    var a = e.target && e.target.closest ? e.target.closest('a, area') : null;
    if (a && typeof a.href === 'string' && a.href) post('link', a.href, aimedHere(a));
  }
  window.addEventListener('click', function () {
    window.removeEventListener('click', clicked, false);
    window.addEventListener('click', clicked, false);
  }, true);
  window.addEventListener('click', clicked, false);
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

}  // namespace

WebKitUserContentManager* PageScripts::NewContent()
{
    const WebKitCalls* wk = LoadedWebKit();
    WebKitUserContentManager* content = wk->webkit_user_content_manager_new();
    if (!content)
        return nullptr;
    WebKitUserScript* script = wk->webkit_user_script_new_for_world(
        kReportScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kWorld, nullptr, nullptr);
    if (script) {
        wk->webkit_user_content_manager_add_script(content, script);
        wk->webkit_user_script_unref(script);
    }
    wk->webkit_user_content_manager_register_script_message_handler_in_world(content, kChannel,
                                                                            kWorld);
    wk->webkit_user_content_manager_register_script_message_handler(content, kRetryChannel);
    return content;
}

void PageScripts::Attach(WebKitWebView* view, PageScriptListener* listener)
{
    Detach();
    m_view = view;
    m_listener = listener;
    WebKitUserContentManager* content =
        LoadedWebKit()->webkit_web_view_get_user_content_manager(view);
    if (!content)
        return;
    g_signal_connect(content, (std::string("script-message-received::") + kChannel).c_str(),
                     G_CALLBACK(OnReport), this);
    g_signal_connect(content, (std::string("script-message-received::") + kRetryChannel).c_str(),
                     G_CALLBACK(OnRetry), this);
}

void PageScripts::Detach()
{
    if (m_view) {
        if (WebKitUserContentManager* content =
                LoadedWebKit()->webkit_web_view_get_user_content_manager(m_view))
            g_signal_handlers_disconnect_by_data(content, this);
    }
    m_view = nullptr;
    m_listener = nullptr;
}

void PageScripts::SetScroll(bool off)
{
    if (!m_view)
        return;
    std::string script = kScrollScript;
    script += off ? "(true);" : "(false);";
    // Nothing to wait for and nothing to call back.
    LoadedWebKit()->webkit_web_view_evaluate_javascript(m_view, script.c_str(),
                                                        gssize(script.size()), kWorld, nullptr,
                                                        nullptr, nullptr, nullptr);
}

namespace {

// A string property of a message object; empty when it is none.
std::string StringProperty(JSCValue* object, const char* name)
{
    const WebKitCalls* wk = LoadedWebKit();
    std::string t;
    JSCValue* v = wk->jsc_value_object_get_property(object, name);
    if (v && wk->jsc_value_is_string(v)) {
        char* utf8 = wk->jsc_value_to_string(v);
        t = utf8 ? utf8 : "";
        g_free(utf8);
    }
    if (v)
        g_object_unref(v);
    return t;
}

bool BoolProperty(JSCValue* object, const char* name)
{
    const WebKitCalls* wk = LoadedWebKit();
    JSCValue* v = wk->jsc_value_object_get_property(object, name);
    const bool b = v && wk->jsc_value_to_boolean(v);
    if (v)
        g_object_unref(v);
    return b;
}

JSCValue* MessageObject(WebKitJavascriptResult* result)
{
    const WebKitCalls* wk = LoadedWebKit();
    JSCValue* value = result ? wk->webkit_javascript_result_get_js_value(result) : nullptr;
    return value && wk->jsc_value_is_object(value) ? value : nullptr;
}

}  // namespace

void PageScripts::OnReport(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    PageScripts* s = static_cast<PageScripts*>(self);
    JSCValue* value = MessageObject(result);
    if (!s->m_listener || !value)
        return;
    PageReport report;
    report.top = BoolProperty(value, "top");
    report.here = BoolProperty(value, "here");
    report.what = StringProperty(value, "what");
    report.url = StringProperty(value, "url");
    report.type = StringProperty(value, "type");
    report.body = StringProperty(value, "body");
    s->m_listener->PageReported(report);
}

void PageScripts::OnRetry(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    PageScripts* s = static_cast<PageScripts*>(self);
    JSCValue* value = MessageObject(result);
    if (s->m_listener && value)
        s->m_listener->RetryChannelMessage(StringProperty(value, "what"),
                                           StringProperty(value, "token"));
}

}  // namespace vgtk
