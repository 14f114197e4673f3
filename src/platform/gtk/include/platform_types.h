// The Windows types, constants, calls, COM interfaces and GDI+ classes that
// the launcher uses, declared for Linux with their published values and
// implemented over GTK 3 and cairo (src/platform/gtk). Only what the launcher
// calls is here; each call has the meaning the launcher relies on.
// Strings are wchar_t (32-bit on Linux); resource texts are converted from
// UTF-16 when read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------
// Basic types

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed at 32 bits because unsigned long has 64 bits on 64-bit Linux. LONG and ULONG are fixed for
// the same reason; otherwise structures such as BITMAPINFOHEADER would change their layout.
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef uint32_t UINT32;
typedef int INT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
// Message parameters are as wide as a pointer, so they can carry a handle or the address of a
// structure. Storing one in a DWORD or LONG cuts off its upper half in a 64-bit build.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef int32_t HRESULT;
typedef DWORD COLORREF;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void VOID;

#define TRUE 1
#define FALSE 0
#define CONST const
#define WINAPI
#define CALLBACK
#define STDMETHODCALLTYPE

// Gives every handle kind its own pointer type to a struct without a definition, so passing an HDC
// where an HWND is expected fails to compile.
#define DECLARE_HANDLE(name) struct name##__; typedef struct name##__* name
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HRSRC);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HMENU);
typedef HINSTANCE HMODULE;
// Being void*, it accepts an HBITMAP, HBRUSH or HRGN without a cast, but the way back, as with the
// result of SelectObject, needs one.
typedef void* HGDIOBJ;
typedef void* HGLOBAL;
typedef void* HANDLE;

// The result is unsigned. A coordinate of -5 packed into a message reads back as 65531, so cast to
// short where negative positions are possible.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
// The first argument becomes the low half: MAKELONG(0x1234, 0x5678) is 0x56781234. Shifting binds
// tighter than |, so only b is moved.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// The step through DWORD prevents sign extension. MAKELONG(0, 0x8000) is a negative LONG;
// converted directly to 64 bits it would become 0xFFFFFFFF80000000 instead of 0x80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// Red is in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x332211. RGBQUAD puts blue first, so a
// COLORREF cannot be copied into a 32-bit pixel as it is.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
// Stores a 16-bit number in a pointer: id 101 becomes address 0x65. Such a name must be tested
// with IS_INTRESOURCE before it is read as text, since dereferencing it crashes. A null pointer
// passes that test too, as id 0.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

struct POINT { LONG x; LONG y; };
typedef POINT* LPPOINT;
struct SIZE { LONG cx; LONG cy; };
// right and bottom lie just outside the rectangle, so the width is right - left: 10 to 110 is 100
// pixels.
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Height comes before width and y before x, the reverse of the usual argument order. An
    // initialiser list written as x, y, cx, cy would compile and swap them.
    int cy, cx, y, x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCTW CREATESTRUCT;
typedef CREATESTRUCTW* LPCREATESTRUCT;

typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// ---------------------------------------------------------------------------
// Messages and their codes

#define WM_CREATE            0x0001
#define WM_DESTROY           0x0002
#define WM_MOVE              0x0003
#define WM_SIZE              0x0005
#define WM_ACTIVATE          0x0006
#define WM_SETFOCUS          0x0007
#define WM_PAINT             0x000F
#define WM_CLOSE             0x0010
#define WM_ERASEBKGND        0x0014
#define WM_SHOWWINDOW        0x0018
// The last message a window gets, after WM_DESTROY and after its children are gone, which makes it
// the place to free data tied to the window.
#define WM_NCDESTROY         0x0082
#define WM_KEYDOWN           0x0100
#define WM_KEYUP             0x0101
#define WM_CHAR              0x0102
#define WM_INITDIALOG        0x0110
// The low word of wParam is the control's id, the high word its notification code, and lParam the
// control's handle. BN_CLICKED is 0, so a click on button 5 arrives with wParam 5.
#define WM_COMMAND           0x0111
#define WM_SYSCOMMAND        0x0112
#define WM_TIMER             0x0113
#define WM_CTLCOLORMSGBOX    0x0132
#define WM_CTLCOLOREDIT      0x0133
#define WM_CTLCOLORLISTBOX   0x0134
#define WM_CTLCOLORBTN       0x0135
#define WM_CTLCOLORDLG       0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC    0x0138
#define WM_MOUSEMOVE         0x0200
#define WM_LBUTTONDOWN       0x0201
#define WM_LBUTTONUP         0x0202
#define WM_USER              0x0400

// These follow the order of the WM_CTLCOLOR messages, so a message minus WM_CTLCOLORMSGBOX gives
// its code: 0x0136 - 0x0132 is 4, CTLCOLOR_DLG.
#define CTLCOLOR_MSGBOX      0
#define CTLCOLOR_EDIT        1
#define CTLCOLOR_LISTBOX     2
#define CTLCOLOR_BTN         3
#define CTLCOLOR_DLG         4
#define CTLCOLOR_SCROLLBAR   5
#define CTLCOLOR_STATIC      6

#define BN_CLICKED           0
#define BM_GETIMAGE          0x00F6
#define BM_SETIMAGE          0x00F7
#define IMAGE_BITMAP         0

// Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so mask with 0xFFF0 before
// comparing. SC_MOVE | HTCAPTION, 0xF012, starts a drag by the caption and masks back to SC_MOVE.
#define SC_MOVE              0xF010
#define SC_MINIMIZE          0xF020
#define SC_MAXIMIZE          0xF030
#define SC_CLOSE             0xF060
#define SC_RESTORE           0xF120
#define HTCAPTION            2

#define SIZE_RESTORED        0
#define SIZE_MINIMIZED       1
#define SIZE_MAXIMIZED       2

#define MK_LBUTTON           0x0001

#define IDOK                 1
#define IDCANCEL             2

#define VK_TAB               0x09
#define VK_RETURN            0x0D
#define VK_ESCAPE            0x1B
#define VK_LEFT              0x25
#define VK_UP                0x26
#define VK_RIGHT             0x27
#define VK_DOWN              0x28

// ---------------------------------------------------------------------------
// Window styles, showing, placement

#define WS_OVERLAPPED        0x00000000L
// As a 64-bit long this is positive, while a LONG style with the top bit set is negative. Test
// with &, which still works after sign extension; == would fail.
#define WS_POPUP             0x80000000L
#define WS_CHILD             0x40000000L
#define WS_MINIMIZE          0x20000000L
#define WS_VISIBLE           0x10000000L
#define WS_DISABLED          0x08000000L
#define WS_CLIPSIBLINGS      0x04000000L
#define WS_CLIPCHILDREN      0x02000000L
#define WS_MAXIMIZE          0x01000000L
// Two bits, WS_BORDER | WS_DLGFRAME. A window has a caption only if (style & WS_CAPTION) ==
// WS_CAPTION; a nonzero result alone may be just a border.
#define WS_CAPTION           0x00C00000L
#define WS_BORDER            0x00800000L
#define WS_DLGFRAME          0x00400000L
#define WS_VSCROLL           0x00200000L
#define WS_HSCROLL           0x00100000L
#define WS_SYSMENU           0x00080000L
#define WS_THICKFRAME        0x00040000L
#define WS_GROUP             0x00020000L
#define WS_TABSTOP           0x00010000L
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. On a top-level window the
// bit means the button, on a control the dialog navigation.
#define WS_MINIMIZEBOX       0x00020000L
#define WS_MAXIMIZEBOX       0x00010000L

#define WS_EX_DLGMODALFRAME  0x00000001L
#define WS_EX_TOPMOST        0x00000008L
#define WS_EX_TRANSPARENT    0x00000020L
#define WS_EX_TOOLWINDOW     0x00000080L
#define WS_EX_APPWINDOW      0x00040000L
#define WS_EX_LAYERED        0x00080000L

#define DS_SETFONT           0x40L
#define DS_MODALFRAME        0x80L
#define DS_FIXEDSYS          0x0008L

#define BS_PUSHBUTTON        0x00000000L
// The low bits of a button style hold a type number, whereas BS_BITMAP is a separate flag.
// BS_PUSHBUTTON is 0 and cannot be found with &.
#define BS_DEFPUSHBUTTON     0x00000001L
#define BS_BITMAP            0x00000080L

#define SW_HIDE              0
#define SW_SHOWNORMAL        1
#define SW_SHOWMINIMIZED     2
#define SW_SHOWMAXIMIZED     3
// Same value as SW_SHOWMAXIMIZED, so a switch may list only one of the two.
#define SW_MAXIMIZE          3
#define SW_SHOWNOACTIVATE    4
#define SW_SHOW              5
#define SW_MINIMIZE          6
#define SW_SHOWNA            8
#define SW_RESTORE           9

// The SWP_NO flags tell SetWindowPos which arguments to ignore. SWP_NOSIZE | SWP_NOZORDER, 0x0005,
// moves a window and leaves cx, cy and hWndInsertAfter unused.
#define SWP_NOSIZE           0x0001
#define SWP_NOMOVE           0x0002
#define SWP_NOZORDER         0x0004
#define SWP_NOREDRAW         0x0008
#define SWP_NOACTIVATE       0x0010
#define SWP_FRAMECHANGED     0x0020
#define SWP_SHOWWINDOW       0x0040
#define SWP_HIDEWINDOW       0x0080

// ---------------------------------------------------------------------------
// Layered windows and GDI

#define LWA_COLORKEY         0x00000001
#define LWA_ALPHA            0x00000002
#define ULW_COLORKEY         0x00000001
#define ULW_ALPHA            0x00000002
#define AC_SRC_OVER          0x00
#define AC_SRC_ALPHA         0x01

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    // Scales the whole source on top of its own alpha; 255 leaves the pixels as they are. With
    // AC_SRC_ALPHA in AlphaFormat the colours must already be multiplied by alpha, otherwise
    // translucent edges come out too bright.
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

#define BI_RGB               0L
#define DIB_RGB_COLORS       0

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // The sign gives the row order: positive means the bottom row is first in memory, negative the
    // top row. A 100-line picture stored top to bottom has biHeight -100.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD { BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved; };

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, which may exceed the visible pixels because of padding. A
    // 32-bit row of 100 pixels takes 400; step through rows by this value, not by bmWidth.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// ---------------------------------------------------------------------------
// Common controls

#define ICC_WIN95_CLASSES    0x000000FF

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};

// ---------------------------------------------------------------------------
// Memory

#define GMEM_FIXED           0x0000
// The handle of a moveable block is not its address; GlobalLock gives the pointer, and
// GlobalUnlock ends its use.
#define GMEM_MOVEABLE        0x0002
#define GMEM_ZEROINIT        0x0040

// ---------------------------------------------------------------------------
// COM

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
// Compares field by field, with memcmp for the eight trailing bytes. It is inline because the
// header is included by several source files and an ordinary definition would be duplicated at
// link time.
inline bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

#define S_OK                 ((HRESULT)0)
// A success code despite its name: SUCCEEDED(S_FALSE) is true, since only the sign is tested.
// Compare with S_OK where the difference matters.
#define S_FALSE              ((HRESULT)1)
#define E_NOTIMPL            ((HRESULT)0x80004001L)
#define E_NOINTERFACE        ((HRESULT)0x80004002L)
#define E_POINTER            ((HRESULT)0x80004003L)
#define E_FAIL               ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY        ((HRESULT)0x8007000EL)
#define E_INVALIDARG         ((HRESULT)0x80070057L)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define SUCCEEDED(hr)        (((HRESULT)(hr)) >= 0)
#define FAILED(hr)           (((HRESULT)(hr)) < 0)

// The parameter list follows the macro: STDMETHOD(Revert)() expands to virtual HRESULT Revert().
// STDMETHOD_ does the same for another return type.
#define STDMETHOD(method) virtual HRESULT method
#define STDMETHOD_(type, method) virtual type method

extern const IID IID_IUnknown;
extern const IID IID_ISequentialStream;
extern const IID IID_IStream;

struct IUnknown {
    // A pointer handed out here carries a new reference that the caller must Release. For an
    // unknown riid the COM rule is to set *ppvObject to null and return E_NOINTERFACE.
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
protected:
    // Protected, so deleting through an interface pointer does not compile and lifetime is left to
    // Release. It is not virtual because a virtual destructor would add entries to the table and
    // displace the published slots.
    ~IUnknown() = default;
};

// Both views share eight bytes, low half first as on little-endian machines: LowPart 0 with
// HighPart 1 reads as 4294967296. The halves are reached through u, since standard C++ has no
// unnamed structs.
union LARGE_INTEGER { struct { DWORD LowPart; LONG HighPart; } u; LONGLONG QuadPart; };
union ULARGE_INTEGER { struct { DWORD LowPart; DWORD HighPart; } u; ULONGLONG QuadPart; };

struct FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; };

struct STATSTG {
    // Allocated by Stat and freed by the caller. Passing STATFLAG_NONAME leaves the name out, so
    // there is nothing to free.
    LPWSTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime, ctime, atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STATFLAG_NONAME 1

struct ISequentialStream : IUnknown {
    // May deliver fewer bytes than asked for, and the end of the stream can still be reported as
    // success. Loop on *pcbRead rather than on the HRESULT.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream {
    // The offset is signed and relative to dwOrigin. Moving by 0 from STREAM_SEEK_CUR reports the
    // current position without changing it.
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
    virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    virtual HRESULT Clone(IStream** ppstm) = 0;
};

inline LONG InterlockedIncrement(LONG volatile* p)
{
    return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}

// Returns the new count, so exactly one thread sees 0 when the last references are dropped
// together. Release must act on this result; reading the counter again afterwards could touch an
// object already deleted.
inline LONG InterlockedDecrement(LONG volatile* p)
{
    return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}

#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

#include "com_types.h"

// ---------------------------------------------------------------------------
// Calls (user32, gdi32, kernel32, comctl32, ole32)

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

// Resources: the program's own resource file, embedded in the executable.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
// Last step of reading a resource: FindResourceW, then SizeofResource and LoadResource, then this
// for the address. The data belongs to the program and must be neither freed nor written to.
LPVOID LockResource(HGLOBAL hResData);
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
// With fDeleteOnRelease TRUE the stream takes over the block and frees it on its last Release, so
// the caller must not call GlobalFree afterwards. With FALSE the block has to outlive the stream.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm);

// Device contexts and drawing objects.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset);
// Returns the object selected before. Put it back before deleting the new one or the device
// context, because an object still selected should not be deleted.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL DeleteObject(HGDIOBJ ho);
int GetObjectW(HGDIOBJ h, int c, LPVOID pv);
HBRUSH CreateSolidBrush(COLORREF color);
HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
// On success the window owns the region, and the caller must not use or delete hRgn any more.
int SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL bRedraw);

BOOL UpdateLayeredWindow(HWND hWnd, HDC hdcDst, POINT* pptDst, SIZE* psize, HDC hdcSrc,
                         POINT* pptSrc, COLORREF crKey, BLENDFUNCTION* pblend, DWORD dwFlags);
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags);

// Windows.
BOOL GetCursorPos(LPPOINT lpPoint);
BOOL SetCursorPos(int x, int y);
HWND WindowFromPoint(POINT Point);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);
HWND GetParent(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);
BOOL IsIconic(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
// Client coordinates start at 0, 0, so right and bottom are directly the width and height.
// GetWindowRect gives screen coordinates and the outer size.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL DestroyWindow(HWND hWnd);
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so a pointer in lParam must stay valid until then; a
// local variable will do only with SendMessageW, which waits.
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
// Sizes are in characters. On success it returns the length without the terminator; if the buffer
// is too small, the size needed including it. A result of nSize or more therefore means the text
// did not fit.
DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
LONG GetWindowLongW(HWND hWnd, int nIndex);
LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
#define GWL_STYLE   (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID      (-12)
#define HWND_TOP    ((HWND)0)
// Macros ignore scope, so these names are replaced in class members and other namespaces too
// wherever the header is included. A method called GetObject is really declared as GetObjectW.
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define SendMessage SendMessageW
#define PostMessage PostMessageW
#define MessageBox MessageBoxW
#define LoadBitmap LoadBitmapW
#define FindResource FindResourceW
#define GetObject GetObjectW
#define MB_OK 0x00000000L

// ---------------------------------------------------------------------------
// GDI+: decoding a PNG from a stream and drawing it into a 32-bit section.

namespace Gdiplus {

typedef float REAL;

enum Status {
    Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3,
    ObjectBusy = 4, InsufficientBuffer = 5, NotImplemented = 6,
    Win32Error = 7, WrongState = 8, Aborted = 9, FileNotFound = 10,
    ValueOverflow = 11, AccessDenied = 12, UnknownImageFormat = 13,
};

enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
};

typedef void (*DebugEventProc)(int level, char* message);

struct GdiplusStartupInput {
    UINT32 GdiplusVersion;
    DebugEventProc DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
    GdiplusStartupInput(DebugEventProc debugEventCallback = nullptr,
                        BOOL suppressBackgroundThread = FALSE,
                        BOOL suppressExternalCodecs = FALSE)
        : GdiplusVersion(1), DebugEventCallback(debugEventCallback),
          SuppressBackgroundThread(suppressBackgroundThread),
          SuppressExternalCodecs(suppressExternalCodecs) {}
};

struct GdiplusStartupOutput;

// Must succeed before an Image or Graphics is created. The token goes to GdiplusShutdown, which
// should run only after the last of them has been destroyed.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

class Graphics;

// A decoded picture: straight (not premultiplied) RGBA pixels, or none when
// the stream did not hold a picture that could be decoded.
class Image {
public:
    // A constructor returns no error, so check GetLastStatus before drawing.
    Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    ~Image();
    // The class holds a raw pixel buffer; a copy would share it and both destructors would act on
    // the same memory.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    UINT GetWidth();
    UINT GetHeight();
    Status GetLastStatus() const { return lastStatus; }
private:
    // Lets Graphics reach the private buffer and call Decode and DropPixels around a draw.
    friend class Graphics;
    bool Decode();
    void DropPixels();
    // Since pixels is null between draws, these bytes are the source for decoding again and must
    // be kept as long as the picture may be drawn.
    std::vector<uint8_t> encoded;   // the stream's bytes, kept as GDI+ keeps its stream
    // Four bytes per pixel with no row padding: a 200 by 100 picture needs 80000 bytes while it is
    // decoded.
    uint8_t* pixels = nullptr;      // width * height * 4, R G B A; null between draws
    UINT width = 0;                 // both 0 unless the picture decoded
    UINT height = 0;
    Status lastStatus = Ok;
};

// Draws onto the 32-bit section selected into a memory device context.
// Pixels land in the section in premultiplied B G R A order, as on Windows.
class Graphics {
public:
    explicit Graphics(HDC hdc);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    Status SetSmoothingMode(SmoothingMode smoothingMode);
    // width and height are the size on the target, so other values than the picture's own scale
    // it. Straight R 200, G 100, B 50 at alpha 128 becomes about B 25, G 50, R 100, A 128 when
    // premultiplied.
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
private:
    // The device context, with its section selected, has to remain valid as long as this object
    // draws.
    HDC hdc;
};

}  // namespace Gdiplus
