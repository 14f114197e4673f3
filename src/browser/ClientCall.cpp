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
    // Names after the first name the method's arguments, and CppCall has
    // none: as the dispatch standard prescribes, each such slot is unknown.
    // A method name we do not have leaves every slot unknown, so that a
    // caller never invokes with an identifier it did not get from us.
    const bool known = lstrcmpW(rgszNames[0], L"CppCall") == 0;
    rgDispId[0] = known ? kDispidCppCall : DISPID_UNKNOWN;
    for (UINT i = 1; i < cNames; ++i)
        rgDispId[i] = DISPID_UNKNOWN;
    return known && cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

STDMETHODIMP ClientCall::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                EXCEPINFO*, UINT*)
{
    if (dispIdMember == kDispidCppCall)
        ::MessageBoxW(nullptr, L"您调用了CppCall", L"提示(C++)", MB_OK);
    return S_OK;
}
