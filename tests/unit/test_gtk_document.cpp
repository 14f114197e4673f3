// The browser control's document object on Linux, without a display: what
// the launcher's scroll-bar handler walks through (document, body, body
// interface, scroll setting) for each kind of document, and that every
// object it hands out is freed by the releases.
#include "afxwin.h"
#include "gtk/browser/gtk_document.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using vgtk::DocumentKind;

// Counts the references the document objects hold on their control and
// records what they ask of it.
struct FakeHost : vgtk::DocumentHost {
    int refs = 0;
    std::vector<std::pair<unsigned, bool>> scrollCalls;
    void AddRefHost() override { ++refs; }
    void ReleaseHost() override { --refs; }
    void SetPageScroll(unsigned generation, bool off) override
    {
        scrollCalls.push_back({generation, off});
    }
};

struct KindCase {
    const char* name;
    DocumentKind kind;
    bool hasDocument2;   // IHTMLDocument2 answered
    bool hasBodyFace;    // the body answers IHTMLBodyElement
};

const KindCase kKinds[] = {
    {"html page", DocumentKind::Html, true, true},
    {"frameset", DocumentKind::Frameset, true, false},
    {"text or picture", DocumentKind::Other, false, false},
};

// The launcher's walk, step by step, releasing what it obtained wherever it
// stops; returns how far it got (0 none, 1 document, 2 body, 3 body face).
int WalkToScroll(IDispatch* doc, const wchar_t* value)
{
    void* pv = nullptr;
    if (doc->QueryInterface(IID_IHTMLDocument2, &pv) != S_OK) {
        EXPECT_EQ(pv, nullptr);
        return 0;
    }
    IHTMLDocument2* doc2 = static_cast<IHTMLDocument2*>(pv);
    IHTMLElement* body = nullptr;
    if (doc2->get_body(&body) != S_OK || !body) {
        doc2->Release();
        return 1;
    }
    pv = nullptr;
    int reached = 2;
    if (body->QueryInterface(IID_IHTMLBodyElement, &pv) == S_OK) {
        IHTMLBodyElement* bodyFace = static_cast<IHTMLBodyElement*>(pv);
        BSTR scroll = SysAllocString(value);
        EXPECT_EQ(bodyFace->put_scroll(scroll), S_OK);
        SysFreeString(scroll);
        bodyFace->Release();
        reached = 3;
    } else {
        EXPECT_EQ(pv, nullptr);
    }
    body->Release();
    doc2->Release();
    return reached;
}

}  // namespace

TEST(GtkDocument, EachKindAnswersTheScrollWalkAndFreesEverything)
{
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        IDispatch* doc = vgtk::NewDocument(&host, c.kind, 7);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(host.refs, 1);
        const int reached = WalkToScroll(doc, L"no");
        EXPECT_EQ(reached, !c.hasDocument2 ? 0 : c.hasBodyFace ? 3 : 2);
        if (c.hasBodyFace) {
            ASSERT_EQ(host.scrollCalls.size(), 1u);
            EXPECT_EQ(host.scrollCalls[0], std::make_pair(7u, true));
        } else {
            EXPECT_TRUE(host.scrollCalls.empty());
        }
        // Only the caller's reference is left; its release frees the last
        // object, which lets go of the control.
        EXPECT_EQ(host.refs, 1);
        EXPECT_EQ(doc->Release(), 0u);
        EXPECT_EQ(host.refs, 0);
    }
}

TEST(GtkDocument, IdentityAndRefusals)
{
    FakeHost host;
    IDispatch* doc = vgtk::NewDocument(&host, DocumentKind::Html, 1);
    ASSERT_NE(doc, nullptr);
    void* unk = nullptr;
    void* doc2 = nullptr;
    ASSERT_EQ(doc->QueryInterface(IID_IUnknown, &unk), S_OK);
    ASSERT_EQ(doc->QueryInterface(IID_IHTMLDocument2, &doc2), S_OK);
    EXPECT_EQ(unk, static_cast<void*>(doc));
    EXPECT_EQ(doc2, static_cast<void*>(doc));
    // A refusal leaves the pointer null and the count as it was.
    void* pv = &host;
    EXPECT_EQ(doc->QueryInterface(IID_IHTMLBodyElement, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(doc->AddRef(), 4u);
    EXPECT_EQ(doc->Release(), 3u);

    // The body's two faces are one object.
    IHTMLElement* body = nullptr;
    ASSERT_EQ(static_cast<IHTMLDocument2*>(doc2)->get_body(&body), S_OK);
    void* bodyFace = nullptr;
    void* bodyUnk = nullptr;
    ASSERT_EQ(body->QueryInterface(IID_IHTMLBodyElement, &bodyFace), S_OK);
    ASSERT_EQ(static_cast<IHTMLBodyElement*>(bodyFace)->QueryInterface(IID_IUnknown, &bodyUnk),
              S_OK);
    EXPECT_EQ(bodyUnk, static_cast<void*>(body));
    EXPECT_NE(bodyFace, static_cast<void*>(body));

    // Scroll values as the body's attribute takes them; anything else is
    // refused and changes nothing.
    struct { const wchar_t* value; HRESULT hr; } values[] = {
        {L"NO", S_OK}, {L"yes", S_OK}, {L"auto", S_OK}, {L"off", E_INVALIDARG}, {L"", E_INVALIDARG},
    };
    for (const auto& v : values) {
        BSTR s = SysAllocString(v.value);
        EXPECT_EQ(static_cast<IHTMLBodyElement*>(bodyFace)->put_scroll(s), v.hr);
        SysFreeString(s);
    }
    EXPECT_EQ(static_cast<IHTMLBodyElement*>(bodyFace)->put_scroll(nullptr), E_INVALIDARG);
    const std::vector<std::pair<unsigned, bool>> expected = {{1, true}, {1, false}, {1, false}};
    EXPECT_EQ(host.scrollCalls, expected);

    static_cast<IUnknown*>(bodyUnk)->Release();
    static_cast<IUnknown*>(bodyFace)->Release();
    body->Release();
    static_cast<IUnknown*>(unk)->Release();
    static_cast<IUnknown*>(doc2)->Release();
    EXPECT_EQ(doc->Release(), 0u);
    EXPECT_EQ(host.refs, 0);
}
