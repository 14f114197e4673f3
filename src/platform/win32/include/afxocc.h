// The Windows half of the class library's ActiveX control container: dialog
// templates may name a control by its class id ("{...}"); the dialog manager
// never sees such a control. The container creates it while the dialog
// initialises (or when CWnd::CreateControl asks), sites it in its parent,
// connects its events to the parent's event sink map, and keeps one
// COleControlSite per control until the parent's window is destroyed.
#pragma once

#include "afxwin.h"
#include "platform/common/resfile.h"

#include <string>
#include <vector>

// The class library's resource type for dialog initialisation data.
#define RT_DLGINIT MAKEINTRESOURCEW(240)
// Dialog initialisation messages: a control's persisted state, and a string
// for a combo box (the number its 16-bit ancestor had).
#define WM_OCC_LOADFROMSTREAM 0x0376
#define WIN16_CB_ADDSTRING 0x0403

// One hosted control: its site interfaces (client site, in-place site and
// frame, ambient properties) and the control's own interfaces.
class COleControlSite final : public CControlSite,
                              public IOleClientSite,
                              public IOleInPlaceSite,
                              public IOleInPlaceFrame {
public:
    COleControlSite(HWND hWndContainer, UINT nID, const RECT& rect);

    // Creates the control, loads its persisted state (or starts it new),
    // activates it in place at m_rect and gives its window the id. On
    // failure everything made so far is released and false is returned.
    bool CreateControl(REFCLSID clsid, DWORD dwStyle, const BYTE* pState, DWORD cbState);
    // Disconnects its events, closes the control without saving and cuts
    // every link to it.
    void DestroyControl();
    // Gives the control's active object the first look at a key message;
    // true when it took it.
    bool TranslateKey(MSG* pMsg);

    HWND m_hWndContainer;    // the parent window
    HWND m_hWnd = nullptr;   // the control's own window
    UINT m_nID;
    CLSID m_clsid = CLSID_NULL;
    RECT m_rect;             // in the parent's client coordinates
    IOleObject* m_pObject = nullptr;
    IOleInPlaceObject* m_pInPlaceObject = nullptr;
    // The control's automation face: dispatch-id calls (InvokeHelper) go
    // here.
    IDispatch* m_pDispatch = nullptr;
    // What the control named as its active object (SetActiveObject): it
    // translates the keys meant for it.
    IOleInPlaceActiveObject* m_pActiveObject = nullptr;

    // CControlSite
    IDispatch* GetControlDispatch() override { return m_pDispatch; }
    // Moves the control through its in-place object, so that the control,
    // its window and GetWindowContext agree on its rectangle.
    BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy,
                      UINT nFlags) override;

    // IUnknown (one identity for every face)
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IOleClientSite
    STDMETHODIMP SaveObject() override;
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** ppmk) override;
    STDMETHODIMP GetContainer(IOleContainer** ppContainer) override;
    STDMETHODIMP ShowObject() override;
    STDMETHODIMP OnShowWindow(BOOL) override;
    STDMETHODIMP RequestNewObjectLayout() override;

    // IOleWindow (shared by the in-place site and the frame)
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override;

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override;
    STDMETHODIMP OnInPlaceActivate() override;
    STDMETHODIMP OnUIActivate() override;
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                  LPRECT lprcPosRect, LPRECT lprcClipRect,
                                  LPOLEINPLACEFRAMEINFO lpFrameInfo) override;
    STDMETHODIMP Scroll(SIZE) override;
    STDMETHODIMP OnUIDeactivate(BOOL) override;
    STDMETHODIMP OnInPlaceDeactivate() override;
    STDMETHODIMP DiscardUndoState() override;
    STDMETHODIMP DeactivateAndUndo() override;
    STDMETHODIMP OnPosRectChange(LPCRECT lprcPosRect) override;

    // IOleInPlaceUIWindow / IOleInPlaceFrame
    STDMETHODIMP GetBorder(LPRECT) override;
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override;
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override;
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* pActiveObject, LPCOLESTR) override;
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override;
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override;
    STDMETHODIMP RemoveMenus(HMENU) override;
    STDMETHODIMP SetStatusText(LPCOLESTR) override;
    STDMETHODIMP EnableModeless(BOOL) override;
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override;

    // The ambient properties the control asks its container for.
    class AmbientProps : public IDispatch {
    public:
        explicit AmbientProps(COleControlSite* pSite) : m_pSite(pSite) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
        STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
        STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
        STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD wFlags, DISPPARAMS*,
                            VARIANT* pVarResult, EXCEPINFO*, UINT*) override;
    private:
        COleControlSite* m_pSite;
    };
    AmbientProps m_xAmbientProps{this};

    // The answer to one ambient property query; false for those we do not
    // know (the control then uses its own default).
    static bool GetAmbientProperty(DISPID dispid, VARIANT* pvar);

protected:
    // Advises the control's default source interface, found through its
    // class information (the browser's is known without it).
    bool AdviseSink(CEventSink* pSink) override;
    void UnadviseSink(CEventSink* pSink) override;

private:
    ~COleControlSite() override;   // only Release deletes
    // Places the control at rc (parent's client coordinates).
    void MoveControl(const RECT& rc);
    // The visible part of the parent: the clip rectangle the control gets.
    RECT ClipRect() const;

    LONG m_lRefCount = 1;
    IConnectionPoint* m_pEventPoint = nullptr;   // where the event sink is advised
    DWORD m_dwEventCookie = 0;
};

// A dialog template with the class-id controls taken out, and what the
// container needs to create them later.
struct COleDlgTemplate {
    struct Control {
        CLSID clsid;
        UINT nID;
        DWORD dwStyle;
        DWORD dwExStyle;
        RECT rcDlgUnits;   // left, top, right, bottom in dialog units
        UINT nPrevID;      // the template item before it, for the tab order
        bool bHasPrev;     // false: it is the first item
    };
    std::vector<BYTE> bytes;          // the template for the dialog manager
    vres::ResId windowClass;          // the dialog's own class; none: the standard one
    std::vector<Control> controls;    // in template order

    // Reads pTemplate (cb bytes, either template form) and copies it leaving
    // out the class-id controls. False for a template that cannot be read:
    // the dialog manager then gets the original, and no control is listed.
    bool Load(const void* pTemplate, size_t cb);
};

// Creates a dialog window for pWnd from a template in memory, owned by
// hWndOwner, with the hosted controls the template names and the dialog
// initialisation data pInit (cbInit bytes, may be null). Null on failure.
HWND AfxCreateDialogIndirect(CWnd* pWnd, const void* pTemplate, size_t cbTemplate,
                             const BYTE* pInit, DWORD cbInit, HWND hWndOwner);
// Attaches pWnd to hWnd and routes the window's messages through it.
bool AfxSubclassWindow(CWnd* pWnd, HWND hWnd);

// Creates one hosted control of class clsid as child nID of hWndParent at
// rect (pixels, the parent's client coordinates), from its persisted state
// if given, keeps its site for the parent and connects its events to the
// parent's event sink map. Null on failure.
COleControlSite* AfxCreateControlSite(HWND hWndParent, REFCLSID clsid, UINT nID, DWORD dwStyle,
                                      const RECT& rect, const BYTE* pState, DWORD cbState);
// Creates the template's controls in hWndDlg, initialised from the dialog
// initialisation data. Controls that fail are left out.
void AfxCreateOleControls(HWND hWndDlg, const std::vector<COleDlgTemplate::Control>& controls,
                          const std::vector<vres::DlgInitRecord>& init);
// Fills the dialog's combo boxes from the initialisation data's strings.
void AfxFillDialogItems(HWND hWndDlg, const std::vector<vres::DlgInitRecord>& init);
// The site of the parent's hosted control nID, or null.
COleControlSite* AfxFindControlSite(HWND hWndParent, UINT nID);
// Gives a key message for a hosted control (or a window inside one) to that
// control's active object first; true when the control took it.
bool AfxPreTranslateControlKey(MSG* pMsg);
// Tears down every control the parent hosts.
void AfxDestroyOleControls(HWND hWndParent);
// Whether AfxEnableControlContainer was called.
bool AfxOleContainerEnabled();
// Balances the OLE start of this thread made for the container, if any.
void AfxOleTerm();
