// COM automation basics and the OLE calls on Linux. There is no OLE runtime:
// initialisation is counted per thread, and compound files and embedded
// objects cannot be made, which callers treat as the failure it is.
#include "afxwin.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

// ---------------------------------------------------------------------------
// Strings and variants

// A BSTR carries its length in bytes in the four bytes before its text.
BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz)
        return nullptr;
    const size_t len = wcslen(psz);
    char* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + (len + 1) * sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t cb = uint32_t(len * sizeof(OLECHAR));
    std::memcpy(block, &cb, sizeof(cb));
    BSTR text = reinterpret_cast<BSTR>(block + sizeof(uint32_t));
    std::memcpy(text, psz, (len + 1) * sizeof(OLECHAR));
    return text;
}

void SysFreeString(BSTR bstr)
{
    if (bstr)
        std::free(reinterpret_cast<char*>(bstr) - sizeof(uint32_t));
}

UINT SysStringLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    uint32_t cb = 0;
    std::memcpy(&cb, reinterpret_cast<char*>(bstr) - sizeof(uint32_t), sizeof(cb));
    return UINT(cb / sizeof(OLECHAR));
}

void VariantInit(VARIANTARG* pvarg)
{
    if (!pvarg)
        return;
    std::memset(pvarg, 0, sizeof(*pvarg));
    pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg)
{
    if (!pvarg)
        return E_INVALIDARG;
    switch (pvarg->vt) {
    case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
    case VT_DISPATCH:
        if (pvarg->pdispVal)
            pvarg->pdispVal->Release();
        break;
    case VT_UNKNOWN:
        if (pvarg->punkVal)
            pvarg->punkVal->Release();
        break;
    default:
        break;   // by-reference and plain values own nothing
    }
    VariantInit(pvarg);
    return S_OK;
}

int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2)
{
    if (!lpString1 || !lpString2)
        return lpString1 ? 1 : lpString2 ? -1 : 0;
    const int r = wcscmp(lpString1, lpString2);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// OLE

namespace {
thread_local int t_oleInitCount = 0;
}

HRESULT OleInitialize(LPVOID)
{
    // As on Windows: the first call on a thread answers S_OK, nested ones
    // S_FALSE; each needs its OleUninitialize.
    return t_oleInitCount++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize()
{
    if (t_oleInitCount > 0)
        --t_oleInitCount;
}

HRESULT StgCreateDocfile(const WCHAR*, DWORD, DWORD, IStorage** ppstgOpen)
{
    if (ppstgOpen)
        *ppstgOpen = nullptr;
    return STG_E_INVALIDFUNCTION;
}

HRESULT OleCreate(REFCLSID, REFIID, DWORD, LPFORMATETC, LPOLECLIENTSITE, IStorage*,
                  LPVOID* ppvObj)
{
    if (ppvObj)
        *ppvObj = nullptr;
    return REGDB_E_CLASSNOTREG;
}

// ---------------------------------------------------------------------------
// Identifiers, with their published values

const IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IOleClientSite = {0x00000118, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IOleWindow = {0x00000114, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IOleInPlaceSite = {0x00000119, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IOleInPlaceUIWindow = {0x00000115, 0x0000, 0x0000,
                                     {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IOleInPlaceFrame = {0x00000116, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IOleObject = {0x00000112, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IOleInPlaceObject = {0x00000113, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDocHostUIHandler = {0xBD3F23C0, 0xD43E, 0x11CF,
                                   {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};
const CLSID CLSID_WebBrowser = {0x8856F961, 0x340A, 0x11D0,
                                {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
const IID IID_IHTMLDocument2 = {0x332C4425, 0x26CB, 0x11D0,
                                {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
const IID IID_IHTMLElement = {0x3050F1FF, 0x98B5, 0x11CF,
                              {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
const IID IID_IHTMLBodyElement = {0x3050F1D8, 0x98B5, 0x11CF,
                                  {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
