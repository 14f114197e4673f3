// Automation, alike on both platforms: calls into a hosted control by
// dispatch id (its events are in afxevents.cpp).
#include "afxwin.h"

#include <new>
#include <vector>

// ---------------------------------------------------------------------------
// Control sites

BOOL CControlSite::SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy,
                                UINT nFlags)
{
    return ::SetWindowPos(hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
}

namespace {

// The arguments of one call, built from a VTS_ list; the BSTRs it made are
// freed with it.
struct DispArgs {
    std::vector<VARIANT> args;   // last argument first, as DISPPARAMS wants
    std::vector<BSTR> owned;
    ~DispArgs()
    {
        for (BSTR b : owned)
            SysFreeString(b);
    }
};

bool BuildArgs(const BYTE* pbParamInfo, va_list argList, DispArgs& out)
{
    std::vector<VARIANT> inOrder;
    for (const BYTE* p = pbParamInfo; p && *p; ++p) {
        VARIANT v;
        VariantInit(&v);
        switch (*p) {
        case VT_I4:
            v.vt = VT_I4;
            v.lVal = va_arg(argList, long);
            break;
        case VT_BOOL:
            v.vt = VT_BOOL;
            v.boolVal = va_arg(argList, BOOL) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case VT_BSTR: {
            LPCWSTR psz = va_arg(argList, LPCWSTR);
            v.vt = VT_BSTR;
            v.bstrVal = SysAllocString(psz ? psz : L"");
            if (!v.bstrVal)
                return false;
            out.owned.push_back(v.bstrVal);
            break;
        }
        case VT_DISPATCH:
            v.vt = VT_DISPATCH;
            v.pdispVal = va_arg(argList, IDispatch*);
            break;
        case VT_VARIANT: {
            const VARIANT* pv = va_arg(argList, const VARIANT*);
            if (pv)
                v = *pv;   // a shallow copy: the caller keeps what it holds
            break;
        }
        case VT_BOOL | VT_MFCBYREF: {
            // Not used by the launcher's calls; passed as a by-reference bool
            // would need a VARIANT_BOOL of our own, so it is refused.
            return false;
        }
        case VT_VARIANT | VT_MFCBYREF: {
            VARIANT* pv = va_arg(argList, VARIANT*);
            if (pv) {
                v.vt = VT_BYREF | VT_VARIANT;
                v.pvarVal = pv;
            } else {
                // Left out by the caller: the control sees an absent
                // optional argument.
                v.vt = VT_ERROR;
                v.scode = DISP_E_PARAMNOTFOUND;
            }
            break;
        }
        default:
            return false;
        }
        inOrder.push_back(v);
    }
    out.args.assign(inOrder.rbegin(), inOrder.rend());
    return true;
}

}  // namespace

HRESULT CControlSite::InvokeHelperV(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                                    const BYTE* pbParamInfo, va_list argList)
{
    IDispatch* pDispatch = GetControlDispatch();
    if (!pDispatch)
        return E_FAIL;
    DispArgs args;
    if (!BuildArgs(pbParamInfo, argList, args))
        return E_INVALIDARG;

    DISPPARAMS params = {};
    params.cArgs = UINT(args.args.size());
    params.rgvarg = args.args.empty() ? nullptr : args.args.data();
    // A property put passes its value as the one named argument.
    DISPID dispidNamed = DISPID_PROPERTYPUT;
    if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.cNamedArgs = 1;
        params.rgdispidNamedArgs = &dispidNamed;
    }

    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep = {};
    UINT argErr = 0;
    // The control stays alive for the call even if a handler lets it go.
    pDispatch->AddRef();
    HRESULT hr = pDispatch->Invoke(dwDispID, IID_NULL, 0, wFlags, &params,
                                   vtRet == VT_EMPTY ? nullptr : &result, &excep, &argErr);
    pDispatch->Release();
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);

    if (pvRet) {
        switch (vtRet) {
        case VT_DISPATCH: {
            IDispatch* pResult = nullptr;
            if (SUCCEEDED(hr) && result.vt == VT_DISPATCH) {
                pResult = result.pdispVal;   // the caller's reference now
                result.vt = VT_EMPTY;
            } else if (SUCCEEDED(hr) && result.vt == VT_UNKNOWN && result.punkVal) {
                void* pv = nullptr;
                if (SUCCEEDED(result.punkVal->QueryInterface(IID_IDispatch, &pv)))
                    pResult = static_cast<IDispatch*>(pv);
            }
            *static_cast<IDispatch**>(pvRet) = pResult;
            break;
        }
        case VT_BOOL:
            *static_cast<BOOL*>(pvRet) = SUCCEEDED(hr) && result.vt == VT_BOOL &&
                                         result.boolVal != VARIANT_FALSE;
            break;
        case VT_I4:
            *static_cast<long*>(pvRet) = SUCCEEDED(hr) && result.vt == VT_I4 ? result.lVal : 0;
            break;
        default:
            break;
        }
    }
    VariantClear(&result);
    return hr;
}

// ---------------------------------------------------------------------------
// CWnd

void CWnd::InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                        const BYTE* pbParamInfo, ...)
{
    if (!m_pCtrlSite) {
        // No control: nothing happens, and a result reads as empty.
        if (pvRet && vtRet == VT_DISPATCH)
            *static_cast<IDispatch**>(pvRet) = nullptr;
        return;
    }
    va_list argList;
    va_start(argList, pbParamInfo);
    m_pCtrlSite->InvokeHelperV(dwDispID, wFlags, vtRet, pvRet, pbParamInfo, argList);
    va_end(argList);
}

BOOL CWnd::Create(LPCWSTR, LPCWSTR, DWORD, const RECT&, CWnd*, UINT, CCreateContext*)
{
    return FALSE;
}
