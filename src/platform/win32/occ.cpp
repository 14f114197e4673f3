// The ActiveX control container: class-id controls of dialog templates are
// created here, sited in their dialog and torn down with it.
#include "afxocc.h"

#include <idispids.h>
#include <olectl.h>

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

namespace {

bool g_bContainerEnabled = false;
bool g_bOleStarted = false;   // this thread's OleInitialize succeeded

std::unordered_map<HWND, std::vector<COleControlSite*>>& SiteMap()
{
    static std::unordered_map<HWND, std::vector<COleControlSite*>> map;
    return map;
}

// The dialog initialisation message that carries a control's persisted state.
const WORD kLoadFromStream = 0x0376;
// ... and the one that fills a combo box with single-byte strings.
const WORD kComboAddString = 0x0403;

}  // namespace

void AfxEnableControlContainer() { g_bContainerEnabled = true; }
bool AfxOleContainerEnabled() { return g_bContainerEnabled; }

void AfxOleTerm()
{
    if (g_bOleStarted) {
        g_bOleStarted = false;
        ::OleUninitialize();
    }
}

// ---------------------------------------------------------------------------
// Template rewriting

namespace {

// Reads the DLGTEMPLATEEX and DLGITEMTEMPLATEEX records, bounded by the
// resource's size.
class TemplateReader {
public:
    TemplateReader(const BYTE* p, size_t cb) : m_p(p), m_cb(cb) {}
    size_t pos = 0;
    bool ok = true;

    template <class T> T Read()
    {
        T v{};
        if (pos + sizeof(T) > m_cb) {
            ok = false;
            return v;
        }
        memcpy(&v, m_p + pos, sizeof(T));
        pos += sizeof(T);
        return v;
    }
    void Align4() { pos = (pos + 3) & ~size_t(3); }
    // A string, a 0xFFFF-prefixed ordinal or an empty field; returns the
    // string (or empty) in *pstr.
    void SkipSzOrOrd(std::wstring* pstr = nullptr)
    {
        WORD w = Read<WORD>();
        if (!ok || w == 0)
            return;
        if (w == 0xFFFF) {
            Read<WORD>();
            return;
        }
        std::wstring s(1, wchar_t(w));
        for (;;) {
            WORD c = Read<WORD>();
            if (!ok || c == 0)
                break;
            s += wchar_t(c);
        }
        if (pstr)
            *pstr = s;
    }
    void SkipString() { SkipSzOrOrd(); }
    const BYTE* At(size_t off) const { return m_p + off; }

private:
    const BYTE* m_p;
    size_t m_cb;
};

void AppendAligned(std::vector<BYTE>& out, const BYTE* p, size_t cb)
{
    while (out.size() % 4)
        out.push_back(0);
    out.insert(out.end(), p, p + cb);
}

}  // namespace

bool COleDlgTemplate::Load(const void* pTemplate, size_t cb)
{
    bytes.clear();
    controls.clear();
    windowClass.clear();
    if (!pTemplate || cb == 0)
        return false;
    const BYTE* p = static_cast<const BYTE*>(pTemplate);
    TemplateReader r(p, cb);

    WORD dlgVer = r.Read<WORD>();
    WORD signature = r.Read<WORD>();
    if (!r.ok || dlgVer != 1 || signature != 0xFFFF) {
        // Not an extended template: the caller hands over the original.
        return false;
    }
    r.Read<DWORD>();                        // helpID
    r.Read<DWORD>();                        // exStyle
    DWORD style = r.Read<DWORD>();
    const size_t offCount = r.pos;
    WORD cItems = r.Read<WORD>();
    r.pos += 4 * sizeof(short);             // x, y, cx, cy
    r.SkipSzOrOrd();                        // menu
    r.SkipSzOrOrd(&windowClass);            // window class
    r.SkipString();                         // title
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        r.Read<WORD>();                     // point size
        r.Read<WORD>();                     // weight
        r.Read<BYTE>();                     // italic
        r.Read<BYTE>();                     // charset
        r.SkipString();                     // typeface
    }
    if (!r.ok)
        return false;

    std::vector<BYTE> out(p, p + r.pos);
    WORD cKept = 0;
    bool bHasPrev = false;
    UINT nPrevID = 0;
    for (WORD i = 0; i < cItems; ++i) {
        r.Align4();
        const size_t start = r.pos;
        r.Read<DWORD>();                    // helpID
        DWORD exStyle = r.Read<DWORD>();
        DWORD itemStyle = r.Read<DWORD>();
        short x = r.Read<short>(), y = r.Read<short>();
        short cx = r.Read<short>(), cy = r.Read<short>();
        DWORD id = r.Read<DWORD>();
        std::wstring cls;
        r.SkipSzOrOrd(&cls);
        r.SkipSzOrOrd();                    // title
        WORD cbExtra = r.Read<WORD>();
        r.pos += cbExtra;
        if (!r.ok || r.pos > cb)
            return bytes.clear(), controls.clear(), windowClass.clear(), false;

        CLSID clsid;
        if (cls.size() == 38 && cls[0] == L'{' &&
            SUCCEEDED(::CLSIDFromString(cls.c_str(), &clsid))) {
            Control c;
            c.clsid = clsid;
            c.nID = UINT(id);
            c.dwStyle = itemStyle;
            c.dwExStyle = exStyle;
            c.rcDlgUnits = {x, y, x + cx, y + cy};
            c.nPrevID = nPrevID;
            c.bHasPrev = bHasPrev;
            controls.push_back(c);
        } else {
            AppendAligned(out, p + start, r.pos - start);
            ++cKept;
        }
        nPrevID = UINT(id);
        bHasPrev = true;
    }
    memcpy(out.data() + offCount, &cKept, sizeof(cKept));
    bytes.swap(out);
    return true;
}

// ---------------------------------------------------------------------------
// Creating and destroying the dialog's controls

void AfxCreateOleControls(HWND hWndDlg, const std::vector<COleDlgTemplate::Control>& controls,
                          const std::vector<vres::DlgInitRecord>& init)
{
    if (controls.empty() || !g_bContainerEnabled || !::IsWindow(hWndDlg))
        return;
    if (!g_bOleStarted) {
        HRESULT hr = ::OleInitialize(nullptr);
        // S_FALSE: already started on this thread; it still needs balancing.
        if (FAILED(hr))
            return;
        g_bOleStarted = true;
    }

    for (const COleDlgTemplate::Control& c : controls) {
        // The control's persisted state, from its record in the dialog's
        // initialisation data.
        const BYTE* pState = nullptr;
        DWORD cbState = 0;
        for (const vres::DlgInitRecord& r : init) {
            if (r.controlId == c.nID && r.message == kLoadFromStream) {
                pState = r.data.data();
                cbState = DWORD(r.data.size());
                break;
            }
        }

        RECT rc = c.rcDlgUnits;
        ::MapDialogRect(hWndDlg, &rc);
        COleControlSite* pSite = new (std::nothrow) COleControlSite(hWndDlg, c.nID, rc);
        if (!pSite)
            continue;
        if (!pSite->CreateControl(c.clsid, c.dwStyle, pState, cbState)) {
            pSite->Release();
            continue;
        }
        // Keep the template's tab order: right after the item before it.
        HWND hPrev = c.bHasPrev ? ::GetDlgItem(hWndDlg, int(c.nPrevID)) : HWND_TOP;
        if (hPrev)
            ::SetWindowPos(pSite->m_hWnd, hPrev, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SiteMap()[hWndDlg].push_back(pSite);
    }
}

// Items of the dialog initialisation data that are not control states:
// combo-box strings.
void AfxFillDialogItems(HWND hWndDlg, const std::vector<vres::DlgInitRecord>& init)
{
    for (const vres::DlgInitRecord& r : init) {
        if (r.message == kComboAddString && !r.data.empty() && r.data.back() == 0)
            ::SendDlgItemMessageA(hWndDlg, r.controlId, CB_ADDSTRING, 0,
                                  reinterpret_cast<LPARAM>(r.data.data()));
    }
}

COleControlSite* AfxFindControlSite(HWND hWndDlg, UINT nID)
{
    auto it = SiteMap().find(hWndDlg);
    if (it == SiteMap().end())
        return nullptr;
    for (COleControlSite* pSite : it->second)
        if (pSite->m_nID == nID)
            return pSite;
    return nullptr;
}

void AfxDestroyOleControls(HWND hWndDlg)
{
    auto it = SiteMap().find(hWndDlg);
    if (it == SiteMap().end())
        return;
    std::vector<COleControlSite*> sites;
    sites.swap(it->second);
    SiteMap().erase(it);
    for (COleControlSite* pSite : sites) {
        // A wrapper bound to the control forgets its site with it.
        CWnd* pWnd = CWnd::FromHandlePermanent(pSite->m_hWnd);
        if (pWnd && pWnd->m_pCtrlSite == pSite)
            pWnd->m_pCtrlSite = nullptr;
        pSite->DestroyControl();
        pSite->Release();
    }
}

// ---------------------------------------------------------------------------
// The site

COleControlSite::COleControlSite(HWND hWndContainer, UINT nID, const RECT& rect)
    : m_hWndContainer(hWndContainer), m_nID(nID), m_rect(rect)
{
}

bool COleControlSite::CreateControl(REFCLSID clsid, DWORD dwStyle, const BYTE* pState,
                                    DWORD cbState)
{
    HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                    reinterpret_cast<void**>(&m_pObject));
    if (FAILED(hr) || !m_pObject) {
        m_pObject = nullptr;
        return false;
    }
    // The browser wants its site before its state (OLEMISC_SETCLIENTSITEFIRST);
    // any control accepts it that way.
    m_pObject->SetClientSite(this);

    IPersistStreamInit* pPersist = nullptr;
    if (SUCCEEDED(m_pObject->QueryInterface(IID_IPersistStreamInit,
                                            reinterpret_cast<void**>(&pPersist))) && pPersist) {
        bool bLoaded = false;
        if (pState && cbState) {
            HGLOBAL hMem = ::GlobalAlloc(GMEM_MOVEABLE, cbState);
            void* pMem = hMem ? ::GlobalLock(hMem) : nullptr;
            if (pMem) {
                memcpy(pMem, pState, cbState);
                ::GlobalUnlock(hMem);
                IStream* pStream = nullptr;
                if (SUCCEEDED(::CreateStreamOnHGlobal(hMem, TRUE, &pStream)) && pStream) {
                    hMem = nullptr;   // the stream owns it now
                    bLoaded = SUCCEEDED(pPersist->Load(pStream));
                    pStream->Release();
                }
            }
            if (hMem)
                ::GlobalFree(hMem);
        }
        if (!bLoaded)
            pPersist->InitNew();
        pPersist->Release();
    }

    // The extent in HIMETRIC, from the rectangle in pixels.
    HDC hdc = ::GetDC(nullptr);
    int dpiX = hdc ? ::GetDeviceCaps(hdc, LOGPIXELSX) : 96;
    int dpiY = hdc ? ::GetDeviceCaps(hdc, LOGPIXELSY) : 96;
    if (hdc)
        ::ReleaseDC(nullptr, hdc);
    SIZEL extent = {::MulDiv(m_rect.right - m_rect.left, 2540, dpiX ? dpiX : 96),
                    ::MulDiv(m_rect.bottom - m_rect.top, 2540, dpiY ? dpiY : 96)};
    m_pObject->SetExtent(DVASPECT_CONTENT, &extent);

    hr = m_pObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, m_hWndContainer, &m_rect);
    if (SUCCEEDED(hr) &&
        SUCCEEDED(m_pObject->QueryInterface(IID_IOleInPlaceObject,
                                            reinterpret_cast<void**>(&m_pInPlaceObject))) &&
        m_pInPlaceObject)
        m_pInPlaceObject->GetWindow(&m_hWnd);
    if (!m_hWnd || !::IsWindow(m_hWnd)) {
        m_hWnd = nullptr;
        DestroyControl();
        return false;
    }

    if (FAILED(m_pObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_pDispatch))))
        m_pDispatch = nullptr;

    // The dialog finds the control by its id (GetDlgItem, data exchange).
    ::SetWindowLongPtrW(m_hWnd, GWLP_ID, LONG_PTR(m_nID));
    ::ShowWindow(m_hWnd, (dwStyle & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    return true;
}

void COleControlSite::DestroyControl()
{
    // Event sinks advised on the control would be unadvised here, first.
    if (m_pDispatch) {
        m_pDispatch->Release();
        m_pDispatch = nullptr;
    }
    if (m_pInPlaceObject) {
        m_pInPlaceObject->InPlaceDeactivate();
        m_pInPlaceObject->Release();
        m_pInPlaceObject = nullptr;
    }
    if (m_pObject) {
        m_pObject->Close(OLECLOSE_NOSAVE);
        m_pObject->SetClientSite(nullptr);
        m_pObject->Release();
        m_pObject = nullptr;
    }
    m_hWnd = nullptr;
    m_hWndContainer = nullptr;
}

STDMETHODIMP COleControlSite::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
        *ppv = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite))
        *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(riid, IID_IOleInPlaceFrame) || IsEqualIID(riid, IID_IOleInPlaceUIWindow))
        *ppv = static_cast<IOleInPlaceFrame*>(this);
    else if (IsEqualIID(riid, IID_IDispatch))
        *ppv = static_cast<IDispatch*>(&m_xAmbientProps);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) COleControlSite::AddRef() { return ULONG(::InterlockedIncrement(&m_lRefCount)); }

STDMETHODIMP_(ULONG) COleControlSite::Release()
{
    LONG n = ::InterlockedDecrement(&m_lRefCount);
    if (n == 0)
        delete this;
    return ULONG(n);
}

STDMETHODIMP COleControlSite::SaveObject() { return E_NOTIMPL; }

STDMETHODIMP COleControlSite::GetMoniker(DWORD, DWORD, IMoniker** ppmk)
{
    if (ppmk)
        *ppmk = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP COleControlSite::GetContainer(IOleContainer** ppContainer)
{
    if (ppContainer)
        *ppContainer = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP COleControlSite::ShowObject() { return S_OK; }
STDMETHODIMP COleControlSite::OnShowWindow(BOOL) { return S_OK; }
STDMETHODIMP COleControlSite::RequestNewObjectLayout() { return E_NOTIMPL; }

STDMETHODIMP COleControlSite::GetWindow(HWND* phwnd)
{
    if (!phwnd)
        return E_POINTER;
    *phwnd = m_hWndContainer;
    return m_hWndContainer ? S_OK : E_FAIL;
}

STDMETHODIMP COleControlSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
STDMETHODIMP COleControlSite::CanInPlaceActivate() { return m_hWndContainer ? S_OK : S_FALSE; }
STDMETHODIMP COleControlSite::OnInPlaceActivate() { return S_OK; }
STDMETHODIMP COleControlSite::OnUIActivate() { return S_OK; }

STDMETHODIMP COleControlSite::GetWindowContext(IOleInPlaceFrame** ppFrame,
                                               IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                               LPRECT lprcClipRect,
                                               LPOLEINPLACEFRAMEINFO lpFrameInfo)
{
    if (ppFrame) {
        *ppFrame = this;
        AddRef();
    }
    if (ppDoc)
        *ppDoc = nullptr;   // the frame is the document window too
    if (lprcPosRect)
        *lprcPosRect = m_rect;
    if (lprcClipRect && !(m_hWndContainer && ::GetClientRect(m_hWndContainer, lprcClipRect)))
        *lprcClipRect = m_rect;
    if (lpFrameInfo) {
        lpFrameInfo->fMDIApp = FALSE;
        lpFrameInfo->hwndFrame = m_hWndContainer;
        lpFrameInfo->haccel = nullptr;
        lpFrameInfo->cAccelEntries = 0;
    }
    return S_OK;
}

STDMETHODIMP COleControlSite::Scroll(SIZE) { return E_NOTIMPL; }
STDMETHODIMP COleControlSite::OnUIDeactivate(BOOL) { return S_OK; }
STDMETHODIMP COleControlSite::OnInPlaceDeactivate() { return S_OK; }
STDMETHODIMP COleControlSite::DiscardUndoState() { return S_OK; }
STDMETHODIMP COleControlSite::DeactivateAndUndo() { return S_OK; }

STDMETHODIMP COleControlSite::OnPosRectChange(LPCRECT lprcPosRect)
{
    // The control asks for a new rectangle: grant it.
    if (!lprcPosRect)
        return E_INVALIDARG;
    m_rect = *lprcPosRect;
    if (m_pInPlaceObject) {
        RECT rcClip = m_rect;
        if (m_hWndContainer)
            ::GetClientRect(m_hWndContainer, &rcClip);
        m_pInPlaceObject->SetObjectRects(&m_rect, &rcClip);
    }
    return S_OK;
}

// No toolbars, menus or status bar to share with the control.
STDMETHODIMP COleControlSite::GetBorder(LPRECT) { return INPLACE_E_NOTOOLSPACE; }
STDMETHODIMP COleControlSite::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }
STDMETHODIMP COleControlSite::SetBorderSpace(LPCBORDERWIDTHS) { return OLE_E_INVALIDRECT; }
STDMETHODIMP COleControlSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return S_OK; }
STDMETHODIMP COleControlSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP COleControlSite::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
STDMETHODIMP COleControlSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
STDMETHODIMP COleControlSite::SetStatusText(LPCOLESTR) { return S_OK; }
STDMETHODIMP COleControlSite::EnableModeless(BOOL) { return S_OK; }
STDMETHODIMP COleControlSite::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }

// ---------------------------------------------------------------------------
// Ambient properties

bool COleControlSite::GetAmbientProperty(DISPID dispid, VARIANT* pvar)
{
    ::VariantInit(pvar);
    auto setBool = [pvar](bool b) {
        pvar->vt = VT_BOOL;
        pvar->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    };
    auto setI4 = [pvar](LONG l) {
        pvar->vt = VT_I4;
        pvar->lVal = l;
    };
    switch (dispid) {
    case DISPID_AMBIENT_USERMODE:
    case DISPID_AMBIENT_SUPPORTSMNEMONICS:
        setBool(true);
        return true;
    case DISPID_AMBIENT_UIDEAD:
    case DISPID_AMBIENT_SHOWGRABHANDLES:
    case DISPID_AMBIENT_SHOWHATCHING:
    case DISPID_AMBIENT_MESSAGEREFLECT:
    case DISPID_AMBIENT_DISPLAYASDEFAULT:
    case DISPID_AMBIENT_AUTOCLIP:
    case DISPID_AMBIENT_OFFLINEIFNOTCONNECTED:   // the browser: go online as needed
    case DISPID_AMBIENT_SILENT:                  // the browser: dialogs until told otherwise
        setBool(false);
        return true;
    case DISPID_AMBIENT_BACKCOLOR:
        setI4(LONG(0x80000000 | COLOR_BTNFACE));   // OLE_COLOR of a system colour
        return true;
    case DISPID_AMBIENT_FORECOLOR:
        setI4(LONG(0x80000000 | COLOR_BTNTEXT));
        return true;
    case DISPID_AMBIENT_LOCALEID:
        setI4(LONG(::GetUserDefaultLCID()));
        return true;
    case DISPID_AMBIENT_APPEARANCE:
        setI4(1);   // 3D
        return true;
    default:
        return false;
    }
}

STDMETHODIMP COleControlSite::AmbientProps::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IDispatch)) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return m_pSite->QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) COleControlSite::AmbientProps::AddRef() { return m_pSite->AddRef(); }
STDMETHODIMP_(ULONG) COleControlSite::AmbientProps::Release() { return m_pSite->Release(); }

STDMETHODIMP COleControlSite::AmbientProps::GetTypeInfoCount(UINT* pctinfo)
{
    if (!pctinfo)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

STDMETHODIMP COleControlSite::AmbientProps::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
{
    if (ppTInfo)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP COleControlSite::AmbientProps::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID,
                                                          DISPID*)
{
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP COleControlSite::AmbientProps::Invoke(DISPID dispid, REFIID, LCID, WORD wFlags,
                                                   DISPPARAMS*, VARIANT* pVarResult, EXCEPINFO*,
                                                   UINT*)
{
    if (!(wFlags & DISPATCH_PROPERTYGET))
        return DISP_E_MEMBERNOTFOUND;
    VARIANT v;
    if (!GetAmbientProperty(dispid, &v))
        return DISP_E_MEMBERNOTFOUND;
    if (pVarResult)
        *pVarResult = v;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Events

bool COleControlSite::AdviseSink(CEventSink*)
{
    return false;
}

void COleControlSite::UnadviseSink(CEventSink*) {}
