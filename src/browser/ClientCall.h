// The script bridge: the external dispatch object of the host object, whose
// one method CppCall answers with a message box.
#pragma once

#include "afxwin.h"

class ClientCall : public IDispatch {
public:
    // CppCall's dispatch id.
    static const DISPID kDispidCppCall = 100;

    ClientCall();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppvObject) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) override;

protected:
    // Only Release destroys it.
    virtual ~ClientCall() = default;

    LONG m_lRefCount;
};
