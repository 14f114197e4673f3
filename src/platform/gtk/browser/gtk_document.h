// The document object that the browser control's Document property gives:
// IHTMLDocument2 over what the page reported of itself when it loaded. It
// needs no display, so tests build it with a host of their own.
#pragma once

#include "afxwin.h"

namespace vgtk {

// The parts of IDispatch these objects answer alike: no type information,
// no names, no members to invoke.
template <class Base>
struct NoAutomation : Base {
    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (pctinfo)
            *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo)
            *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
};

enum class DocumentKind {
    Html,       // an HTML page whose body is a <body>
    Frameset,   // an HTML page whose body is a <frameset>
    Other,      // text, an image, anything not HTML: no IHTMLDocument2
};

// What a document object asks of the control that made it. Each document
// and element object holds one reference to its host while it lives.
class DocumentHost {
public:
    virtual void AddRefHost() = 0;
    virtual void ReleaseHost() = 0;
    // Turns the scroll bars and scrolling of the top-level page off (or back
    // on), if the page is still the document `generation`.
    virtual void SetPageScroll(unsigned generation, bool off) = 0;

protected:
    ~DocumentHost() = default;
};

// A new document object with one reference for the caller (its IDispatch
// face), or null when memory runs out.
IDispatch* NewDocument(DocumentHost* host, DocumentKind kind, unsigned generation);

}  // namespace vgtk
