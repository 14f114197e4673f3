/*
 * Construction builds a hidden browser instance in stages and keeps each result in a member; a
 * failed stage leaves the later ones null, and the destructor reads those members to undo just
 * what was reached. Create is a separate path that makes a second browser control in this object's
 * own window. In between, the COM methods answer the hidden instance as its site, frame and
 * document host, largely with fixed results. Those that report a window or rectangle depend on
 * GetHostWindow, which a derived class can override.
 */
#include "Explorer.h"

#include "ClientCall.h"
#include "WebBrowser.h"

#include <new>

// MFC's run-time creation uses the default constructor, so an object made that way also starts OLE
// and the hidden instance.
IMPLEMENT_DYNCREATE(CExplorer, CWnd)

CExplorer::CExplorer()
    : m_pExternal(nullptr), m_lRefCount(0), m_rcClient{0, 0, 0, 0}, m_pOleObject(nullptr),
      m_pInPlaceObject(nullptr), m_pStorage(nullptr), m_bOleInitialized(false)
{
    // Made before the OLE steps, so the bridge exists even when one of them fails. Its count
    // starts at one, and that reference is ours until the destructor.
    m_pExternal = new (std::nothrow) ClientCall;

    if (FAILED(::OleInitialize(nullptr)))
        return;
    // S_FALSE, meaning OLE was already initialized on this thread, counts as success here and
    // needs its own OleUninitialize as well.
    m_bOleInitialized = true;
    // With a null name the system picks a unique temporary file. OleCreate below needs this
    // storage for the new object.
    if (FAILED(::StgCreateDocfile(nullptr, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                  0, &m_pStorage))) {
        m_pStorage = nullptr;
        return;
    }
    void* pv = nullptr;
    // The site is handed out while this object is still under construction: virtual calls arriving
    // during OleCreate run CExplorer's own versions, not a derived class's overrides.
    if (FAILED(::OleCreate(CLSID_WebBrowser, IID_IOleObject, OLERENDER_DRAW, nullptr,
                           static_cast<IOleClientSite*>(this), m_pStorage, &pv)) ||
        !pv)
        return;
    m_pOleObject = static_cast<IOleObject*>(pv);
    pv = nullptr;
    if (SUCCEEDED(m_pOleObject->QueryInterface(IID_IOleInPlaceObject, &pv)))
        m_pInPlaceObject = static_cast<IOleInPlaceObject*>(pv);
}

CExplorer::~CExplorer()
{
    // The hidden instance still holds our client site: close it without
    // saving and take the site away, so that nothing calls into this object
    // once it is gone. Then let go of everything construction obtained.
    if (m_pInPlaceObject != nullptr) {
        // This is a second reference to the same browser object, so dropping it first leaves that
        // object alive for the Close below.
        m_pInPlaceObject->Release();
        m_pInPlaceObject = nullptr;
    }
    if (m_pOleObject != nullptr) {
        m_pOleObject->Close(OLECLOSE_NOSAVE);
        m_pOleObject->SetClientSite(nullptr);
        m_pOleObject->Release();
        m_pOleObject = nullptr;
    }
    if (m_pStorage != nullptr) {
        // The browser object was created on this storage, so the storage goes only after that
        // object has been closed and released.
        m_pStorage->Release();
        m_pStorage = nullptr;
    }
    if (m_pExternal != nullptr) {
        // Gives up only our reference. A caller that still holds one from GetExternal keeps the
        // bridge alive, since ClientCall deletes itself at zero.
        m_pExternal->Release();
        m_pExternal = nullptr;
    }
    // Comes after the releases above, because interface pointers must not be used once OLE is shut
    // down on the thread.
    if (m_bOleInitialized) {
        m_bOleInitialized = false;
        ::OleUninitialize();
    }
}

BOOL CExplorer::Create(LPCWSTR, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, UINT nID, CCreateContext*)
{
    // MFC's own control site hosts this instance, not the site methods below. It needs
    // AfxEnableControlContainer to have run, and does not depend on whether the constructor's OLE
    // steps succeeded.
    return CreateControl(CLSID_WebBrowser, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

HWND CExplorer::GetHostWindow() { return nullptr; }

void CExplorer::OnDocumentComplete() {}

void CExplorer::RefreshClientRect()
{
    // A failed GetClientRect also resets the rectangle, so no stale size survives. Client
    // coordinates start at zero: an 868 by 536 host area gives {0, 0, 868, 536}.
    HWND hWnd = GetHostWindow();
    if (!hWnd || !::GetClientRect(hWnd, &m_rcClient))
        m_rcClient = RECT{0, 0, 0, 0};
}

// ---------------------------------------------------------------------------
// IUnknown

STDMETHODIMP CExplorer::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    // Each interface base has its own address inside the object, so the cast decides which pointer
    // the caller gets. The frame also serves IOleInPlaceUIWindow, from which it derives.
    if (IsEqualGUID(riid, IID_IOleClientSite))
        *ppvObject = static_cast<IOleClientSite*>(this);
    else if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch))
        *ppvObject = static_cast<IDispatch*>(this);
    else if (IsEqualGUID(riid, IID_IDocHostUIHandler))
        *ppvObject = static_cast<IDocHostUIHandler*>(this);
    else if (IsEqualGUID(riid, IID_IOleInPlaceSite))
        *ppvObject = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualGUID(riid, IID_IOleInPlaceFrame) ||
             IsEqualGUID(riid, IID_IOleInPlaceUIWindow))
        *ppvObject = static_cast<IOleInPlaceFrame*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CExplorer::AddRef()
{
    // The count starts at zero, not one, as the owner of the C++ object holds no counted
    // reference.
    return ULONG(InterlockedIncrement(&m_lRefCount));
}

// The object lives as long as its dialog: releases only count.
STDMETHODIMP_(ULONG) CExplorer::Release()
{
    return ULONG(InterlockedDecrement(&m_lRefCount));
}

// ---------------------------------------------------------------------------
// IDispatch

STDMETHODIMP CExplorer::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
// With no names or type information on offer, a caller must already know the ids that Invoke
// answers.
STDMETHODIMP CExplorer::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

// The event arguments are ignored, so OnDocumentComplete is not told which frame or address
// finished. BeforeNavigate2 leaves its cancel argument untouched, and the navigation goes ahead.
STDMETHODIMP CExplorer::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                               EXCEPINFO*, UINT*)
{
    if (dispIdMember == Browser::kDocumentComplete) {
        OnDocumentComplete();
        return S_OK;
    }
    if (dispIdMember == Browser::kBeforeNavigate2)
        return S_OK;
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// IOleClientSite

STDMETHODIMP CExplorer::SaveObject() { return S_OK; }

STDMETHODIMP CExplorer::GetMoniker(DWORD, DWORD, IMoniker** ppmk)
{
    // The out pointer is cleared even though the call fails, so the caller is not left with an
    // uninitialized value.
    if (ppmk)
        *ppmk = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CExplorer::GetContainer(IOleContainer** ppContainer)
{
    if (ppContainer)
        *ppContainer = nullptr;
    return E_FAIL;
}

STDMETHODIMP CExplorer::ShowObject() { return S_OK; }
STDMETHODIMP CExplorer::OnShowWindow(BOOL) { return S_OK; }
STDMETHODIMP CExplorer::RequestNewObjectLayout() { return S_OK; }

// ---------------------------------------------------------------------------
// IOleWindow, IOleInPlaceSite

STDMETHODIMP CExplorer::GetWindow(HWND* phwnd)
{
    if (!phwnd)
        return E_POINTER;
    *phwnd = GetHostWindow();
    return S_OK;
}

STDMETHODIMP CExplorer::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// The hidden instance is never activated in place.
STDMETHODIMP CExplorer::CanInPlaceActivate() { return S_FALSE; }
STDMETHODIMP CExplorer::OnInPlaceActivate() { return S_OK; }
STDMETHODIMP CExplorer::OnUIActivate() { return S_OK; }

STDMETHODIMP CExplorer::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                         LPRECT lprcPosRect, LPRECT lprcClipRect,
                                         LPOLEINPLACEFRAMEINFO lpFrameInfo)
{
    if (ppFrame) {
        *ppFrame = static_cast<IOleInPlaceFrame*>(this);
        // This reference belongs to the caller, which releases the frame when done.
        AddRef();
    }
    // A null document window tells the object that the document window and the frame window are
    // the same.
    if (ppDoc)
        *ppDoc = nullptr;
    // Position and clip both get this fresh rectangle, so clipping cuts nothing off the object's
    // area.
    RefreshClientRect();
    if (lprcPosRect)
        *lprcPosRect = m_rcClient;
    if (lprcClipRect)
        *lprcClipRect = m_rcClient;
    if (lpFrameInfo) {
        lpFrameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
        lpFrameInfo->fMDIApp = FALSE;
        lpFrameInfo->hwndFrame = GetHostWindow();
        lpFrameInfo->haccel = nullptr;
        lpFrameInfo->cAccelEntries = 0;
    }
    return S_OK;
}

STDMETHODIMP CExplorer::Scroll(SIZE) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::OnUIDeactivate(BOOL) { return S_OK; }
STDMETHODIMP CExplorer::OnInPlaceDeactivate() { return S_OK; }
STDMETHODIMP CExplorer::DiscardUndoState() { return S_OK; }
STDMETHODIMP CExplorer::DeactivateAndUndo() { return S_OK; }
STDMETHODIMP CExplorer::OnPosRectChange(LPCRECT) { return S_OK; }

// ---------------------------------------------------------------------------
// IOleInPlaceUIWindow, IOleInPlaceFrame

STDMETHODIMP CExplorer::GetBorder(LPRECT lprectBorder)
{
    RefreshClientRect();
    if (lprectBorder)
        *lprectBorder = m_rcClient;
    return S_OK;
}

// Border space is granted but not recorded, so GetBorder goes on offering the whole client area.
STDMETHODIMP CExplorer::RequestBorderSpace(LPCBORDERWIDTHS) { return S_OK; }
STDMETHODIMP CExplorer::SetBorderSpace(LPCBORDERWIDTHS) { return S_OK; }
STDMETHODIMP CExplorer::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return S_OK; }
STDMETHODIMP CExplorer::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::RemoveMenus(HMENU) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::SetStatusText(LPCOLESTR) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::EnableModeless(BOOL) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::TranslateAccelerator(LPMSG, WORD) { return E_NOTIMPL; }

// ---------------------------------------------------------------------------
// IDocHostUIHandler

STDMETHODIMP CExplorer::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return E_NOTIMPL; }

// The flags are assigned, not combined: whatever the caller had set in dwFlags is replaced.
STDMETHODIMP CExplorer::GetHostInfo(DOCHOSTUIINFO* pInfo)
{
    // No scroll bars and no 3-D outer border; the rest of the record stays
    // as the caller filled it.
    if (pInfo)
        pInfo->dwFlags = DOCHOSTUIFLAG_SCROLL_NO | DOCHOSTUIFLAG_NO3DOUTERBORDER;
    return S_OK;
}

STDMETHODIMP CExplorer::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                               IOleInPlaceFrame*, IOleInPlaceUIWindow*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CExplorer::HideUI() { return E_NOTIMPL; }
STDMETHODIMP CExplorer::UpdateUI() { return E_NOTIMPL; }
STDMETHODIMP CExplorer::OnDocWindowActivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::OnFrameWindowActivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return E_NOTIMPL; }
// The document host's overload, told apart from the frame's by its parameters; neither handles the
// keystroke.
STDMETHODIMP CExplorer::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::GetOptionKeyPath(LPOLESTR*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::GetDropTarget(IDropTarget*, IDropTarget**) { return E_NOTIMPL; }

STDMETHODIMP CExplorer::GetExternal(IDispatch** ppDispatch)
{
    if (!ppDispatch)
        return E_POINTER;
    *ppDispatch = m_pExternal;
    // Counted for the caller. If the constructor could not allocate the bridge, the caller gets
    // S_OK with a null pointer.
    if (m_pExternal)
        m_pExternal->AddRef();
    return S_OK;
}

STDMETHODIMP CExplorer::TranslateUrl(DWORD, LPWSTR, LPWSTR*) { return E_NOTIMPL; }
STDMETHODIMP CExplorer::FilterDataObject(IDataObject*, IDataObject**) { return E_NOTIMPL; }
