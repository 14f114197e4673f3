// The document object of the browser control: IHTMLDocument2, its body
// element and the body's scroll setting. The kind of document was told by
// the page itself when it loaded (see gtk_browser.cpp); these objects only
// answer from it, and the one change they make, the scroll setting, goes
// back to the control.
#include "browser/gtk_document.h"

#include <cwchar>
#include <new>

namespace vgtk {
namespace {


// The body (or frameset) element. Its identity is the IHTMLElement face;
// the IHTMLBodyElement face exists only for a <body>.
class BodyElement final : public NoAutomation<IHTMLElement>,
                          public NoAutomation<IHTMLBodyElement> {
public:
    // The caller owns the first reference, since the count starts at 1. isBody is false for a
    // frameset, and generation names the page load this element belongs to.
    BodyElement(DocumentHost* host, bool isBody, unsigned generation)
        : m_host(host), m_isBody(isBody), m_generation(generation)
    {
        // The element takes its own reference on the host, so it can outlive the document that
        // made it. The destructor gives it back.
        m_host->AddRefHost();
    }

    // Both bases lead to an IUnknown, so each answer is cast to one chosen face: IUnknown,
    // IDispatch and IHTMLElement all give the same pointer, which keeps COM identity comparisons
    // true. A frameset asked for IHTMLBodyElement answers E_NOINTERFACE, with the out pointer
    // null.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch) ||
            IsEqualGUID(riid, IID_IHTMLElement))
            *ppv = static_cast<IHTMLElement*>(this);
        else if (m_isBody && IsEqualGUID(riid, IID_IHTMLBodyElement))
            *ppv = static_cast<IHTMLBodyElement*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ULONG(InterlockedIncrement(&m_lRefCount)); }
    ULONG Release() override
    {
        // The decremented value is kept in a local, because the member may no longer be read once
        // the object is deleted.
        const LONG n = InterlockedDecrement(&m_lRefCount);
        if (n == 0)
            delete this;
        return ULONG(n);
    }

    // "no" turns the page's scrolling off, "yes" and "auto" give it back
    // (the values the body's scroll attribute takes).
    HRESULT put_scroll(BSTR v) override
    {
        if (!v)
            return E_INVALIDARG;
        // Case does not matter: "NO" gives off = true, "Auto" gives off = false, and an empty
        // string or any other word is refused before the host is called.
        const bool off = wcscasecmp(v, L"no") == 0;
        if (!off && wcscasecmp(v, L"yes") != 0 && wcscasecmp(v, L"auto") != 0)
            return E_INVALIDARG;
        // The generation goes along so that an element kept from an earlier page cannot change the
        // scrolling of the one now shown: if it was made for load 3 and the page is load 4, the
        // host is to leave the page alone. S_OK therefore means the value was accepted, not that
        // the page changed.
        m_host->SetPageScroll(m_generation, off);
        return S_OK;
    }

    // The element's other properties are not kept on this platform.
    HRESULT put_background(BSTR) override { return E_NOTIMPL; }
    HRESULT get_background(BSTR* p) override { return NotKept(p); }
    HRESULT put_bgProperties(BSTR) override { return E_NOTIMPL; }
    HRESULT get_bgProperties(BSTR* p) override { return NotKept(p); }
    HRESULT put_leftMargin(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_leftMargin(VARIANT* p) override { return NotKept(p); }
    HRESULT put_topMargin(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_topMargin(VARIANT* p) override { return NotKept(p); }
    HRESULT put_rightMargin(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_rightMargin(VARIANT* p) override { return NotKept(p); }
    HRESULT put_bottomMargin(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_bottomMargin(VARIANT* p) override { return NotKept(p); }
    HRESULT put_noWrap(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_noWrap(VARIANT_BOOL* p) override { return NotKept(p); }
    HRESULT put_bgColor(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_bgColor(VARIANT* p) override { return NotKept(p); }
    HRESULT put_text(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_text(VARIANT* p) override { return NotKept(p); }
    HRESULT put_link(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_link(VARIANT* p) override { return NotKept(p); }
    HRESULT put_vLink(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_vLink(VARIANT* p) override { return NotKept(p); }
    HRESULT put_aLink(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_aLink(VARIANT* p) override { return NotKept(p); }
    HRESULT put_onload(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_onload(VARIANT* p) override { return NotKept(p); }
    HRESULT put_onunload(VARIANT) override { return E_NOTIMPL; }
    HRESULT get_onunload(VARIANT* p) override { return NotKept(p); }
    // The setting can be written but not read back, as no copy of it is kept here.
    HRESULT get_scroll(BSTR* p) override { return NotKept(p); }

private:
    // Private, so that the object ends only through Release and cannot be put on the stack.
    ~BodyElement() { m_host->ReleaseHost(); }

    // The getters share these overloads, chosen by the type of the out pointer. The out value is
    // set to empty along with the failure, so a caller who ignores the result does not use or free
    // garbage.
    static HRESULT NotKept(BSTR* p)
    {
        if (p)
            *p = nullptr;
        return E_NOTIMPL;
    }
    static HRESULT NotKept(VARIANT* p)
    {
        VariantInit(p);
        return E_NOTIMPL;
    }
    static HRESULT NotKept(VARIANT_BOOL* p)
    {
        if (p)
            *p = VARIANT_FALSE;
        return E_NOTIMPL;
    }

    // Starts at 1 for the creator, so get_body hands the new element out without another AddRef.
    LONG m_lRefCount = 1;
    DocumentHost* m_host;
    bool m_isBody;
    unsigned m_generation;
};

// Answers from the kind and generation fixed when it was made; it does not follow the control to a
// later page.
class Document final : public NoAutomation<IHTMLDocument2> {
public:
    Document(DocumentHost* host, DocumentKind kind, unsigned generation)
        : m_host(host), m_kind(kind), m_generation(generation)
    {
        m_host->AddRefHost();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // For a page that is not HTML the object still exists as a plain IDispatch, but asking it
        // for IHTMLDocument2 fails, which is how a caller tells the two apart.
        const bool html = m_kind != DocumentKind::Other;
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IDispatch) &&
            !(html && IsEqualGUID(riid, IID_IHTMLDocument2)))
            return E_NOINTERFACE;
        *ppv = static_cast<IHTMLDocument2*>(this);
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

    HRESULT get_Script(IDispatch** p) override
    {
        if (p)
            *p = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_all(IHTMLElementCollection** p) override
    {
        if (p)
            *p = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_body(IHTMLElement** p) override
    {
        if (!p)
            return E_POINTER;
        *p = nullptr;
        if (m_kind == DocumentKind::Other)
            return E_NOTIMPL;   // only reachable through a face it does not give
        // Each call makes a new element, so two calls give different pointers for the same body.
        // Only the Html kind gets the IHTMLBodyElement face; a frameset gets IHTMLElement alone.
        BodyElement* body = new (std::nothrow)
            BodyElement(m_host, m_kind == DocumentKind::Html, m_generation);
        if (!body)
            return E_OUTOFMEMORY;
        *p = static_cast<IHTMLElement*>(body);
        return S_OK;
    }

private:
    ~Document() { m_host->ReleaseHost(); }

    LONG m_lRefCount = 1;
    DocumentHost* m_host;
    DocumentKind m_kind;
    unsigned m_generation;
};

}  // namespace

// The kind and generation are copied into the document and passed on to each body element it
// makes. The caller must Release the result, which in turn lets go of the host.
IDispatch* NewDocument(DocumentHost* host, DocumentKind kind, unsigned generation)
{
    if (!host)
        return nullptr;
    Document* doc = new (std::nothrow) Document(host, kind, generation);
    return doc ? static_cast<IHTMLDocument2*>(doc) : nullptr;
}

}  // namespace vgtk
