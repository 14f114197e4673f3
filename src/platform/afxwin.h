// Our own small Windows-style class library: the classes and tables the
// launcher is written against. The platform's types and calls come from
// "platform_types.h", which each implementation (win32/, gtk/) provides in
// its own include directory; the shared parts of the library live in
// common/, the platform parts in win32/ and gtk/.
#pragma once

#include "platform_types.h"

#include <cstdarg>
#include <cstddef>
#include <string>
#include <tuple>

class CObject;
class CCmdTarget;
class CWnd;
class CDialog;
class CDataExchange;
class CControlSite;      // the site of a hosted control (platform half derives it)
class CEventSink;
class CFile;
struct CCreateContext;

// ---------------------------------------------------------------------------
// Run-time class information

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    CObject* (*m_pfnCreateObject)();   // null: not creatable by name
    CRuntimeClass* m_pBaseClass;

    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                         \
public:                                                     \
    static CRuntimeClass class##class_name;                 \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                       \
    DECLARE_DYNAMIC(class_name)                             \
    static CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS_(class_name, base_name, pfnNew) \
    CRuntimeClass class_name::class##class_name = {         \
        #class_name, int(sizeof(class_name)), pfnNew,       \
        RUNTIME_CLASS(base_name)};                          \
    CRuntimeClass* class_name::GetRuntimeClass() const      \
    { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_name)            \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name)          \
    CObject* class_name::CreateObject() { return new class_name; } \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_name, class_name::CreateObject)

class CObject {
public:
    static CRuntimeClass classCObject;
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    bool IsKindOf(const CRuntimeClass* pClass) const;
protected:
    CObject() = default;
};

// ---------------------------------------------------------------------------
// Message maps: each entry routes one message (or one command) to a thunk
// that unpacks the parameters and calls the handler of the map's class.

typedef LRESULT (*AFX_PMSG)(CCmdTarget* pTarget, UINT message, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;   // window message; WM_COMMAND for commands; 0 ends the table
    UINT nCode;      // notification code for WM_COMMAND
    UINT nID;        // control id for WM_COMMAND
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// WM_CTLCOLOR is the class library's name for the WM_CTLCOLORxxx family.
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif

#define DECLARE_MESSAGE_MAP()                               \
protected:                                                  \
    static const AFX_MSGMAP* GetThisMessageMap();           \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)              \
    const AFX_MSGMAP* theClass::GetMessageMap() const       \
    { return GetThisMessageMap(); }                         \
    const AFX_MSGMAP* theClass::GetThisMessageMap()         \
    {                                                       \
        typedef theClass ThisClass [[maybe_unused]];        \
        typedef baseClass TheBaseClass;                     \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                   \
            {0, 0, 0, nullptr}                              \
        };                                                  \
        static const AFX_MSGMAP messageMap = {              \
            &TheBaseClass::GetThisMessageMap, _messageEntries}; \
        return &messageMap;                                 \
    }

template <class T, auto F>
LRESULT AfxCommandThunk(CCmdTarget* p, UINT, WPARAM, LPARAM)
{
    (static_cast<T*>(p)->*F)();
    return 0;
}

template <class T, auto F>
LRESULT AfxMessageThunk(CCmdTarget* p, UINT, WPARAM wParam, LPARAM lParam)
{
    return (static_cast<T*>(p)->*F)(wParam, lParam);
}

#define AFX_THUNK_(body)                                    \
    [](CCmdTarget* p_, UINT msg_, WPARAM wp_, LPARAM lp_) -> LRESULT { \
        ThisClass* self_ = static_cast<ThisClass*>(p_);     \
        (void)self_; (void)msg_; (void)wp_; (void)lp_;      \
        body                                                \
    }

#define ON_COMMAND(id, memberFxn)                           \
    {WM_COMMAND, 0, UINT(id), &AfxCommandThunk<ThisClass, memberFxn>},
#define ON_BN_CLICKED(id, memberFxn)                        \
    {WM_COMMAND, BN_CLICKED, UINT(id), &AfxCommandThunk<ThisClass, memberFxn>},
#define ON_MESSAGE(message, memberFxn)                      \
    {UINT(message), 0, 0, &AfxMessageThunk<ThisClass, memberFxn>},

#define ON_WM_CREATE() {WM_CREATE, 0, 0, AFX_THUNK_(        \
    return LRESULT(self_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lp_)));)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, AFX_THUNK_(      \
    self_->OnDestroy(); return 0;)},
#define ON_WM_MOVE() {WM_MOVE, 0, 0, AFX_THUNK_(            \
    self_->OnMove(int(short(LOWORD(lp_))), int(short(HIWORD(lp_)))); return 0;)},
#define ON_WM_SIZE() {WM_SIZE, 0, 0, AFX_THUNK_(            \
    self_->OnSize(UINT(wp_), int(LOWORD(lp_)), int(HIWORD(lp_))); return 0;)},
#define ON_WM_ERASEBKGND() {WM_ERASEBKGND, 0, 0, AFX_THUNK_( \
    return LRESULT(self_->OnEraseBkgnd(reinterpret_cast<HDC>(wp_)));)},
#define ON_WM_LBUTTONDOWN() {WM_LBUTTONDOWN, 0, 0, AFX_THUNK_( \
    self_->OnLButtonDown(UINT(wp_), CPoint(int(short(LOWORD(lp_))), int(short(HIWORD(lp_))))); return 0;)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, AFX_THUNK_(          \
    self_->OnTimer(UINT_PTR(wp_)); return 0;)},
// nCtlColor is the offset of the message in the WM_CTLCOLORxxx family
// (CTLCOLOR_DLG for WM_CTLCOLORDLG).
#define ON_WM_CTLCOLOR() {WM_CTLCOLOR, 0, 0, AFX_THUNK_(    \
    return reinterpret_cast<LRESULT>(self_->OnCtlColor(reinterpret_cast<HDC>(wp_), \
        CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lp_)), msg_ - WM_CTLCOLORMSGBOX));)},

#define afx_msg

// ---------------------------------------------------------------------------
// Small value types

struct CPoint : POINT {
    CPoint() { x = 0; y = 0; }
    CPoint(int initX, int initY) { x = initX; y = initY; }
};

// A wide string as the system's code holds one: copied on assignment,
// readable as a null-terminated string.
class CString {
public:
    CString() = default;
    CString(LPCWSTR psz) : m_str(psz ? psz : L"") {}
    CString& operator=(LPCWSTR psz)
    {
        m_str = psz ? psz : L"";
        return *this;
    }
    operator LPCWSTR() const { return m_str.c_str(); }
    int GetLength() const { return int(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    // Index of the first occurrence of pszSub at or after iStart (case
    // matters), or -1.
    int Find(LPCWSTR pszSub, int iStart = 0) const
    {
        if (!pszSub || iStart < 0 || size_t(iStart) > m_str.size())
            return -1;
        const size_t at = m_str.find(pszSub, size_t(iStart));
        return at == std::wstring::npos ? -1 : int(at);
    }
    void Empty() { m_str.clear(); }

private:
    std::wstring m_str;
};

// UTF-16 (Windows) or UTF-32 (Linux) wide strings to and from UTF-8.
std::string AfxWideToUtf8(LPCWSTR psz);
std::wstring AfxUtf8ToWide(const char* psz);

// ---------------------------------------------------------------------------
// Automation: calls by dispatch id and event sink maps

// Parameter type lists, one byte a parameter: the VARTYPE, with 0x40 for a
// pointer to it.
#define VT_MFCBYREF  0x40
#define VTS_NONE     ""
#define VTS_I4       "\x03"
#define VTS_BSTR     "\x08"   /* passed as LPCWSTR */
#define VTS_DISPATCH "\x09"
#define VTS_BOOL     "\x0B"   /* passed as BOOL */
#define VTS_VARIANT  "\x0C"   /* passed as const VARIANT* */
#define VTS_PBOOL    "\x4B"   /* passed as BOOL* */
#define VTS_PVARIANT "\x4C"   /* passed as VARIANT*; null: the argument is absent */

typedef HRESULT (*AFX_PEVENT)(CCmdTarget* pTarget, DISPPARAMS* pDispParams);

struct AFX_EVENTSINKMAP_ENTRY {
    UINT nCtrlID;               // 0 ends the table
    DISPID dispid;
    const BYTE* pbParamInfo;
    AFX_PEVENT pfn;
};

struct AFX_EVENTSINKMAP {
    const AFX_EVENTSINKMAP* (*pfnGetBaseMap)();
    const AFX_EVENTSINKMAP_ENTRY* lpEntries;
};

#define DECLARE_EVENTSINK_MAP()                             \
protected:                                                  \
    static const AFX_EVENTSINKMAP* GetThisEventSinkMap();   \
    const AFX_EVENTSINKMAP* GetEventSinkMap() const override;

#define BEGIN_EVENTSINK_MAP(theClass, baseClass)            \
    const AFX_EVENTSINKMAP* theClass::GetEventSinkMap() const \
    { return GetThisEventSinkMap(); }                       \
    const AFX_EVENTSINKMAP* theClass::GetThisEventSinkMap() \
    {                                                       \
        typedef baseClass TheBaseClass;                     \
        static const AFX_EVENTSINKMAP_ENTRY _eventsinkEntries[] = {

// pfnHandler is the qualified member name (Class::Handler); its parameter
// types say how each argument is unpacked.
#define ON_EVENT(theClass, id, dispid, pfnHandler, vtsParams) \
    {UINT(id), DISPID(dispid), reinterpret_cast<const BYTE*>(vtsParams), \
     &AfxEventThunk<theClass, &pfnHandler>},

#define END_EVENTSINK_MAP()                                 \
            {0, 0, nullptr, nullptr}                        \
        };                                                  \
        static const AFX_EVENTSINKMAP eventsinkMap = {      \
            &TheBaseClass::GetThisEventSinkMap, _eventsinkEntries}; \
        return &eventsinkMap;                               \
    }

// One event argument, unpacked to the handler's parameter type A: Load
// checks and reads the variant, Get gives the value, Store writes a
// by-reference result back.
template <class A> struct AfxEventParam;

template <> struct AfxEventParam<IDispatch*> {
    IDispatch* v = nullptr;
    bool Load(VARIANT* a)
    {
        if (a->vt == VT_DISPATCH)
            v = a->pdispVal;
        else if (a->vt == (VT_BYREF | VT_DISPATCH))
            v = a->ppdispVal ? *a->ppdispVal : nullptr;
        else if (a->vt != VT_EMPTY && a->vt != VT_NULL)
            return false;
        return true;
    }
    IDispatch* Get() { return v; }
    void Store() {}
};

template <> struct AfxEventParam<VARIANT*> {
    VARIANT* v = nullptr;
    bool Load(VARIANT* a)
    {
        v = a->vt == (VT_BYREF | VT_VARIANT) ? a->pvarVal : a;
        return v != nullptr;
    }
    VARIANT* Get() { return v; }
    void Store() {}
};

template <> struct AfxEventParam<BOOL*> {
    VARIANT_BOOL* p = nullptr;
    BOOL v = FALSE;
    bool Load(VARIANT* a)
    {
        if (a->vt != (VT_BYREF | VT_BOOL) || !a->pboolVal)
            return false;
        p = a->pboolVal;
        v = *p != VARIANT_FALSE;
        return true;
    }
    BOOL* Get() { return &v; }
    void Store() { *p = v ? VARIANT_TRUE : VARIANT_FALSE; }
};

template <> struct AfxEventParam<long> {
    long v = 0;
    bool Load(VARIANT* a)
    {
        if (a->vt == VT_I4)
            v = a->lVal;
        else if (a->vt == (VT_BYREF | VT_I4) && a->plVal)
            v = *a->plVal;
        else
            return false;
        return true;
    }
    long Get() { return v; }
    void Store() {}
};

// Calls the handler with the event's arguments (DISPPARAMS holds them last
// first); by-reference results go back to the caller after the call.
template <class T, class C, class... A>
HRESULT AfxCallEventHandler(T* pThis, void (C::*pfn)(A...), DISPPARAMS* pDispParams)
{
    if (!pDispParams || pDispParams->cArgs != sizeof...(A) ||
        (sizeof...(A) > 0 && !pDispParams->rgvarg))
        return DISP_E_BADPARAMCOUNT;
    std::tuple<AfxEventParam<A>...> params;
    UINT n = 0;
    bool ok = true;
    std::apply([&](auto&... q) {
        ((ok = ok && q.Load(&pDispParams->rgvarg[pDispParams->cArgs - 1 - n++])), ...);
    }, params);
    if (!ok)
        return DISP_E_TYPEMISMATCH;
    std::apply([&](auto&... q) { (pThis->*pfn)(q.Get()...); }, params);
    std::apply([&](auto&... q) { (q.Store(), ...); }, params);
    return S_OK;
}

template <class T, auto F>
HRESULT AfxEventThunk(CCmdTarget* p, DISPPARAMS* pDispParams)
{
    return AfxCallEventHandler(static_cast<T*>(p), F, pDispParams);
}

// ---------------------------------------------------------------------------
// Command targets and windows

class CCmdTarget : public CObject {
public:
    static CRuntimeClass classCCmdTarget;
    CRuntimeClass* GetRuntimeClass() const override;
protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // Finds the entry for a message (or command code and id) along the chain
    // of maps, most derived first.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;

public:
    // Delivers an event of the hosted control nCtrlID to its handler in the
    // event sink map; events without an entry are ignored (S_OK).
    HRESULT OnEvent(UINT nCtrlID, DISPID dispid, DISPPARAMS* pDispParams);
protected:
    static const AFX_EVENTSINKMAP* GetThisEventSinkMap();
    virtual const AFX_EVENTSINKMAP* GetEventSinkMap() const;
};

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    HWND m_hWnd = nullptr;
    CControlSite* m_pCtrlSite = nullptr;   // set when the window is a hosted control

    CWnd();
    ~CWnd() override;

    HWND GetSafeHwnd() const { return m_hWnd; }

    // Handle map: the permanent wrapper of a window, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);
    BOOL Attach(HWND hWndNew);
    HWND Detach();

    // The one entry for every message a window of ours receives.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled now.
    LRESULT Default();

    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL DestroyWindow();
    // The platform calls this once the window is gone: it leaves the handle
    // map, and the application forgets it as its main window.
    void OnNcDestroy();
    virtual void PostNcDestroy() {}

    // Window operations (platform).
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    void CenterWindow(CWnd* pAlternateOwner = nullptr);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    // The window's text: a top-level's caption, a control's name (also for a
    // picture button, which does not draw it).
    void SetWindowText(LPCWSTR lpszString);
    CWnd* GetParent() const;
    CWnd* GetDlgItem(int nID) const;   // the permanent wrapper of a child, or null
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // Creating a window by class name is not part of this library (windows
    // come from templates and controls); CExplorer overrides it.
    virtual BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                        const RECT& rect, CWnd* pParentWnd, UINT nID,
                        CCreateContext* pContext = nullptr);
    // Creates a hosted control of class clsid as child nID of pParentWnd and
    // binds it to this wrapper (platform).
    BOOL CreateControl(REFCLSID clsid, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, UINT nID, CFile* pPersist = nullptr,
                       BOOL bStorage = FALSE, BSTR bstrLicKey = nullptr);
    // Calls the bound control by dispatch id: wFlags DISPATCH_METHOD,
    // DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT; vtRet the result's type
    // (VT_EMPTY: none; VT_DISPATCH: pvRet is IDispatch**, which the caller
    // releases; VT_BOOL: BOOL*; VT_I4: long*); pbParamInfo a VTS_ list
    // followed by the arguments. Does nothing on a wrapper with no control.
    void InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                      const BYTE* pbParamInfo, ...);

protected:
    DECLARE_MESSAGE_MAP()

    // Default handlers: each runs the default processing of its message.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnMove(int x, int y);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(HDC hDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg HBRUSH OnCtlColor(HDC hDC, CWnd* pWnd, UINT nCtlColor);
};

// The site of a hosted control, as the class library's calls see it; each
// platform's container derives its own.
class CControlSite {
public:
    // The control's automation face (no reference added), or null.
    virtual IDispatch* GetControlDispatch() = 0;
    // Calls the control by dispatch id; see CWnd::InvokeHelper.
    HRESULT InvokeHelperV(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                          const BYTE* pbParamInfo, va_list argList);
    // Connects the control's events to the event sink map of the container
    // window's wrapper (looked up at each event), as control nID. The
    // platform calls this once the control exists, and DisconnectEvents
    // before the control goes.
    bool ConnectEvents(HWND hWndContainer, UINT nID);
    void DisconnectEvents();
    // Moves the control's window hWnd (CWnd::SetWindowPos of its wrapper);
    // a platform whose control keeps its own rectangle tells it too.
    virtual BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy,
                              UINT nFlags);

protected:
    virtual ~CControlSite();
    // Platform: connects pSink to the control's default event interface.
    virtual bool AdviseSink(CEventSink* pSink) = 0;
    virtual void UnadviseSink(CEventSink* pSink) = 0;

private:
    CEventSink* m_pEventSink = nullptr;
};

// The dispatch object that receives a hosted control's events and hands them
// to the container window's event sink map.
class CEventSink final : public IDispatch {
public:
    CEventSink(HWND hWndContainer, UINT nID);
    // The event interface the control calls (answered by QueryInterface
    // besides IUnknown and IDispatch).
    IID m_iidEvents;
    HWND m_hWndContainer;
    UINT m_nID;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* pDispParams,
                                     VARIANT*, EXCEPINFO*, UINT*) override;

private:
    ~CEventSink() = default;   // only Release deletes
    LONG m_lRefCount = 1;
};

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const;
};

// ---------------------------------------------------------------------------
// Dialogs

class CDataExchange {
public:
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
};

// Binds the dialog's control nIDC to rControl (for a hosted ActiveX control,
// also to its site).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// Platform half of DDX_Control: binds the control window hWndCtrl (item nID
// of hWndDlg) to rControl, with its site for a hosted control.
bool AfxAttachControl(CWnd& rControl, HWND hWndDlg, UINT nID, HWND hWndCtrl);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    LPCWSTR m_lpszTemplateName = nullptr;
    CWnd* m_pParentWnd = nullptr;

    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modal run; returns the EndDialog result, or -1 when the window could
    // not be created.
    virtual INT_PTR DoModal();
    // Modeless creation from a template, owned by pParentWnd.
    virtual BOOL Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    LRESULT HandleInitDialog(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

// A modal run in progress; nested runs form a stack. EndDialog finds the
// run of its dialog here, so the result survives the window's destruction.
struct AFX_MODALSTATE {
    CDialog* pDlg;
    INT_PTR nResult;
    bool bEnded;
    AFX_MODALSTATE* pPrev;
};
void AfxPushModalState(AFX_MODALSTATE* pState, CDialog* pDlg);
void AfxPopModalState(AFX_MODALSTATE* pState);
AFX_MODALSTATE* AfxFindModalState(const CDialog* pDlg);
// The owner of a modal run of pDlg: its parent, or else the application's
// main window (unless that is pDlg itself); null for none.
CWnd* AfxGetModalOwner(const CDialog* pDlg);
// Top-left corner for a cx x cy window centred over rcOver and kept inside
// rcArea, its top-left corner first.
POINT AfxCenterPosition(int cx, int cy, const RECT& rcOver, const RECT& rcArea);

class CDialogEx : public CDialog {
    DECLARE_DYNAMIC(CDialogEx)
public:
    CDialogEx() = default;
    explicit CDialogEx(UINT nIDTemplate, CWnd* pParentWnd = nullptr)
        : CDialog(nIDTemplate, pParentWnd) {}
};

// ---------------------------------------------------------------------------
// Application

#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01
#define ID_HELP 0xE146

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    CWnd* m_pMainWnd = nullptr;
    DWORD m_dwRestartManagerSupportFlags = 0;
    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;

    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    void SetRegistryKey(LPCWSTR lpszRegistryKey);
    afx_msg void OnHelp();

protected:
    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
// The class library's start: InitInstance, then ExitInstance, whose result
// is the process's exit code. Called by the platform's entry point.
int AfxWinMain();

// Support object of the class library's shell controls; this launcher has
// none, so it holds nothing.
class CShellManager : public CObject {
public:
    CShellManager() = default;
};

void AfxEnableControlContainer();
HINSTANCE AfxGetResourceHandle();
HINSTANCE AfxGetInstanceHandle();
