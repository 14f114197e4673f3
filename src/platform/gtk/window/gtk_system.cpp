// Resources, memory blocks and streams, message boxes and the
// application-level calls that have no window of their own.
#include "window/gtk_internal.h"

#include "resfile.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

using namespace vgtk;

namespace {

std::u16string WideToUtf16(const wchar_t* text)
{
    std::u16string out;
    for (const wchar_t* p = text; p && *p; ++p) {
        uint32_t c = uint32_t(*p);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Resources: the .res image compiled from the same script as the Windows
// build, embedded in the executable.

const vres::ResFile* Resources()
{
    static vres::ResFile file;
    static bool parsed = file.Parse(g_vornakRes, g_vornakResSize);
    return parsed ? &file : nullptr;
}

// A type or name as FindResource takes it: an ordinal, "#123", or a name.
vres::ResId ToResId(LPCWSTR value)
{
    if (IS_INTRESOURCE(value))
        return vres::ResId::Id(uint16_t(reinterpret_cast<ULONG_PTR>(value)));
    if (value[0] == L'#') {
        unsigned long n = 0;
        const wchar_t* p = value + 1;
        for (; *p >= L'0' && *p <= L'9'; ++p)
            n = n * 10 + unsigned(*p - L'0');
        if (*p == 0 && p != value + 1 && n <= 0xFFFF)
            return vres::ResId::Id(uint16_t(n));
    }
    return vres::ResId::Name(WideToUtf16(value));
}

HINSTANCE ModuleHandle()
{
    static int sentinel;
    return reinterpret_cast<HINSTANCE>(&sentinel);
}

}  // namespace

const void* vgtk::FindResourceBytes(LPCWSTR type, LPCWSTR name, DWORD* size)
{
    HRSRC h = FindResourceW(nullptr, name, type);
    if (size)
        *size = h ? SizeofResource(nullptr, h) : 0;
    return h ? LockResource(LoadResource(nullptr, h)) : nullptr;
}

HRSRC FindResourceW(HMODULE, LPCWSTR lpName, LPCWSTR lpType)
{
    const vres::ResFile* file = Resources();
    if (!file || !lpName || !lpType)
        return nullptr;
    // Any language: the program carries one of each.
    const vres::Resource* r = file->Find(ToResId(lpType), ToResId(lpName));
    return reinterpret_cast<HRSRC>(const_cast<vres::Resource*>(r));
}

DWORD SizeofResource(HMODULE, HRSRC hResInfo)
{
    return hResInfo ? reinterpret_cast<const vres::Resource*>(hResInfo)->size : 0;
}

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo)
{
    if (!hResInfo)
        return nullptr;
    return const_cast<uint8_t*>(reinterpret_cast<const vres::Resource*>(hResInfo)->data);
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

HINSTANCE AfxGetResourceHandle() { return ModuleHandle(); }
HINSTANCE AfxGetInstanceHandle() { return ModuleHandle(); }

// ---------------------------------------------------------------------------
// Memory blocks. A handle points at a header of ours; the bytes are held
// apart so that a stream can grow the block without changing its handle.

namespace {

struct MemBlock {
    uint8_t* data;
    size_t size;
    int locks;
};

std::unordered_set<MemBlock*>& Blocks()
{
    static std::unordered_set<MemBlock*> set;
    return set;
}

MemBlock* Block(HGLOBAL h)
{
    MemBlock* b = static_cast<MemBlock*>(h);
    return b && Blocks().count(b) ? b : nullptr;
}

bool Resize(MemBlock* b, size_t size)
{
    uint8_t* p = static_cast<uint8_t*>(realloc(b->data, size ? size : 1));
    if (!p)
        return false;
    if (size > b->size)
        memset(p + b->size, 0, size - b->size);
    b->data = p;
    b->size = size;
    return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    MemBlock* b = new (std::nothrow) MemBlock{nullptr, 0, 0};
    if (!b)
        return nullptr;
    b->data = static_cast<uint8_t*>(calloc(dwBytes ? dwBytes : 1, 1));
    if (!b->data) {
        delete b;
        return nullptr;
    }
    b->size = dwBytes;
    Blocks().insert(b);
    return b;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    MemBlock* b = Block(hMem);
    if (!b)
        return nullptr;
    ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    MemBlock* b = Block(hMem);
    if (!b || b->locks == 0)
        return FALSE;
    return --b->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    MemBlock* b = Block(hMem);
    if (!b)
        return hMem;
    Blocks().erase(b);
    free(b->data);
    delete b;
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    MemBlock* b = Block(hMem);
    return b ? b->size : 0;
}

// ---------------------------------------------------------------------------
// A stream over a memory block.

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE,
                                   {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

class HGlobalStream final : public IStream {
public:
    HGlobalStream(HGLOBAL h, BOOL deleteOnRelease) : m_h(h), m_delete(deleteOnRelease) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    ULONG Release() override
    {
        LONG n = InterlockedDecrement(&m_refs);
        if (n == 0) {
            if (m_delete)
                GlobalFree(m_h);
            delete this;
        }
        return ULONG(n);
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        MemBlock* b = Block(m_h);
        if (pcbRead)
            *pcbRead = 0;
        if (!b)
            return E_FAIL;
        if (!pv && cb)
            return E_POINTER;
        size_t left = m_pos < b->size ? b->size - size_t(m_pos) : 0;
        size_t n = cb < left ? cb : left;
        if (n)
            memcpy(pv, b->data + m_pos, n);
        m_pos += n;
        if (pcbRead)
            *pcbRead = ULONG(n);
        return n == cb ? S_OK : S_FALSE;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        MemBlock* b = Block(m_h);
        if (pcbWritten)
            *pcbWritten = 0;
        if (!b)
            return E_FAIL;
        if (!pv && cb)
            return E_POINTER;
        if (m_pos + cb > b->size && !Resize(b, size_t(m_pos + cb)))
            return E_OUTOFMEMORY;
        if (cb)
            memcpy(b->data + m_pos, pv, cb);
        m_pos += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override
    {
        MemBlock* b = Block(m_h);
        if (!b)
            return E_FAIL;
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = LONGLONG(m_pos); break;
        case STREAM_SEEK_END: base = LONGLONG(b->size); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        LONGLONG pos = base + move.QuadPart;
        if (pos < 0)
            return STG_E_INVALIDFUNCTION;
        m_pos = ULONGLONG(pos);
        if (newPos)
            newPos->QuadPart = m_pos;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        MemBlock* b = Block(m_h);
        if (!b)
            return E_FAIL;
        return Resize(b, size_t(size.QuadPart)) ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }

    HRESULT Stat(STATSTG* st, DWORD) override
    {
        MemBlock* b = Block(m_h);
        if (!st)
            return E_POINTER;
        if (!b)
            return E_FAIL;
        memset(st, 0, sizeof(*st));
        st->type = 2;   // STGTY_STREAM
        st->cbSize.QuadPart = b->size;
        return S_OK;
    }

    HRESULT Clone(IStream** pp) override
    {
        if (pp)
            *pp = nullptr;
        return E_NOTIMPL;
    }

private:
    ~HGlobalStream() = default;
    LONG m_refs = 1;
    HGLOBAL m_h;
    BOOL m_delete;
    ULONGLONG m_pos = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm)
{
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    if (!hGlobal) {
        hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!hGlobal)
            return E_OUTOFMEMORY;
    } else if (!Block(hGlobal)) {
        return E_INVALIDARG;
    }
    HGlobalStream* s = new (std::nothrow) HGlobalStream(hGlobal, fDeleteOnRelease);
    if (!s)
        return E_OUTOFMEMORY;
    *ppstm = s;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Application services

// GTK's widgets need no registration of control classes.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }

// Restart registration, the registry and the shell manager are services of
// Windows with no Linux counterpart; nothing in the launcher depends on them.
BOOL CWinApp::InitInstance() { return TRUE; }

// Hosting the browser needs no container manager here: a dialog makes a
// control of a registered class id through the controls' seam by itself.
void AfxEnableControlContainer() {}

// A message box: the text, the caption (Windows says "Error" for none) and
// one OK button, modal, owned by the window given (none: no owner). It runs
// its own nested loop, so it works from inside another. Closing it in any
// way answers IDOK, as on Windows for MB_OK.
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT)
{
    Wnd* owner = TopLevelOf(FromHandle(hWnd));
    GtkWindow* parent = owner && owner->gtkWindow ? GTK_WINDOW(owner->gtkWindow) : nullptr;
    GtkWidget* dlg = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                            GTK_BUTTONS_OK, "%s", AfxWideToUtf8(lpText).c_str());
    if (!dlg)
        return 0;
    gtk_window_set_title(GTK_WINDOW(dlg), AfxWideToUtf8(lpCaption ? lpCaption : L"Error").c_str());
    gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
    return IDOK;
}

// ---------------------------------------------------------------------------
// Environment

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize)
{
    const char* value = lpName ? getenv(AfxWideToUtf8(lpName).c_str()) : nullptr;
    if (!value)
        return 0;
    const std::wstring wide = AfxUtf8ToWide(value);
    // As on Windows: the length without the terminator when it fits, else
    // the size needed with it.
    if (!lpBuffer || wide.size() + 1 > nSize)
        return DWORD(wide.size() + 1);
    wide.copy(lpBuffer, wide.size());
    lpBuffer[wide.size()] = L'\0';
    return DWORD(wide.size());
}
