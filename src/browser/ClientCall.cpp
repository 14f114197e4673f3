#include "ClientCall.h"

ClientCall::ClientCall() : m_lRefCount(1) {}

STDMETHODIMP ClientCall::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IDispatch))
        return E_NOINTERFACE;
    *ppvObject = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ClientCall::AddRef()
{
    return ULONG(InterlockedIncrement(&m_lRefCount));
}

STDMETHODIMP_(ULONG) ClientCall::Release()
{
    // Decided on the value of our own decrement: the object is not touched
    // after it is gone.
    const LONG lCount = InterlockedDecrement(&m_lRefCount);
    if (lCount == 0)
        delete this;
    return ULONG(lCount);
}

STDMETHODIMP ClientCall::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

STDMETHODIMP ClientCall::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

STDMETHODIMP ClientCall::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                       DISPID* rgDispId)
{
    if (!rgszNames || !rgDispId || cNames == 0 || !rgszNames[0])
        return E_INVALIDARG;
    if (lstrcmpW(rgszNames[0], L"CppCall") == 0) {
        rgDispId[0] = kDispidCppCall;
        return S_OK;
    }
    // A name we do not have: as the dispatch standard prescribes, every slot
    // unknown, so that a caller never invokes with an identifier it did not
    // get from us.
    for (UINT i = 0; i < cNames; ++i)
        rgDispId[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP ClientCall::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                EXCEPINFO*, UINT*)
{
    if (dispIdMember == kDispidCppCall)
        ::MessageBoxW(nullptr, L"您调用了CppCall", L"提示(C++)", MB_OK);
    return S_OK;
}
