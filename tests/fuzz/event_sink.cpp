// The event sink map's unpacking of event arguments, as a control (or a page
// behind it) may send them: any count, any VARTYPE, by reference or not,
// null pointers where a pointer may be null. The pointers the VARTYPE
// promises are real, as any caller's are; the map must follow no other.
//
// Input, read front to back (missing bytes read as 0):
//   event      which entry to raise (some have no handler)
//   count      low 4 bits: the argument count; 0x80: rgvarg is null
//   arguments  count times: type, pointers, 8 payload bytes (see Arg), and
//              for a VARIANT by reference the variant it points to
//   answer     bit 0: the value a BOOL* handler writes back
#include "afxwin.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t Word()
    {
        const uint16_t lo = Byte();
        return uint16_t(lo | (Byte() << 8));
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A dispatch object whose references must balance.
class Object final : public IDispatch {
public:
    LONG refs = 1;
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override
    {
        if (refs <= 1)
            std::abort();  // released more often than referenced
        return ULONG(--refs);
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

Object g_object;

const VARTYPE kTypes[] = {
    VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT,
    VT_UNKNOWN, VT_UI1, VT_ARRAY | VT_VARIANT,
};

// Types whose value is the payload itself, no pointer: only these get the
// input's bytes; any other type's pointers are real or null.
bool IsScalar(VARTYPE base)
{
    // The published numbers of the types the class library does not name:
    // R4, R8, CY, DATE, I1, UI2, UI4, I8, UI8, INT, UINT.
    static const VARTYPE kScalars[] = {VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_BOOL, VT_ERROR, VT_UI1,
                                       4, 5, 6, 7, 16, 18, 19, 20, 21, 22, 23};
    for (VARTYPE t : kScalars)
        if (base == t)
            return true;
    return false;
}

// A BSTR as the system allocates one: its length in bytes stands before it.
struct BstrBox {
    uint32_t bytes = 0;
    wchar_t chars[9] = {};
};
static_assert(offsetof(BstrBox, chars) == sizeof(uint32_t), "no gap before the characters");

// One argument and what its pointers point to.
struct Arg {
    VARIANT v{};
    union {
        BSTR bstr;
        IDispatch* disp;
        VARIANT_BOOL b;
        LONG l;
        unsigned char raw[sizeof(VARIANT)];
    } cell{};
    BstrBox text;
    std::unique_ptr<Arg> inner;   // a VARIANT by reference points to inner->v

    // type: a table entry (with bit 0x40 for by reference), or from 0xF0 on
    // any 16-bit VARTYPE; pointers: bit 0 the variant's own pointer is set,
    // bit 1 the pointer it points to is set.
    void Read(Input& in, int depth)
    {
        const uint8_t type = in.Byte();
        VARTYPE vt = type >= 0xF0 ? in.Word()
                                  : VARTYPE(kTypes[(type & 0x3F) % (sizeof(kTypes) / sizeof(kTypes[0]))] |
                                            ((type & 0x40) ? VT_BYREF : 0));
        const uint8_t pointers = in.Byte();
        unsigned char payload[8];
        for (unsigned char& c : payload)
            c = in.Byte();
        for (unsigned char c : payload) {
            if (!c)
                break;
            text.chars[text.bytes / sizeof(wchar_t)] = wchar_t(c);
            text.bytes += sizeof(wchar_t);
        }
        std::memset(&cell, 0, sizeof(cell));

        v.vt = vt;
        const bool set = pointers & 1, innerSet = pointers & 2;
        const VARTYPE base = vt & ~VARTYPE(VT_BYREF);
        if (!(vt & VT_BYREF)) {
            if (base == VT_BSTR)
                v.bstrVal = set ? text.chars : nullptr;
            else if (base == VT_DISPATCH || base == VT_UNKNOWN)
                v.pdispVal = set ? &g_object : nullptr;
            else if (IsScalar(base))
                std::memcpy(&v.llVal, payload, sizeof(payload));
            return;
        }
        v.byref = set ? &cell : nullptr;
        if (base == VT_VARIANT) {
            inner.reset(new Arg);
            if (depth < 3)
                inner->Read(in, depth + 1);
            v.pvarVal = set ? &inner->v : nullptr;
        } else if (base == VT_BSTR) {
            cell.bstr = innerSet ? text.chars : nullptr;
        } else if (base == VT_DISPATCH || base == VT_UNKNOWN) {
            cell.disp = innerSet ? &g_object : nullptr;
        } else if (IsScalar(base)) {
            std::memcpy(cell.raw, payload, sizeof(payload));
        }
    }
};

const UINT kBrowser = 1, kOther = 2;

// What each handler receives is checked the way a handler relies on it:
// an object it may call, a variant it may read, a flag it may write.
class Target : public CCmdTarget {
public:
    int calls = 0;
    BOOL answer = FALSE;

    void Use(IDispatch* p)
    {
        if (p) {
            p->AddRef();
            p->Release();
        }
    }
    void Use(VARIANT* p)
    {
        if (!p)
            std::abort();  // a VARIANT* parameter is never null
        if (p->vt == VT_BSTR && p->bstrVal)
            (void)std::wcslen(p->bstrVal);
    }
    void Use(BOOL* p)
    {
        if (!p || (*p != FALSE && *p != TRUE))
            std::abort();
        *p = answer;
    }

    void BeforeNavigate2(LPDISPATCH pDisp, VARIANT* url, VARIANT* flags, VARIANT* target,
                         VARIANT* postData, VARIANT* headers, BOOL* cancel)
    {
        ++calls;
        Use(pDisp);
        for (VARIANT* p : {url, flags, target, postData, headers})
            Use(p);
        Use(cancel);
    }
    void DocumentComplete(LPDISPATCH pDisp, VARIANT* url)
    {
        ++calls;
        Use(pDisp);
        Use(url);
    }
    void ProgressChange(long, long) { ++calls; }
    void DownloadBegin() { ++calls; }
    void Other(BOOL* p)
    {
        ++calls;
        Use(p);
    }

    DECLARE_EVENTSINK_MAP()
};

BEGIN_EVENTSINK_MAP(Target, CCmdTarget)
    ON_EVENT(Target, kBrowser, 250, Target::BeforeNavigate2,
             VTS_DISPATCH VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PVARIANT VTS_PBOOL)
    ON_EVENT(Target, kBrowser, 259, Target::DocumentComplete, VTS_DISPATCH VTS_PVARIANT)
    ON_EVENT(Target, kBrowser, 108, Target::ProgressChange, VTS_I4 VTS_I4)
    ON_EVENT(Target, kBrowser, 106, Target::DownloadBegin, VTS_NONE)
    ON_EVENT(Target, kOther, 250, Target::Other, VTS_PBOOL)
END_EVENTSINK_MAP()

struct Event {
    UINT ctrl;
    DISPID dispid;
    UINT params;   // the handler's parameter count; ~0u: no handler
};
const Event kEvents[] = {
    {kBrowser, 250, 7}, {kBrowser, 259, 2}, {kBrowser, 108, 2}, {kBrowser, 106, 0},
    {kOther, 250, 1},   {kOther, 259, ~0u}, {3, 250, ~0u},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    const Event& event = kEvents[in.Byte() % (sizeof(kEvents) / sizeof(kEvents[0]))];
    const uint8_t count = in.Byte();
    const UINT cArgs = count & 0x0F;

    Arg args[16];
    VARIANT rgvarg[16];
    for (UINT i = 0; i < cArgs; ++i) {
        args[i].Read(in, 0);
        rgvarg[i] = args[i].v;
    }
    Target target;
    target.answer = (in.Byte() & 1) ? TRUE : FALSE;

    // The caller's by-reference flags before the call: a refused event
    // leaves them as they were.
    VARIANT_BOOL before[16];
    for (UINT i = 0; i < cArgs; ++i)
        before[i] = args[i].cell.b;

    DISPPARAMS params = {(count & 0x80) ? nullptr : rgvarg, nullptr, cArgs, 0};
    const HRESULT hr = target.OnEvent(event.ctrl, event.dispid, &params);

    if (g_object.refs != 1)
        std::abort();
    if (event.params == ~0u) {
        if (hr != S_OK || target.calls != 0)
            std::abort();   // events without a handler are ignored
        return 0;
    }
    if (hr != S_OK) {
        if (target.calls != 0 || (hr != DISP_E_BADPARAMCOUNT && hr != DISP_E_TYPEMISMATCH))
            std::abort();
        if (cArgs != event.params && hr != DISP_E_BADPARAMCOUNT)
            std::abort();
        for (UINT i = 0; i < cArgs; ++i)
            if (args[i].cell.b != before[i])
                std::abort();
        return 0;
    }
    if (target.calls != 1 || cArgs != event.params)
        std::abort();
    // A BOOL* argument is the caller's VARIANT_BOOL, written back.
    if ((event.ctrl == kBrowser && event.dispid == 250) || event.ctrl == kOther) {
        const VARIANT_BOOL* flag = rgvarg[0].pboolVal;   // the last parameter comes first
        if (rgvarg[0].vt != (VT_BYREF | VT_BOOL) || !flag ||
            *flag != (target.answer ? VARIANT_TRUE : VARIANT_FALSE))
            std::abort();
    }
    return 0;
}
