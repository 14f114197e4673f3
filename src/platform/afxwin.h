// Our own small Windows-style class library: the classes and tables the
// launcher is written against. The platform's types and calls come from
// "platform_types.h", which each implementation (win32/, gtk/) provides in
// its own include directory; the shared parts of the library live in
// common/, the platform parts in win32/ and gtk/.
#pragma once

#include "platform_types.h"

#include <cstddef>

class CObject;
class CCmdTarget;
class CWnd;
class CDialog;
class CDataExchange;
class COleControlSite;   // platform-specific: the site of a hosted control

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
};

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    HWND m_hWnd = nullptr;
    COleControlSite* m_pCtrlSite = nullptr;   // set when the window is a hosted control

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
    CWnd* GetParent() const;
    CWnd* GetDlgItem(int nID) const;   // the permanent wrapper of a child, or null
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);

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
