// The Windows half of the class library's ActiveX control container: dialog
// templates may name a control by its class id ("{...}"); the dialog manager
// never sees such a control. The container creates it while the dialog
// initialises, sites it in the dialog, and keeps one COleControlSite per
// control until the dialog's window is destroyed.
#pragma once

#include "afxwin.h"
#include "platform/common/resfile.h"

#include <string>
#include <vector>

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
    // Closes the control without saving and cuts every link to it.
    void DestroyControl();

    HWND m_hWndContainer;    // the dialog
    HWND m_hWnd = nullptr;   // the control's own window
    UINT m_nID;
    RECT m_rect;             // in the dialog's client coordinates
    IOleObject* m_pObject = nullptr;
    IOleInPlaceObject* m_pInPlaceObject = nullptr;
    // The control's automation face: dispatch-id calls (InvokeHelper) go
    // here, and event sinks advise on its connection points.
    IDispatch* m_pDispatch = nullptr;

    // CControlSite
    IDispatch* GetControlDispatch() override { return m_pDispatch; }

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
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override;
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
    bool AdviseSink(CEventSink* pSink) override;
    void UnadviseSink(CEventSink* pSink) override;

private:
    ~COleControlSite() override = default;   // only Release deletes
    LONG m_lRefCount = 1;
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
        UINT nPrevID;      // the template item before it (0: first), for the tab order
        bool bHasPrev;
    };
    std::vector<BYTE> bytes;          // the template for the dialog manager
    std::wstring windowClass;         // the dialog's own class; empty: the standard one
    std::vector<Control> controls;    // in template order

    // Copies pTemplate (cb bytes) leaving out the class-id controls. False
    // for a template that is not an extended one or cannot be read: the
    // dialog manager then gets the original, and no control is listed.
    bool Load(const void* pTemplate, size_t cb);
};

// Creates the listed controls in hWndDlg, initialised from the dialog
// initialisation data pInit (cbInit bytes, may be null), and keeps their
// sites for the dialog. Controls that fail are left out.
void AfxCreateOleControls(HWND hWndDlg, const std::vector<COleDlgTemplate::Control>& controls,
                          const std::vector<vres::DlgInitRecord>& init);
// Fills the dialog's combo boxes from the initialisation data's strings.
void AfxFillDialogItems(HWND hWndDlg, const std::vector<vres::DlgInitRecord>& init);
// The site of the dialog's hosted control nID, or null.
COleControlSite* AfxFindControlSite(HWND hWndDlg, UINT nID);
// Tears down every control the dialog hosts.
void AfxDestroyOleControls(HWND hWndDlg);
// Whether AfxEnableControlContainer was called.
bool AfxOleContainerEnabled();
// Balances the OLE start of this thread made for the container, if any.
void AfxOleTerm();
