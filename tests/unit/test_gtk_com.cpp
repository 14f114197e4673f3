// COM and OLE on Linux as the host object relies on them: nested OLE
// initialisation is counted, compound files and embedded objects answer as
// failures with their out-pointers null, strings compare as lstrcmpW does,
// and variants own what they hold.
#include "afxwin.h"

#include <gtest/gtest.h>

#include <string>

TEST(GtkCom, OleInitializationNestsAndUnwinds)
{
    // S_OK for the thread's first, S_FALSE for nested ones; each needs its
    // OleUninitialize, after which the thread is as it was.
    const HRESULT outer = OleInitialize(nullptr);
    ASSERT_TRUE(SUCCEEDED(outer));
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    OleUninitialize();
    OleUninitialize();
    OleUninitialize();
    EXPECT_EQ(OleInitialize(nullptr), outer);
    OleUninitialize();
}

TEST(GtkCom, NoCompoundFilesNorEmbeddedObjects)
{
    IStorage* storage = reinterpret_cast<IStorage*>(&storage);
    EXPECT_TRUE(FAILED(StgCreateDocfile(nullptr, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                        0, &storage)));
    EXPECT_EQ(storage, nullptr);
    void* object = &object;
    EXPECT_TRUE(FAILED(OleCreate(CLSID_WebBrowser, IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr,
                                 nullptr, &object)));
    EXPECT_EQ(object, nullptr);
}

TEST(GtkCom, LstrcmpWIsCaseSensitiveAndSigned)
{
    struct { const wchar_t* a; const wchar_t* b; int sign; } cases[] = {
        {L"CppCall", L"CppCall", 0}, {L"cppcall", L"CppCall", 1}, {L"CppCal", L"CppCall", -1},
        {L"", L"", 0}, {nullptr, L"", -1}, {L"", nullptr, 1}, {nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        const int r = lstrcmpW(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : L"(null)") << " / "
                                             << (c.b ? c.b : L"(null)");
    }
}

namespace {
struct CountedDispatch : IDispatch {
    LONG refs = 1;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};
}  // namespace

TEST(GtkCom, VariantsOwnWhatTheyHold)
{
    BSTR s = SysAllocString(L"client=1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 8u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = s;
    EXPECT_EQ(VariantClear(&v), S_OK);   // frees the string
    EXPECT_EQ(v.vt, VT_EMPTY);

    CountedDispatch d;
    v.vt = VT_DISPATCH;
    v.pdispVal = &d;
    d.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(d.refs, 1);
    // A by-reference variant owns nothing: what it refers to survives.
    BSTR held = SysAllocString(L"client=1");
    ASSERT_NE(held, nullptr);
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_BSTR;
    inner.bstrVal = held;
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = &inner;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(inner.vt, VT_BSTR);
    EXPECT_EQ(inner.bstrVal, held);
    EXPECT_EQ(SysStringLen(held), 8u);
    EXPECT_EQ(std::wstring(held), L"client=1");
    EXPECT_EQ(VariantClear(&inner), S_OK);   // the string's owner frees it

    d.AddRef();
    IDispatch* pd = &d;
    v.vt = VT_BYREF | VT_DISPATCH;
    v.ppdispVal = &pd;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(d.refs, 2);
    EXPECT_EQ(pd, &d);
    d.Release();
}
