// COM automation, OLE embedding and the few MSHTML document interfaces the
// launcher uses, declared for Linux with their published values and the
// published method order. Implemented in gtk_com.cpp (OLE answers as a
// platform without embedded objects) and by the browser control.
#pragma once

// Included by platform_types.h after the basic types and IUnknown.

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// A BSTR has the same C++ type as LPOLESTR, so the compiler accepts a plain string where a BSTR is
// required. Under the COM rules only a string made by SysAllocString may be passed as one, and
// SysFreeString releases it.
typedef OLECHAR* BSTR;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef short SHORT;
typedef LONG DISPID;
typedef LONG SCODE;
typedef DWORD LCID;
typedef double DATE;

// platform_types.h declares HMENU as well. The repetition compiles because C++ allows a struct to
// be declared again and a typedef to be repeated with the same type.
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HACCEL);
typedef HGLOBAL HOLEMENU;

// True is -1, all 16 bits set, not 1. Comparing a VARIANT_BOOL with TRUE therefore fails for a
// true value; test against VARIANT_FALSE or VARIANT_TRUE instead.
#define VARIANT_TRUE  ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_BSTR = 8, VT_DISPATCH = 9,
    VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13, VT_UI1 = 17,
    // VT_ARRAY and VT_BYREF are flags added to a base type, not types of their own. VT_BYREF |
    // VT_BSTR is 0x4008 and means that pbstrVal holds the address of a BSTR, so a switch on vt
    // must handle the combined value.
    VT_ARRAY = 0x2000, VT_BYREF = 0x4000,
};

#define DISPATCH_METHOD         0x1
#define DISPATCH_PROPERTYGET    0x2
#define DISPATCH_PROPERTYPUT    0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// DISPIDs are signed, and the negative ones are reserved. GetIDsOfNames reports a name it cannot
// find as DISPID_UNKNOWN, while DISPID_PROPERTYPUT labels the new value among the named arguments
// of a property put.
#define DISPID_UNKNOWN     ((DISPID)-1)
#define DISPID_VALUE       ((DISPID)0)
#define DISPID_PROPERTYPUT ((DISPID)-3)

// The cast matters on 64-bit Linux, where long has 64 bits and 0x80020001L is a positive number.
// Cast to the 32-bit HRESULT it becomes -2147352575, which FAILED recognises and which compares
// equal to a returned code.
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001L)
#define DISP_E_MEMBERNOTFOUND   ((HRESULT)0x80020003L)
#define DISP_E_PARAMNOTFOUND    ((HRESULT)0x80020004L)
#define DISP_E_TYPEMISMATCH     ((HRESULT)0x80020005L)
#define DISP_E_UNKNOWNNAME      ((HRESULT)0x80020006L)
#define DISP_E_BADPARAMCOUNT    ((HRESULT)0x8002000EL)
#define REGDB_E_CLASSNOTREG     ((HRESULT)0x80040154L)
#define RPC_E_CHANGED_MODE      ((HRESULT)0x80010106L)
#define CO_E_NOTINITIALIZED     ((HRESULT)0x800401F0L)

struct IDispatch;
struct ITypeInfo;

// vt decides which union member is valid; reading a different one reinterprets the same bytes.
// With 8-byte pointers the four 16-bit fields and the union take 8 bytes each, 16 in total.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        LONG* plVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
    };
};
typedef VARIANT VARIANTARG;

struct DISPPARAMS {
    // Arguments are stored last to first: for a call f(a, b, c), rgvarg[0] is c and rgvarg[2] is
    // a. Code that needs the first argument reads rgvarg[cArgs - 1], after checking that cArgs is
    // not 0.
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    // Named arguments are counted in cArgs too and come first in rgvarg. A property put has cArgs
    // 1, cNamedArgs 1 and rgdispidNamedArgs[0] equal to DISPID_PROPERTYPUT.
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

BSTR SysAllocString(const OLECHAR* psz);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
void VariantInit(VARIANTARG* pvarg);
// Releases whatever vt says the variant owns and then marks it empty, so vt must hold a real value
// first. VariantInit only prepares a fresh variant; calling it on one that still owns a string or
// an interface loses that reference.
HRESULT VariantClear(VARIANTARG* pvarg);
int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);

extern const IID IID_NULL;
extern const IID IID_IDispatch;

// Declaration order fixes the position of a method in the virtual table. IUnknown takes the first
// three slots and its destructor, not being virtual, takes none, so Invoke is the seventh.
// Inserting or moving a method shifts those after it, here and in the derived interfaces.
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    // rgszNames[0] is the member's name and further entries are names of its parameters. rgDispId
    // must have room for cNames results.
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    // wFlags holds the DISPATCH_ bits and may carry several, as script engines do with
    // DISPATCH_METHOD | DISPATCH_PROPERTYGET (0x3), so test single bits rather than equality.
    // pVarResult is null when the caller wants no result.
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;
};
typedef IDispatch* LPDISPATCH;

// ---------------------------------------------------------------------------
// OLE embedding

struct IMoniker;
// Forward declarations are enough for the pointers in the signatures below; code that calls
// through such a pointer needs the full definition.
struct IOleContainer;
struct IStorage;
struct IOleInPlaceActiveObject;
struct IOleCommandTarget;
struct IDropTarget;
struct IDataObject;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
struct FORMATETC;
typedef FORMATETC* LPFORMATETC;

// The RECT is reused for four thicknesses, not for coordinates: {0, 30, 0, 20} asks for 30 pixels
// along the top edge and 20 along the bottom.
typedef RECT BORDERWIDTHS;
typedef RECT* LPBORDERWIDTHS;
typedef const RECT* LPCBORDERWIDTHS;

// Counts of menus in six groups that alternate between the two parties: the container fills
// width[0], [2] and [4], the object fills [1], [3] and [5].
struct OLEMENUGROUPWIDTHS { LONG width[6]; };
typedef OLEMENUGROUPWIDTHS* LPOLEMENUGROUPWIDTHS;

struct OLEINPLACEFRAMEINFO {
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    HACCEL haccel;
    UINT cAccelEntries;
};
typedef OLEINPLACEFRAMEINFO* LPOLEINPLACEFRAMEINFO;

// Storage modes are combined with |. Creating a file for exclusive reading and writing takes all
// three, 0x1012.
#define STGM_READWRITE       0x00000002L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_CREATE          0x00001000L
#define OLERENDER_NONE       0
#define OLERENDER_DRAW       1
#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE      1

extern const IID IID_IOleClientSite;
extern const IID IID_IOleWindow;
extern const IID IID_IOleInPlaceSite;
extern const IID IID_IOleInPlaceUIWindow;
extern const IID IID_IOleInPlaceFrame;
extern const IID IID_IOleObject;
extern const IID IID_IOleInPlaceObject;
extern const IID IID_IDocHostUIHandler;
extern const CLSID CLSID_WebBrowser;

// A compound file: the launcher only ever releases one.
struct IStorage : IUnknown {};

struct IOleClientSite : IUnknown {
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    virtual HRESULT GetContainer(IOleContainer** ppContainer) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL fShow) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;
};
typedef IOleClientSite* LPOLECLIENTSITE;

// The first methods of an embedded object, as far as the launcher calls them.
struct IOleObject : IUnknown {
    // The object keeps a reference to its site, while the host usually holds the object. Passing
    // null before the final Release breaks that cycle.
    virtual HRESULT SetClientSite(IOleClientSite* pClientSite) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** ppClientSite) = 0;
    virtual HRESULT SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
    // dwSaveOption is one of the OLECLOSE_ values. Further methods of the published interface
    // would have to follow here, in published order, for the slots to stay right.
    virtual HRESULT Close(DWORD dwSaveOption) = 0;
};

// Base of the in-place interfaces below. A class that implements both a site and a frame contains
// IOleWindow and IUnknown twice, so converting it to either base is ambiguous. QueryInterface has
// to go through one chosen interface and return the same IUnknown pointer for every request.
struct IOleWindow : IUnknown {
    virtual HRESULT GetWindow(HWND* phwnd) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) = 0;
};

struct IOleInPlaceObject : IOleWindow {
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT UIDeactivate() = 0;
    virtual HRESULT SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;
    virtual HRESULT ReactivateAndUndo() = 0;
};

struct IOleInPlaceUIWindow : IOleWindow {
    virtual HRESULT GetBorder(LPRECT lprectBorder) = 0;
    virtual HRESULT RequestBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
    virtual HRESULT SetBorderSpace(LPCBORDERWIDTHS pborderwidths) = 0;
    virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* pActiveObject,
                                    LPCOLESTR pszObjName) = 0;
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
    virtual HRESULT InsertMenus(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS lpMenuWidths) = 0;
    virtual HRESULT SetMenu(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) = 0;
    virtual HRESULT RemoveMenus(HMENU hmenuShared) = 0;
    virtual HRESULT SetStatusText(LPCOLESTR pszStatusText) = 0;
    virtual HRESULT EnableModeless(BOOL fEnable) = 0;
    // S_OK means the key was used and S_FALSE that it was not. Both pass SUCCEEDED, so a caller
    // has to compare with S_OK.
    virtual HRESULT TranslateAccelerator(LPMSG lpmsg, WORD wID) = 0;
};

// Notifications arrive in a fixed order: CanInPlaceActivate, OnInPlaceActivate, then OnUIActivate,
// and on the way out OnUIDeactivate before OnInPlaceDeactivate.
struct IOleInPlaceSite : IOleWindow {
    virtual HRESULT CanInPlaceActivate() = 0;
    virtual HRESULT OnInPlaceActivate() = 0;
    virtual HRESULT OnUIActivate() = 0;
    // The frame and document pointers are handed out with a reference that the caller releases.
    // ppDoc receives null when the document window is the frame itself.
    virtual HRESULT GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                     LPRECT lprcPosRect, LPRECT lprcClipRect,
                                     LPOLEINPLACEFRAMEINFO lpFrameInfo) = 0;
    virtual HRESULT Scroll(SIZE scrollExtant) = 0;
    virtual HRESULT OnUIDeactivate(BOOL fUndoable) = 0;
    virtual HRESULT OnInPlaceDeactivate() = 0;
    virtual HRESULT DiscardUndoState() = 0;
    virtual HRESULT DeactivateAndUndo() = 0;
    virtual HRESULT OnPosRectChange(LPCRECT lprcPosRect) = 0;
};

struct DOCHOSTUIINFO {
    ULONG cbSize;
    DWORD dwFlags;
    DWORD dwDoubleClick;
    OLECHAR* pchHostCss;
    OLECHAR* pchHostNS;
};

#define DOCHOSTUIFLAG_SCROLL_NO        0x00000008
#define DOCHOSTUIFLAG_NO3DOUTERBORDER  0x00200000

struct IDocHostUIHandler : IUnknown {
    virtual HRESULT ShowContextMenu(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved,
                                    IDispatch* pdispReserved) = 0;
    virtual HRESULT GetHostInfo(DOCHOSTUIINFO* pInfo) = 0;
    virtual HRESULT ShowUI(DWORD dwID, IOleInPlaceActiveObject* pActiveObject,
                           IOleCommandTarget* pCommandTarget, IOleInPlaceFrame* pFrame,
                           IOleInPlaceUIWindow* pDoc) = 0;
    virtual HRESULT HideUI() = 0;
    virtual HRESULT UpdateUI() = 0;
    // IOleInPlaceFrame has a method with this same signature, so in a class that derives from both
    // one override serves both. TranslateAccelerator differs in its parameters between the two and
    // needs two separate overrides.
    virtual HRESULT EnableModeless(BOOL fEnable) = 0;
    virtual HRESULT OnDocWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT OnFrameWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow,
                                 BOOL fRameWindow) = 0;
    virtual HRESULT TranslateAccelerator(LPMSG lpMsg, const GUID* pguidCmdGroup,
                                         DWORD nCmdID) = 0;
    virtual HRESULT GetOptionKeyPath(LPOLESTR* pchKey, DWORD dw) = 0;
    virtual HRESULT GetDropTarget(IDropTarget* pDropTarget, IDropTarget** ppDropTarget) = 0;
    virtual HRESULT GetExternal(IDispatch** ppDispatch) = 0;
    virtual HRESULT TranslateUrl(DWORD dwTranslate, LPWSTR pchURLIn, LPWSTR* ppchURLOut) = 0;
    virtual HRESULT FilterDataObject(IDataObject* pDO, IDataObject** ppDORet) = 0;
};

// Counts nested initialisations of the calling thread; there is no OLE
// runtime behind it.
HRESULT OleInitialize(LPVOID pvReserved);
// Needs one call for each OleInitialize that succeeded. S_FALSE, the usual answer to a nested
// call, counts as success and must be balanced too.
void OleUninitialize();
// No compound files and no embedded objects on this platform: both answer
// as failures, and construction of a host object stops there.
HRESULT StgCreateDocfile(const WCHAR* pwcsName, DWORD grfMode, DWORD reserved,
                         IStorage** ppstgOpen);
// ppvObj is untyped and has to match the interface named by riid. Check the HRESULT before using
// the pointer.
HRESULT OleCreate(REFCLSID rclsid, REFIID riid, DWORD renderopt, LPFORMATETC pFormatEtc,
                  LPOLECLIENTSITE pClientSite, IStorage* pStg, LPVOID* ppvObj);

// ---------------------------------------------------------------------------
// MSHTML: the document, its body, and the body's scroll setting

struct IHTMLElementCollection;

extern const IID IID_IHTMLDocument2;
extern const IID IID_IHTMLElement;
extern const IID IID_IHTMLBodyElement;

// Adds nothing to IDispatch. A caller gets one from get_body and asks it through QueryInterface
// for IID_IHTMLBodyElement, which leads to put_scroll; both pointers need their own Release.
struct IHTMLElement : IDispatch {};

// IHTMLDocument's one method, then IHTMLDocument2's first two.
struct IHTMLDocument2 : IDispatch {
    virtual HRESULT get_Script(IDispatch** p) = 0;
    virtual HRESULT get_all(IHTMLElementCollection** p) = 0;
    virtual HRESULT get_body(IHTMLElement** p) = 0;
};

// The body element's properties up to its scroll setting.
struct IHTMLBodyElement : IDispatch {
    virtual HRESULT put_background(BSTR v) = 0;
    virtual HRESULT get_background(BSTR* p) = 0;
    virtual HRESULT put_bgProperties(BSTR v) = 0;
    virtual HRESULT get_bgProperties(BSTR* p) = 0;
    virtual HRESULT put_leftMargin(VARIANT v) = 0;
    virtual HRESULT get_leftMargin(VARIANT* p) = 0;
    virtual HRESULT put_topMargin(VARIANT v) = 0;
    virtual HRESULT get_topMargin(VARIANT* p) = 0;
    virtual HRESULT put_rightMargin(VARIANT v) = 0;
    virtual HRESULT get_rightMargin(VARIANT* p) = 0;
    virtual HRESULT put_bottomMargin(VARIANT v) = 0;
    virtual HRESULT get_bottomMargin(VARIANT* p) = 0;
    virtual HRESULT put_noWrap(VARIANT_BOOL v) = 0;
    virtual HRESULT get_noWrap(VARIANT_BOOL* p) = 0;
    virtual HRESULT put_bgColor(VARIANT v) = 0;
    virtual HRESULT get_bgColor(VARIANT* p) = 0;
    virtual HRESULT put_text(VARIANT v) = 0;
    virtual HRESULT get_text(VARIANT* p) = 0;
    virtual HRESULT put_link(VARIANT v) = 0;
    virtual HRESULT get_link(VARIANT* p) = 0;
    virtual HRESULT put_vLink(VARIANT v) = 0;
    virtual HRESULT get_vLink(VARIANT* p) = 0;
    virtual HRESULT put_aLink(VARIANT v) = 0;
    virtual HRESULT get_aLink(VARIANT* p) = 0;
    virtual HRESULT put_onload(VARIANT v) = 0;
    virtual HRESULT get_onload(VARIANT* p) = 0;
    virtual HRESULT put_onunload(VARIANT v) = 0;
    virtual HRESULT get_onunload(VARIANT* p) = 0;
    // The 28 property methods above and the seven inherited ones place put_scroll in slot 36, so
    // none of them may be dropped. The caller keeps ownership of v and frees it after the call.
    virtual HRESULT put_scroll(BSTR v) = 0;
    virtual HRESULT get_scroll(BSTR* p) = 0;
};
