// The ActiveX control container: class-id controls of dialog templates (and
// those CWnd::CreateControl asks for) are created here, sited in their
// parent, wired to its event sink map and torn down with it.
#include "afxocc.h"

#include <idispids.h>
#include <olectl.h>

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

namespace {

// Set by AfxEnableControlContainer and not cleared again here. AfxCreateControlSite returns null
// while it is false, so the call has to come before the first dialog with hosted controls.
bool g_bContainerEnabled = false;
bool g_bOleStarted = false;   // this thread's OleInitialize succeeded

// The sites of the hosted controls, keyed by parent window, in creation order. The vectors hold
// plain pointers that stand for the reference each site was constructed with: erasing an entry
// releases nothing, so AfxDestroyOleControls has to release the sites itself.
std::unordered_map<HWND, std::vector<COleControlSite*>>& SiteMap()
{
    static std::unordered_map<HWND, std::vector<COleControlSite*>> map;
    return map;
}

// The container starts OLE on its thread once, for every control after.
bool StartOle()
{
    // The flag pairs one successful OleInitialize with the one OleUninitialize in AfxOleTerm,
    // however many controls are created. After a failure it stays clear, so the next control tries
    // again.
    if (!g_bOleStarted) {
        // S_FALSE: already started on this thread; it still needs balancing.
        if (FAILED(::OleInitialize(nullptr)))
            return false;
        g_bOleStarted = true;
    }
    return true;
}

}  // namespace

void AfxEnableControlContainer() { g_bContainerEnabled = true; }
bool AfxOleContainerEnabled() { return g_bContainerEnabled; }

void AfxOleTerm()
{
    if (g_bOleStarted) {
        // Cleared first, so a second call does nothing and a control created later starts OLE
        // anew.
        g_bOleStarted = false;
        ::OleUninitialize();
    }
}

// ---------------------------------------------------------------------------
// Template rewriting: read with the shared parser, written back without the
// class-id controls in the form it came in.

namespace {

// In a template: the word before an ordinal, and the extended form's
// signature after its version.
const uint16_t kOrdinalMark = 0xFFFF;
const uint16_t kExtendedSignature = 0xFFFF;

// Appends template fields to a byte buffer. The fields are packed and may fall on odd offsets, so
// they are written byte by byte and not through wider pointers. Align4 measures from the start of
// the buffer, so out must begin where the template begins.
class TemplateWriter {
public:
    std::vector<BYTE> out;

    void Byte(BYTE b) { out.push_back(b); }
    void Word(uint16_t w)
    {
        // Low byte first, as the template stores it: 0x1234 becomes 34 12. DWord follows the same
        // order with its two words.
        Byte(BYTE(w & 0xFF));
        Byte(BYTE(w >> 8));
    }
    void DWord(uint32_t d)
    {
        Word(uint16_t(d & 0xFFFF));
        Word(uint16_t(d >> 16));
    }
    void Sz(const std::u16string& s)
    {
        for (char16_t c : s)
            Word(uint16_t(c));
        Word(0);
    }
    // An ordinal takes two words, the mark and the number. A name is its characters and a zero, so
    // an empty name comes out as a single zero word, which a template reads as no menu, the
    // standard class or no title.
    void SzOrOrd(const vres::ResId& id)
    {
        if (id.isId) {
            Word(kOrdinalMark);
            Word(id.id);
        } else {
            Sz(id.name);
        }
    }
    // Adds zero to three bytes: a size of 22 grows to 24, a size of 24 stays.
    void Align4()
    {
        while (out.size() % 4)
            Byte(0);
    }
};

// Writes t back in the form it was read from. The two forms differ in more than the header: the
// extended one puts the extended style before the style and adds help ids, so each branch has to
// keep its own order. The item count comes from t.items, so controls to be left out must be gone
// from it before the call.
std::vector<BYTE> WriteDialogTemplate(const vres::DialogTemplate& t)
{
    const bool bExtended = t.version == 1;
    TemplateWriter w;
    if (bExtended) {
        w.Word(1);
        w.Word(kExtendedSignature);
        w.DWord(t.helpId);
        w.DWord(t.exStyle);
        w.DWord(t.style);
    } else {
        w.DWord(t.style);
        w.DWord(t.exStyle);
    }
    w.Word(uint16_t(t.items.size()));
    for (int16_t v : {t.x, t.y, t.cx, t.cy})
        w.Word(uint16_t(v));
    w.SzOrOrd(t.menu);
    w.SzOrOrd(t.windowClass);
    w.Sz(t.title);
    // A reader decides by this same style bit whether font data follows. Writing the block without
    // the bit, or leaving it out with the bit set, would shift all items after it.
    if (t.style & DS_SETFONT) {
        w.Word(t.pointSize);
        if (bExtended) {
            w.Word(t.weight);
            w.Byte(t.italic);
            w.Byte(t.charset);
        }
        w.Sz(t.typeface);
    }
    for (const vres::DialogItem& item : t.items) {
        // Each item starts on a four-byte boundary. Padding goes before an item and not after it,
        // so the last one leaves no trailing bytes.
        w.Align4();
        if (bExtended) {
            w.DWord(item.helpId);
            w.DWord(item.exStyle);
            w.DWord(item.style);
        } else {
            w.DWord(item.style);
            w.DWord(item.exStyle);
        }
        for (int16_t v : {item.x, item.y, item.cx, item.cy})
            w.Word(uint16_t(v));
        // The id is 32 bits wide in the extended form and 16 in the old one; the wrong width would
        // misplace the class name that follows.
        if (bExtended)
            w.DWord(item.id);
        else
            w.Word(uint16_t(item.id));
        w.SzOrOrd(item.windowClass);
        w.SzOrOrd(item.title);
        // The old form counts the count's own word too.
        const size_t cbExtra = item.extra.size();
        // Six bytes of creation data are counted as 6 in the extended form and as 8 in the old
        // one; no data gives 0 in both.
        w.Word(uint16_t(bExtended ? cbExtra : (cbExtra ? cbExtra + 2 : 0)));
        w.out.insert(w.out.end(), item.extra.begin(), item.extra.end());
    }
    // The move is needed because out is a member of the local writer, not a local itself: a plain
    // return would copy the buffer.
    return std::move(w.out);
}

// The class id a template item names as "{...}", if it does.
bool ItemClassId(const vres::DialogItem& item, CLSID* pClsid)
{
    // A class id in braces has 38 characters: 32 hex digits, 4 hyphens and 2 braces. The test
    // turns away ordinals and ordinary class names cheaply; CLSIDFromString then decides whether
    // the rest is well formed.
    if (item.windowClass.isId || item.windowClass.name.size() != 38 ||
        item.windowClass.name[0] != u'{')
        return false;
    // Both character types are 16 bits wide on Windows, so the name is copied unit for unit.
    std::wstring name(item.windowClass.name.begin(), item.windowClass.name.end());
    return SUCCEEDED(::CLSIDFromString(name.c_str(), pClsid));
}

}  // namespace

bool COleDlgTemplate::Load(const void* pTemplate, size_t cb)
{
    // All results are reset before parsing, so the object can be reused and a failed load leaves
    // nothing of an earlier template behind.
    bytes.clear();
    controls.clear();
    windowClass = vres::ResId();
    vres::DialogTemplate t;
    if (!pTemplate || !vres::ParseDialogTemplate(static_cast<const uint8_t*>(pTemplate), cb, t))
        return false;
    windowClass = t.windowClass;

    // The ordinary items are copied here while t.items stays whole, because the loop still looks
    // up each control's predecessor in the full list.
    std::vector<vres::DialogItem> kept;
    for (size_t i = 0; i < t.items.size(); ++i) {
        const vres::DialogItem& item = t.items[i];
        CLSID clsid;
        if (!ItemClassId(item, &clsid)) {
            kept.push_back(item);
            continue;
        }
        Control c;
        c.clsid = clsid;
        c.nID = UINT(item.id);
        c.dwStyle = item.style;
        c.dwExStyle = item.exStyle;
        // The template gives position and size, the rectangle wants edges: an item at 10,20 sized
        // 100 by 50 becomes 10,20,110,70.
        c.rcDlgUnits = {item.x, item.y, item.x + item.cx, item.y + item.cy};
        c.bHasPrev = i > 0;
        // The predecessor may itself be a class-id control. Since the controls are created in
        // template order and given their ids, its window can already be found by the time this one
        // is placed.
        c.nPrevID = i > 0 ? UINT(t.items[i - 1].id) : 0;
        controls.push_back(c);
    }
    if (controls.empty()) {
        // Nothing to take out: the dialog manager gets the original.
        const BYTE* p = static_cast<const BYTE*>(pTemplate);
        bytes.assign(p, p + cb);
        return true;
    }
    // From here on t lists just the ordinary items, and the writer takes both the items and their
    // count from it.
    t.items.swap(kept);
    bytes = WriteDialogTemplate(t);
    return true;
}

// ---------------------------------------------------------------------------
// Creating and destroying the hosted controls

COleControlSite* AfxCreateControlSite(HWND hWndParent, REFCLSID clsid, UINT nID, DWORD dwStyle,
                                      const RECT& rect, const BYTE* pState, DWORD cbState)
{
    // StartOle comes last, so OLE is not started for a call that the first two tests turn away.
    if (!g_bContainerEnabled || !::IsWindow(hWndParent) || !StartOle())
        return nullptr;
    COleControlSite* pSite = new (std::nothrow) COleControlSite(hWndParent, nID, rect);
    if (!pSite)
        return nullptr;
    if (!pSite->CreateControl(clsid, dwStyle, pState, cbState)) {
        // The site is released, not deleted: CreateControl has already cut its links, but a
        // control that still holds a reference keeps the object alive until it lets go.
        pSite->Release();
        return nullptr;
    }
    // The site is listed once its control is complete, so lookups do not meet a half-built one. It
    // is listed before its events are connected, so a handler that runs during the connection can
    // already find it.
    SiteMap()[hWndParent].push_back(pSite);
    // A control whose events cannot be connected still works; its events
    // are not heard.
    pSite->ConnectEvents(hWndParent, nID);
    return pSite;
}

void AfxCreateOleControls(HWND hWndDlg, const std::vector<COleDlgTemplate::Control>& controls,
                          const std::vector<vres::DlgInitRecord>& init)
{
    for (const COleDlgTemplate::Control& c : controls) {
        // The control's persisted state, from its record in the dialog's
        // initialisation data.
        const BYTE* pState = nullptr;
        DWORD cbState = 0;
        for (const vres::DlgInitRecord& r : init) {
            // The first record with the control's id and this message wins. Without one pState
            // stays null and CreateControl starts the control new. The pointer leads into init,
            // which must stay unchanged during the call.
            if (r.controlId == c.nID && r.message == WM_OCC_LOADFROMSTREAM) {
                pState = r.data.data();
                cbState = DWORD(r.data.size());
                break;
            }
        }
        // Dialog units depend on the dialog's font, so they can be converted only now that the
        // window exists.
        RECT rc = c.rcDlgUnits;
        ::MapDialogRect(hWndDlg, &rc);
        COleControlSite* pSite =
            AfxCreateControlSite(hWndDlg, c.clsid, c.nID, c.dwStyle, rc, pState, cbState);
        if (!pSite)
            continue;
        // Keep the template's tab order: right after the item before it.
        HWND hPrev = c.bHasPrev ? ::GetDlgItem(hWndDlg, int(c.nPrevID)) : HWND_TOP;
        if (hPrev)
            ::SetWindowPos(pSite->m_hWnd, hPrev, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Items of the dialog initialisation data that are not control states:
// combo-box strings.
void AfxFillDialogItems(HWND hWndDlg, const std::vector<vres::DlgInitRecord>& init)
{
    for (const vres::DlgInitRecord& r : init) {
        // The record's data is passed on as a zero-terminated ANSI string, hence the A call. A
        // record without a final zero is skipped, since the combo box would read past its end. The
        // 16-bit message number serves just to recognise the record; today's CB_ADDSTRING is what
        // gets sent.
        if (r.message == WIN16_CB_ADDSTRING && !r.data.empty() && r.data.back() == 0)
            ::SendDlgItemMessageA(hWndDlg, r.controlId, CB_ADDSTRING, 0,
                                  reinterpret_cast<LPARAM>(r.data.data()));
    }
}

COleControlSite* AfxFindControlSite(HWND hWndParent, UINT nID)
{
    // Uses find and not the index operator, which would add an empty entry for a window that hosts
    // nothing. Where two controls share an id, the one created first is returned.
    auto it = SiteMap().find(hWndParent);
    if (it == SiteMap().end())
        return nullptr;
    for (COleControlSite* pSite : it->second)
        if (pSite->m_nID == nID)
            return pSite;
    return nullptr;
}

bool AfxPreTranslateControlKey(MSG* pMsg)
{
    if (!pMsg || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST)
        return false;
    // The control's window, or one of the control's own windows inside it.
    for (HWND h = pMsg->hwnd; h && (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD);) {
        // The loop goes on for child windows only, because for a popup GetParent would give the
        // owner and the walk would leave the window the key belongs to.
        HWND hParent = ::GetParent(h);
        auto it = SiteMap().find(hParent);
        // A key for an edit window two levels inside a control finds no match at first. The walk
        // climbs until h is the control's own window and hParent its container, and that control's
        // answer is final.
        if (it != SiteMap().end()) {
            for (COleControlSite* pSite : it->second)
                if (pSite->m_hWnd == h)
                    return pSite->TranslateKey(pMsg);
        }
        h = hParent;
    }
    return false;
}

void AfxDestroyOleControls(HWND hWndParent)
{
    auto it = SiteMap().find(hWndParent);
    if (it == SiteMap().end())
        return;
    // The sites are moved to a local list and the entry is erased before any control is closed.
    // Closing runs the control's code, which may come back to this map; it then finds no dying
    // site, and the loop's list cannot change under it.
    std::vector<COleControlSite*> sites;
    sites.swap(it->second);
    SiteMap().erase(it);
    for (COleControlSite* pSite : sites) {
        // A wrapper bound to the control forgets its site with it.
        CWnd* pWnd = CWnd::FromHandlePermanent(pSite->m_hWnd);
        // The wrapper had to be looked up before DestroyControl, which clears m_hWnd. A wrapper
        // that is bound to another site keeps its link.
        if (pWnd && pWnd->m_pCtrlSite == pSite)
            pWnd->m_pCtrlSite = nullptr;
        pSite->DestroyControl();
        // Gives up the reference the map stood for; the site goes now or when the control drops
        // its last one.
        pSite->Release();
    }
}

// ---------------------------------------------------------------------------
// The site

COleControlSite::COleControlSite(HWND hWndContainer, UINT nID, const RECT& rect)
    : m_hWndContainer(hWndContainer), m_nID(nID), m_rect(rect)
{
}

COleControlSite::~COleControlSite()
{
    // Here, not in the base: the base cannot reach UnadviseSink any more.
    DisconnectEvents();
}

bool COleControlSite::CreateControl(REFCLSID clsid, DWORD dwStyle, const BYTE* pState,
                                    DWORD cbState)
{
    m_clsid = clsid;
    // In-process servers only. The pointer is tested as well as the result, and a failure here
    // leaves nothing to release but the site itself.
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
        // CreateStreamOnHGlobal needs movable global memory, so the state is copied into such a
        // block. The caller's bytes stay untouched.
        if (pState && cbState) {
            HGLOBAL hMem = ::GlobalAlloc(GMEM_MOVEABLE, cbState);
            void* pMem = hMem ? ::GlobalLock(hMem) : nullptr;
            if (pMem) {
                memcpy(pMem, pState, cbState);
                ::GlobalUnlock(hMem);
                IStream* pStream = nullptr;
                if (SUCCEEDED(::CreateStreamOnHGlobal(hMem, TRUE, &pStream)) && pStream) {
                    // With TRUE passed above, releasing the stream frees the block. Clearing hMem
                    // keeps the GlobalFree below from freeing it a second time; if no stream was
                    // made, hMem is still ours and is freed there.
                    hMem = nullptr;   // the stream owns it now
                    bLoaded = SUCCEEDED(pPersist->Load(pStream));
                    pStream->Release();
                }
            }
            if (hMem)
                ::GlobalFree(hMem);
        }
        // Reached with no state and also when some step of loading it failed, so that the control
        // starts from its defaults.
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
    // An inch is 2540 HIMETRIC units: 192 pixels at 96 per inch give 5080. The divisor is checked
    // for zero because MulDiv then returns -1, which would pass for an extent.
    SIZEL extent = {::MulDiv(m_rect.right - m_rect.left, 2540, dpiX ? dpiX : 96),
                    ::MulDiv(m_rect.bottom - m_rect.top, 2540, dpiY ? dpiY : 96)};
    m_pObject->SetExtent(DVASPECT_CONTENT, &extent);

    // The control calls back into this site during activation, for instance for GetWindowContext,
    // so m_hWndContainer and m_rect must already be right. If it asks for another rectangle now,
    // MoveControl just records it, as neither m_pInPlaceObject nor m_hWnd is set yet.
    hr = m_pObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, this, 0, m_hWndContainer, &m_rect);
    if (SUCCEEDED(hr) &&
        SUCCEEDED(m_pObject->QueryInterface(IID_IOleInPlaceObject,
                                            reinterpret_cast<void**>(&m_pInPlaceObject))) &&
        m_pInPlaceObject)
        m_pInPlaceObject->GetWindow(&m_hWnd);
    // A control counts as created only if it has a window, as the id, tab order and key routing
    // all depend on one. DestroyControl takes back whatever was obtained up to here.
    if (!m_hWnd || !::IsWindow(m_hWnd)) {
        m_hWnd = nullptr;
        DestroyControl();
        return false;
    }

    // Automation is optional: a control without it is still hosted, and GetControlDispatch then
    // returns null.
    if (FAILED(m_pObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_pDispatch))))
        m_pDispatch = nullptr;

    // The parent finds the control by its id (GetDlgItem, data exchange).
    ::SetWindowLongPtrW(m_hWnd, GWLP_ID, LONG_PTR(m_nID));
    ::ShowWindow(m_hWnd, (dwStyle & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    return true;
}

// Each pointer is cleared once released, so this also serves a control that was only partly
// created and does nothing harmful when called again.
void COleControlSite::DestroyControl()
{
    // No event reaches the parent once its control starts to go.
    DisconnectEvents();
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
        // Makes the control give up its reference to this site. Site and control hold each other,
        // and without this neither count would reach zero.
        m_pObject->SetClientSite(nullptr);
        m_pObject->Release();
        m_pObject = nullptr;
    }
    // A control may already have withdrawn its active object through SetActiveObject while it was
    // deactivated above; the pointer is then null here.
    if (m_pActiveObject) {
        m_pActiveObject->Release();
        m_pActiveObject = nullptr;
    }
    m_hWnd = nullptr;
    // Callbacks that arrive late see that the container is gone: GetWindow fails and
    // CanInPlaceActivate answers S_FALSE.
    m_hWndContainer = nullptr;
}

bool COleControlSite::TranslateKey(MSG* pMsg)
{
    IOleInPlaceActiveObject* pActive = m_pActiveObject;
    if (!pActive)
        return false;
    // It may let itself go while translating.
    pActive->AddRef();
    // S_OK alone means the key was used up; S_FALSE or an error leaves the message to the caller.
    // The call goes through the local pointer because SetActiveObject may replace the member
    // meanwhile.
    const bool bTaken = pActive->TranslateAccelerator(pMsg) == S_OK;
    pActive->Release();
    return bTaken;
}

RECT COleControlSite::ClipRect() const
{
    // The control's own rectangle is the fallback once the container is gone; otherwise it is
    // replaced by the parent's whole client area, in the same coordinates.
    RECT rc = m_rect;
    if (m_hWndContainer)
        ::GetClientRect(m_hWndContainer, &rc);
    return rc;
}

void COleControlSite::MoveControl(const RECT& rc)
{
    // Stored before the control is told, so that a GetWindowContext call made from within
    // SetObjectRects already gets the new rectangle.
    m_rect = rc;
    if (m_pInPlaceObject) {
        const RECT rcClip = ClipRect();
        m_pInPlaceObject->SetObjectRects(&m_rect, &rcClip);
    }
    // A control that does not place its window itself is placed here.
    if (m_hWnd && m_hWndContainer) {
        // The window's rectangle comes in screen coordinates and is mapped to the parent's before
        // comparing. If the control has already moved its window there, no second move is made.
        RECT rcNow = {0, 0, 0, 0};
        ::GetWindowRect(m_hWnd, &rcNow);
        ::MapWindowPoints(nullptr, m_hWndContainer, reinterpret_cast<POINT*>(&rcNow), 2);
        if (!::EqualRect(&rcNow, &m_rect))
            ::SetWindowPos(m_hWnd, nullptr, m_rect.left, m_rect.top, m_rect.right - m_rect.left,
                           m_rect.bottom - m_rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

BOOL COleControlSite::SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy,
                                   UINT nFlags)
{
    if (!hWnd || hWnd != m_hWnd)
        return CControlSite::SetWindowPos(hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
    // Entered if at least one of moving and resizing is wanted; a call that changes just the
    // stacking or visibility leaves m_rect alone.
    if ((nFlags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        RECT rc = m_rect;
        // Offsetting keeps the size: 10,10,110,60 moved to 30,40 becomes 30,40,130,90. The size is
        // applied afterwards, from the new left and top edges.
        if (!(nFlags & SWP_NOMOVE))
            ::OffsetRect(&rc, x - rc.left, y - rc.top);
        if (!(nFlags & SWP_NOSIZE)) {
            // A negative width or height becomes zero, so the rectangle does not turn inside out.
            rc.right = rc.left + (cx > 0 ? cx : 0);
            rc.bottom = rc.top + (cy > 0 ? cy : 0);
        }
        MoveControl(rc);
    }
    // The stacking, showing and activation parts go to the window itself.
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, 0, 0, 0, 0, nFlags | SWP_NOMOVE | SWP_NOSIZE);
}

STDMETHODIMP COleControlSite::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // COM compares objects by their IUnknown pointer. This class has several bases that derive
    // from IUnknown, so one fixed face has to answer for it.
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
    // One count serves all faces, the ambient properties included, so this holds for whichever
    // branch was taken.
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) COleControlSite::AddRef() { return ULONG(::InterlockedIncrement(&m_lRefCount)); }

STDMETHODIMP_(ULONG) COleControlSite::Release()
{
    // The new count is kept in a local because the member is gone after the delete.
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
        // The caller owns the frame pointer it receives and will release it.
        AddRef();
    }
    if (ppDoc)
        *ppDoc = nullptr;   // the frame is the document window too
    if (lprcPosRect)
        *lprcPosRect = m_rect;
    if (lprcClipRect)
        *lprcClipRect = ClipRect();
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
    MoveControl(*lprcPosRect);
    return S_OK;
}

// No toolbars, menus or status bar to share with the control.
STDMETHODIMP COleControlSite::GetBorder(LPRECT) { return INPLACE_E_NOTOOLSPACE; }
STDMETHODIMP COleControlSite::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }
STDMETHODIMP COleControlSite::SetBorderSpace(LPCBORDERWIDTHS) { return OLE_E_INVALIDRECT; }

STDMETHODIMP COleControlSite::SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR)
{
    // Kept, so that the modal loop can hand it the keys first.
    if (pActiveObject)
        pActiveObject->AddRef();
    // The new object was referenced before the old one is released, so setting the same object
    // again cannot destroy it in between. A null pointer simply clears the member.
    if (m_pActiveObject)
        m_pActiveObject->Release();
    m_pActiveObject = pActiveObject;
    return S_OK;
}

STDMETHODIMP COleControlSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP COleControlSite::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
STDMETHODIMP COleControlSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
STDMETHODIMP COleControlSite::SetStatusText(LPCOLESTR) { return S_OK; }
STDMETHODIMP COleControlSite::EnableModeless(BOOL) { return S_OK; }
STDMETHODIMP COleControlSite::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }

// ---------------------------------------------------------------------------
// Ambient properties

// An OLE_COLOR with this bit is a system colour's index.
const DWORD kOleSystemColour = 0x80000000;

bool COleControlSite::GetAmbientProperty(DISPID dispid, VARIANT* pvar)
{
    ::VariantInit(pvar);
    auto setBool = [pvar](bool b) {
        // VARIANT_TRUE is -1, not 1, so a C++ bool must not be stored directly.
        pvar->vt = VT_BOOL;
        pvar->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    };
    auto setI4 = [pvar](LONG l) {
        pvar->vt = VT_I4;
        pvar->lVal = l;
    };
    switch (dispid) {
    // User mode tells the control that it is running and not being laid out in a designer.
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
        // COLOR_BTNFACE is 15, which gives 0x8000000F: the control looks the colour up itself and
        // so follows the user's scheme.
        setI4(LONG(kOleSystemColour | COLOR_BTNFACE));
        return true;
    case DISPID_AMBIENT_FORECOLOR:
        setI4(LONG(kOleSystemColour | COLOR_BTNTEXT));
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
    // Other interfaces, IUnknown among them, come from the site, so both objects show the same
    // identity.
    return m_pSite->QueryInterface(riid, ppv);
}

// This object is a member of the site and has no lifetime of its own: a reference to it keeps the
// whole site alive.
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
    // The ambient properties are read-only. The flag is tested as a bit because a caller may
    // combine it with DISPATCH_METHOD.
    if (!(wFlags & DISPATCH_PROPERTYGET))
        return DISP_E_MEMBERNOTFOUND;
    VARIANT v;
    if (!GetAmbientProperty(dispid, &v))
        return DISP_E_MEMBERNOTFOUND;
    // A plain copy is enough because the values are booleans and integers. A property that
    // returned a string would need its memory freed when no result is wanted.
    if (pVarResult)
        *pVarResult = v;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Events

bool COleControlSite::AdviseSink(CEventSink* pSink)
{
    // One sink per control: a second connection is refused until UnadviseSink has cleared
    // m_pEventPoint.
    if (!m_pObject || m_pEventPoint || !pSink)
        return false;
    IID iidEvents = IID_NULL;
    IProvideClassInfo2* pInfo = nullptr;
    if (SUCCEEDED(m_pObject->QueryInterface(IID_IProvideClassInfo2,
                                            reinterpret_cast<void**>(&pInfo))) && pInfo) {
        // Asks for the dispatch interface the control marks as its default event source; IID_NULL
        // stands for not known.
        if (FAILED(pInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &iidEvents)))
            iidEvents = IID_NULL;
        pInfo->Release();
    }
    if (IsEqualIID(iidEvents, IID_NULL) && IsEqualCLSID(m_clsid, CLSID_WebBrowser))
        iidEvents = DIID_DWebBrowserEvents2;
    if (IsEqualIID(iidEvents, IID_NULL))
        return false;

    IConnectionPointContainer* pContainer = nullptr;
    if (FAILED(m_pObject->QueryInterface(IID_IConnectionPointContainer,
                                         reinterpret_cast<void**>(&pContainer))) || !pContainer)
        return false;
    IConnectionPoint* pPoint = nullptr;
    HRESULT hr = pContainer->FindConnectionPoint(iidEvents, &pPoint);
    pContainer->Release();
    if (FAILED(hr) || !pPoint)
        return false;
    // The control asks the sink for the event interface when it advises.
    pSink->m_iidEvents = iidEvents;
    DWORD dwCookie = 0;
    if (FAILED(pPoint->Advise(static_cast<IDispatch*>(pSink), &dwCookie))) {
        pPoint->Release();
        return false;
    }
    // The reference from FindConnectionPoint is kept for Unadvise. Both members are set after a
    // successful Advise, so a non-null m_pEventPoint means that the cookie is valid.
    m_pEventPoint = pPoint;
    m_dwEventCookie = dwCookie;
    return true;
}

void COleControlSite::UnadviseSink(CEventSink*)
{
    // Nothing is connected, or it was already disconnected: DestroyControl and the destructor both
    // come through DisconnectEvents, so repeated calls must do no harm.
    if (!m_pEventPoint)
        return;
    m_pEventPoint->Unadvise(m_dwEventCookie);
    m_pEventPoint->Release();
    m_pEventPoint = nullptr;
    m_dwEventCookie = 0;
}
