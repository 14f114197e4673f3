// A hosted control's events, alike on both platforms: the sink the platform
// connects to the control, and delivery through the container window's event
// sink map.
#include "afxwin.h"

#include <new>

// ---------------------------------------------------------------------------
// Event sink maps

const AFX_EVENTSINKMAP* CCmdTarget::GetThisEventSinkMap()
{
    static const AFX_EVENTSINKMAP_ENTRY entries[] = {{0, 0, nullptr, nullptr}};
    static const AFX_EVENTSINKMAP map = {nullptr, entries};
    return &map;
}

const AFX_EVENTSINKMAP* CCmdTarget::GetEventSinkMap() const { return GetThisEventSinkMap(); }

HRESULT CCmdTarget::OnEvent(UINT nCtrlID, DISPID dispid, DISPPARAMS* pDispParams)
{
    for (const AFX_EVENTSINKMAP* map = GetEventSinkMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_EVENTSINKMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
            if (e->nCtrlID == nCtrlID && e->dispid == dispid)
                return e->pfn(this, pDispParams);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// The event sink

CEventSink::CEventSink(HWND hWndContainer, UINT nID)
    : m_iidEvents(IID_IDispatch), m_hWndContainer(hWndContainer), m_nID(nID)
{
}

HRESULT STDMETHODCALLTYPE CEventSink::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IDispatch) &&
        !IsEqualGUID(riid, m_iidEvents))
        return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CEventSink::AddRef() { return ULONG(InterlockedIncrement(&m_lRefCount)); }

ULONG STDMETHODCALLTYPE CEventSink::Release()
{
    const LONG n = InterlockedDecrement(&m_lRefCount);
    if (n == 0)
        delete this;
    return ULONG(n);
}

HRESULT STDMETHODCALLTYPE CEventSink::GetTypeInfoCount(UINT* pctinfo)
{
    if (pctinfo)
        *pctinfo = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
{
    if (ppTInfo)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD,
                                             DISPPARAMS* pDispParams, VARIANT*, EXCEPINFO*,
                                             UINT*)
{
    // The wrapper is looked up at each event: a dialog object that is gone
    // receives nothing.
    CWnd* pWnd = m_hWndContainer ? CWnd::FromHandlePermanent(m_hWndContainer) : nullptr;
    if (!pWnd)
        return S_OK;
    // The handler may run a modal loop that ends with the container's
    // destruction; keep this object alive until it returns.
    AddRef();
    const HRESULT hr = pWnd->OnEvent(m_nID, dispid, pDispParams);
    Release();
    return hr;
}

// ---------------------------------------------------------------------------
// Control sites

CControlSite::~CControlSite()
{
    // The platform's site disconnects in its own destructor, while it can
    // still unadvise; a sink left here is only let go (no virtual call from
    // a destructor).
    if (m_pEventSink) {
        m_pEventSink->m_hWndContainer = nullptr;
        m_pEventSink->Release();
        m_pEventSink = nullptr;
    }
}

bool CControlSite::ConnectEvents(HWND hWndContainer, UINT nID)
{
    if (m_pEventSink)
        return true;
    CEventSink* pSink = new (std::nothrow) CEventSink(hWndContainer, nID);
    if (!pSink)
        return false;
    if (!AdviseSink(pSink)) {
        pSink->Release();
        return false;
    }
    m_pEventSink = pSink;
    return true;
}

void CControlSite::DisconnectEvents()
{
    CEventSink* pSink = m_pEventSink;
    if (!pSink)
        return;
    m_pEventSink = nullptr;
    // An event already on its way finds no window to deliver to.
    pSink->m_hWndContainer = nullptr;
    UnadviseSink(pSink);
    pSink->Release();
}

