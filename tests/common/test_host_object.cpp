// The browser host object and the script bridge, through every face. The
// same source runs natively on Linux and on the Windows build under wine64.
#include "browser/ClientCall.h"
#include "browser/Explorer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Counts OnDocumentComplete calls.
class ProbeExplorer : public CExplorer {
public:
    int documentCompletes = 0;
    void OnDocumentComplete() override { ++documentCompletes; }
    ClientCall* External() const { return m_pExternal; }
    LONG RefCount() const { return m_lRefCount; }
};

// Says when it is destroyed.
class ProbeClientCall : public ClientCall {
public:
    explicit ProbeClientCall(bool* pDestroyed) : m_pDestroyed(pDestroyed) {}
    ~ProbeClientCall() override { *m_pDestroyed = true; }
    LONG RefCount() const { return m_lRefCount; }
private:
    bool* m_pDestroyed;
};

struct Faces {
    IUnknown* dispatch;
    IUnknown* clientSite;
    IUnknown* inPlaceSite;
    IUnknown* frame;
    IUnknown* docHost;
};

Faces FacesOf(CExplorer& e)
{
    return {static_cast<IDispatch*>(&e), static_cast<IOleClientSite*>(&e),
            static_cast<IOleInPlaceSite*>(&e), static_cast<IOleInPlaceFrame*>(&e),
            static_cast<IDocHostUIHandler*>(&e)};
}

void* const kSentinel = reinterpret_cast<void*>(uintptr_t(0x5A5A5A5A));

}  // namespace

TEST(HostObject, QueryInterfaceAnswersByTableThroughEveryFace)
{
    ProbeExplorer e;
    // Where a hidden browser instance exists it holds the client site.
    const LONG base = e.RefCount();
    const Faces f = FacesOf(e);
    struct Row {
        const IID* iid;
        IUnknown* expected;
    };
    const Row rows[] = {
        {&IID_IOleClientSite, f.clientSite},   {&IID_IUnknown, f.dispatch},
        {&IID_IDispatch, f.dispatch},          {&IID_IDocHostUIHandler, f.docHost},
        {&IID_IOleInPlaceSite, f.inPlaceSite}, {&IID_IOleInPlaceFrame, f.frame},
        {&IID_IOleInPlaceUIWindow, f.frame},
    };
    for (IUnknown* through : {f.dispatch, f.clientSite, f.inPlaceSite, f.frame, f.docHost}) {
        for (const Row& row : rows) {
            const LONG before = e.RefCount();
            void* pv = kSentinel;
            EXPECT_EQ(S_OK, through->QueryInterface(*row.iid, &pv));
            EXPECT_EQ(static_cast<void*>(row.expected), pv);
            EXPECT_EQ(before + 1, e.RefCount()) << "one reference added on a hit";
            e.Release();
        }
    }
    EXPECT_EQ(base, e.RefCount());
}

TEST(HostObject, UnknownInterfaceLeavesNullAndCount)
{
    ProbeExplorer e;
    const LONG base = e.RefCount();
    const Faces f = FacesOf(e);
    const IID* others[] = {&IID_IOleObject, &IID_IOleInPlaceObject, &IID_IOleWindow,
                           &IID_IHTMLDocument2, &IID_NULL};
    for (IUnknown* through : {f.dispatch, f.clientSite, f.inPlaceSite, f.frame, f.docHost}) {
        for (const IID* iid : others) {
            void* pv = kSentinel;
            EXPECT_EQ(E_NOINTERFACE, through->QueryInterface(*iid, &pv));
            EXPECT_EQ(nullptr, pv);
            EXPECT_EQ(base, e.RefCount());
        }
    }
}

TEST(HostObject, CountsButNeverDestroys)
{
    ProbeExplorer e;
    const LONG base = e.RefCount();
    EXPECT_EQ(ULONG(base + 1), static_cast<IOleClientSite*>(&e)->AddRef());
    EXPECT_EQ(ULONG(base + 2), static_cast<IDocHostUIHandler*>(&e)->AddRef());
    EXPECT_EQ(ULONG(base + 1), static_cast<IOleInPlaceFrame*>(&e)->Release());
    EXPECT_EQ(ULONG(base), e.Release());
    // Released more often than referenced: the count just goes on down,
    // through zero, and the object stays.
    for (LONG n = base - 1; n >= -1; --n)
        EXPECT_EQ(ULONG(n), e.Release());
    EXPECT_EQ(-1, e.RefCount());
    for (LONG n = -1; n < base; ++n)
        e.AddRef();
    EXPECT_STREQ("CExplorer", e.GetRuntimeClass()->m_lpszClassName);
}

TEST(HostObject, DispatchFaceRunsDocumentCompleteOnly)
{
    ProbeExplorer e;
    struct Row {
        DISPID id;
        HRESULT expected;
        int completes;
    };
    const Row rows[] = {{259, S_OK, 1}, {250, S_OK, 0}, {251, E_NOTIMPL, 0}, {0, E_NOTIMPL, 0}};
    for (const Row& row : rows) {
        e.documentCompletes = 0;
        VARIANT result;
        VariantInit(&result);
        result.vt = VT_I4;
        result.lVal = 77;
        UINT argErr = 5;
        EXPECT_EQ(row.expected, e.Invoke(row.id, IID_NULL, 0, DISPATCH_METHOD, nullptr, &result,
                                          nullptr, &argErr))
            << "id " << row.id;
        EXPECT_EQ(row.completes, e.documentCompletes) << "id " << row.id;
        EXPECT_EQ(VT_I4, result.vt);
        EXPECT_EQ(77, result.lVal);
        EXPECT_EQ(5u, argErr);
    }
    UINT count = 9;
    EXPECT_EQ(E_NOTIMPL, e.GetTypeInfoCount(&count));
    EXPECT_EQ(9u, count);
    EXPECT_EQ(E_NOTIMPL, e.GetTypeInfo(0, 0, nullptr));
    EXPECT_EQ(E_NOTIMPL, e.GetIDsOfNames(IID_NULL, nullptr, 0, 0, nullptr));
}

TEST(HostObject, SiteAndFrameAnswers)
{
    ProbeExplorer e;
    IOleClientSite* site = &e;
    IOleInPlaceSite* ip = &e;
    IOleInPlaceFrame* frame = &e;
    IDocHostUIHandler* doc = &e;

    IMoniker* moniker = static_cast<IMoniker*>(kSentinel);
    EXPECT_EQ(E_NOTIMPL, site->GetMoniker(0, 0, &moniker));
    EXPECT_EQ(nullptr, moniker);
    IOleContainer* container = static_cast<IOleContainer*>(kSentinel);
    EXPECT_EQ(E_FAIL, site->GetContainer(&container));
    EXPECT_EQ(nullptr, container);

    const std::vector<HRESULT> got = {
        site->SaveObject(), site->ShowObject(), site->OnShowWindow(TRUE),
        site->RequestNewObjectLayout(), ip->ContextSensitiveHelp(TRUE), ip->CanInPlaceActivate(),
        ip->OnInPlaceActivate(), ip->OnUIActivate(), ip->Scroll(SIZE{1, 1}),
        ip->OnUIDeactivate(FALSE), ip->OnInPlaceDeactivate(), ip->DiscardUndoState(),
        ip->DeactivateAndUndo(), ip->OnPosRectChange(nullptr), frame->RequestBorderSpace(nullptr),
        frame->SetBorderSpace(nullptr), frame->SetActiveObject(nullptr, nullptr),
        frame->InsertMenus(nullptr, nullptr), frame->SetMenu(nullptr, nullptr, nullptr),
        frame->RemoveMenus(nullptr), frame->SetStatusText(nullptr), frame->EnableModeless(TRUE),
        frame->TranslateAccelerator(nullptr, WORD(0)),
    };
    const std::vector<HRESULT> want = {
        S_OK, S_OK, S_OK, S_OK, E_NOTIMPL, S_FALSE, S_OK, S_OK, E_NOTIMPL, S_OK, S_OK, S_OK,
        S_OK, S_OK, S_OK, S_OK, S_OK, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL, E_NOTIMPL,
        E_NOTIMPL,
    };
    EXPECT_EQ(want, got);

    HWND hwnd = static_cast<HWND>(kSentinel);
    EXPECT_EQ(S_OK, ip->GetWindow(&hwnd));
    EXPECT_EQ(nullptr, hwnd);
    hwnd = static_cast<HWND>(kSentinel);
    EXPECT_EQ(S_OK, frame->GetWindow(&hwnd));
    EXPECT_EQ(nullptr, hwnd);
    // No host window: the border is the empty rectangle.
    RECT border = {1, 2, 3, 4};
    EXPECT_EQ(S_OK, frame->GetBorder(&border));
    EXPECT_EQ(0, border.left | border.top | border.right | border.bottom);
    (void)doc;
}

TEST(HostObject, WindowContextFillsItsOutArguments)
{
    ProbeExplorer e;
    const LONG base = e.RefCount();
    IOleInPlaceFrame* pFrame = nullptr;
    IOleInPlaceUIWindow* pDoc = reinterpret_cast<IOleInPlaceUIWindow*>(kSentinel);
    RECT pos = {1, 2, 3, 4}, clip = {5, 6, 7, 8};
    OLEINPLACEFRAMEINFO info;
    std::memset(&info, 0xCC, sizeof(info));
    EXPECT_EQ(S_OK, static_cast<IOleInPlaceSite&>(e).GetWindowContext(&pFrame, &pDoc, &pos,
                                                                       &clip, &info));
    EXPECT_EQ(static_cast<IOleInPlaceFrame*>(&e), pFrame);
    EXPECT_EQ(base + 1, e.RefCount());
    EXPECT_EQ(nullptr, pDoc);
    EXPECT_EQ(0, pos.left | pos.top | pos.right | pos.bottom);
    EXPECT_EQ(0, clip.left | clip.top | clip.right | clip.bottom);
    EXPECT_EQ(sizeof(OLEINPLACEFRAMEINFO), size_t(info.cb));
    EXPECT_FALSE(info.fMDIApp);
    EXPECT_EQ(nullptr, info.hwndFrame);
    EXPECT_EQ(nullptr, info.haccel);
    EXPECT_EQ(0u, info.cAccelEntries);
    pFrame->Release();
}

TEST(HostObject, DocumentHostAnswers)
{
    ProbeExplorer e;
    IDocHostUIHandler* h = &e;

    DOCHOSTUIINFO info;
    info.cbSize = sizeof(info);
    info.dwFlags = 0x1;
    info.dwDoubleClick = 0x1234;
    info.pchHostCss = static_cast<OLECHAR*>(kSentinel);
    info.pchHostNS = static_cast<OLECHAR*>(kSentinel);
    EXPECT_EQ(S_OK, h->GetHostInfo(&info));
    EXPECT_EQ(0x200008u, DWORD(info.dwFlags));
    EXPECT_EQ(sizeof(info), size_t(info.cbSize));
    EXPECT_EQ(0x1234u, DWORD(info.dwDoubleClick));
    EXPECT_EQ(kSentinel, static_cast<void*>(info.pchHostCss));
    EXPECT_EQ(kSentinel, static_cast<void*>(info.pchHostNS));

    // Out-pointers of the refused calls stay as the caller left them.
    LPOLESTR key = static_cast<LPOLESTR>(kSentinel);
    EXPECT_EQ(E_NOTIMPL, h->GetOptionKeyPath(&key, 0));
    EXPECT_EQ(kSentinel, static_cast<void*>(key));
    IDropTarget* drop = static_cast<IDropTarget*>(kSentinel);
    EXPECT_EQ(E_NOTIMPL, h->GetDropTarget(nullptr, &drop));
    EXPECT_EQ(kSentinel, static_cast<void*>(drop));
    LPWSTR url = static_cast<LPWSTR>(kSentinel);
    EXPECT_EQ(E_NOTIMPL, h->TranslateUrl(0, nullptr, &url));
    EXPECT_EQ(kSentinel, static_cast<void*>(url));
    IDataObject* data = static_cast<IDataObject*>(kSentinel);
    EXPECT_EQ(E_NOTIMPL, h->FilterDataObject(nullptr, &data));
    EXPECT_EQ(kSentinel, static_cast<void*>(data));

    const std::vector<HRESULT> got = {
        h->ShowContextMenu(0, nullptr, nullptr, nullptr),
        h->ShowUI(0, nullptr, nullptr, nullptr, nullptr), h->HideUI(), h->UpdateUI(),
        h->EnableModeless(FALSE), h->OnDocWindowActivate(TRUE), h->OnFrameWindowActivate(TRUE),
        h->ResizeBorder(nullptr, nullptr, TRUE), h->TranslateAccelerator(nullptr, nullptr, 0),
    };
    EXPECT_EQ(std::vector<HRESULT>(got.size(), E_NOTIMPL), got);
}

TEST(HostObject, ExternalIsHandedOutWithAReferenceEachTime)
{
    ProbeExplorer e;
    const LONG base = e.RefCount();
    IDispatch* first = nullptr;
    IDispatch* second = nullptr;
    ASSERT_EQ(S_OK, e.GetExternal(&first));
    ASSERT_EQ(S_OK, e.GetExternal(&second));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(static_cast<IDispatch*>(e.External()), first);
    // Its own reference, the host object's, plus the two handed out.
    EXPECT_EQ(4u, first->AddRef());
    EXPECT_EQ(3u, first->Release());
    first->Release();
    second->Release();
    EXPECT_EQ(base, e.RefCount()) << "the host object's own count is not involved";
}

TEST(HostObject, DestructionBalancesItsOleInitialization)
{
    // Whatever the thread had before, one host object's life leaves it so.
    const HRESULT probe = ::OleInitialize(nullptr);
    ASSERT_TRUE(SUCCEEDED(probe));
    ::OleUninitialize();
    {
        CExplorer e;
    }
    EXPECT_EQ(probe, ::OleInitialize(nullptr));
    ::OleUninitialize();
}

TEST(ClientCall, CountsAndDestroysOnLastRelease)
{
    bool destroyed = false;
    ProbeClientCall* p = new ProbeClientCall(&destroyed);
    EXPECT_EQ(1, p->RefCount());
    EXPECT_EQ(2u, p->AddRef());
    EXPECT_EQ(1u, p->Release());
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(0u, p->Release());
    EXPECT_TRUE(destroyed);
}

TEST(ClientCall, QueryInterface)
{
    bool destroyed = false;
    ProbeClientCall* p = new ProbeClientCall(&destroyed);
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch}) {
        void* pv = nullptr;
        EXPECT_EQ(S_OK, p->QueryInterface(*iid, &pv));
        EXPECT_EQ(static_cast<IDispatch*>(p), pv);
        EXPECT_EQ(2, p->RefCount());
        p->Release();
    }
    void* pv = kSentinel;
    EXPECT_EQ(E_NOINTERFACE, p->QueryInterface(IID_IOleClientSite, &pv));
    EXPECT_EQ(nullptr, pv);
    EXPECT_EQ(1, p->RefCount());
    p->Release();
    EXPECT_TRUE(destroyed);
}

TEST(ClientCall, NamesMatchOnlyCppCallExactly)
{
    bool destroyed = false;
    ProbeClientCall* p = new ProbeClientCall(&destroyed);
    struct Row {
        const wchar_t* name;
        HRESULT expected;
        DISPID id;
    };
    const Row rows[] = {
        {L"CppCall", S_OK, 100},
        {L"cppcall", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {L"CPPCALL", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {L"CppCal", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {L"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
    };
    for (const Row& row : rows) {
        wchar_t buffer[16];
        std::wcsncpy(buffer, row.name, 15);
        buffer[15] = 0;
        LPOLESTR names[] = {buffer};
        DISPID id = 4242;
        EXPECT_EQ(row.expected, p->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
        EXPECT_EQ(row.id, id);
    }
    // Names after the first are argument names, and CppCall has none.
    wchar_t first[] = L"CppCall", second[] = L"whatever";
    LPOLESTR names[] = {first, second, first};
    DISPID ids[3] = {7, 7, 7};
    EXPECT_EQ(DISP_E_UNKNOWNNAME, p->GetIDsOfNames(IID_NULL, names, 3, 0, ids));
    EXPECT_EQ(100, ids[0]);
    EXPECT_EQ(DISPID_UNKNOWN, ids[1]);
    EXPECT_EQ(DISPID_UNKNOWN, ids[2]);
    // An unknown name leaves no slot holding an identifier a caller could
    // invoke with.
    wchar_t unknown[] = L"cppCall";
    LPOLESTR unknownNames[] = {unknown, second, first};
    DISPID unknownIds[3] = {7, 7, 7};
    EXPECT_EQ(DISP_E_UNKNOWNNAME, p->GetIDsOfNames(IID_NULL, unknownNames, 3, 0, unknownIds));
    for (DISPID id : unknownIds)
        EXPECT_EQ(DISPID_UNKNOWN, id);
    EXPECT_EQ(E_NOTIMPL, p->GetTypeInfoCount(nullptr));
    EXPECT_EQ(E_NOTIMPL, p->GetTypeInfo(0, 0, nullptr));
    p->Release();
}

TEST(ClientCall, OtherIdentifiersDoNothing)
{
    bool destroyed = false;
    ProbeClientCall* p = new ProbeClientCall(&destroyed);
    VARIANT result;
    VariantInit(&result);
    // 100 shows a message box; that is checked where the test can close it.
    for (DISPID id : {0, 99, 101, -1}) {
        EXPECT_EQ(S_OK, p->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, nullptr, &result, nullptr,
                                  nullptr));
        EXPECT_EQ(VT_EMPTY, result.vt);
    }
    p->Release();
}
