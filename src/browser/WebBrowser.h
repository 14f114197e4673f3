// The web browser control's operations and events that the launcher uses,
// by dispatch id. The control comes from a dialog template and is driven
// through its bound wrapper (CWnd::InvokeHelper); calls on a wrapper with no
// control do nothing.
#pragma once

#include "afxwin.h"

namespace Browser {

// Operations.
const DISPID kGoHome = 102;
const DISPID kNavigate = 104;
const DISPID kDocument = 203;
const DISPID kSilent = 551;

// Events: BeforeNavigate2(dispatch, URL, Flags, TargetFrameName, PostData,
// Headers, Cancel) and DocumentComplete(dispatch, URL).
const DISPID kBeforeNavigate2 = 250;
const DISPID kDocumentComplete = 259;

// Starts loading pszUrl and returns at once; the four optional arguments
// (flags, target frame, post data, headers) are left out.
inline void Navigate(CWnd& browser, LPCWSTR pszUrl)
{
    static const BYTE params[] = VTS_BSTR VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT;
    browser.InvokeHelper(kNavigate, DISPATCH_METHOD, VT_EMPTY, nullptr, params, pszUrl,
                         static_cast<VARIANT*>(nullptr), static_cast<VARIANT*>(nullptr),
                         static_cast<VARIANT*>(nullptr), static_cast<VARIANT*>(nullptr));
}

inline void GoHome(CWnd& browser)
{
    browser.InvokeHelper(kGoHome, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
}

// Silent mode: the control shows no dialog boxes of its own.
inline void PutSilent(CWnd& browser, BOOL bSilent)
{
    static const BYTE params[] = VTS_BOOL;
    browser.InvokeHelper(kSilent, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, params, bSilent);
}

// The current top-level document's dispatch pointer, or null; the caller
// releases it.
inline IDispatch* GetDocument(CWnd& browser)
{
    IDispatch* pDisp = nullptr;
    browser.InvokeHelper(kDocument, DISPATCH_PROPERTYGET, VT_DISPATCH, &pDisp, nullptr);
    return pDisp;
}

}  // namespace Browser
