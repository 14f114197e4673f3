// The update feed's text, versions and addresses (the platform-free part of
// the Windows update component).
#include "update/feed.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vupdate::Feed;

// 64 hex digits are 32 bytes, so a feed carrying this text must read back as 32 bytes of 0xaa.
const std::string kSha(64, 'a');
// 128 hex digits make a 64-byte signature, each byte 0xbb. The tests here check only how it is
// read, so it need not verify against any key.
const std::string kSig(128, 'b');

// Builds the part of a feed that comes before the signatures, with one line for each required
// field. Text in extra goes after the last field and must bring its own line ends. The format line
// is 21 characters with its line end, and the tests below rely on that when they swap it by taking
// substr(21).
std::string Body(const std::string& extra = "")
{
    // The adjacent literals are joined before any + is applied, so the first + already has a
    // std::string on its right.
    return "vornak-update-feed 1\n"
           "version 1.2.0.1\n"
           "installer vornak-launcher-1.2.0.1-win32-setup.exe\n"
           "size 1234567\n"
           "sha256 " + kSha + "\n"
           "expires 1767225600\n" + extra;
}

TEST(UpdateFeed, ReadsAWellFormedFeed)
{
    const std::string body = Body("later-field anything at all\n");
    // The second signature uses another digit, so the checks below can tell that both were kept
    // and in which order.
    const std::string text = body + "signature " + kSig + "\nsignature " + std::string(128, 'c') + "\n";
    Feed feed;
    std::string why;
    ASSERT_TRUE(vupdate::ParseFeed(text, &feed, &why)) << why;
    EXPECT_EQ(vupdate::VersionText(feed.version), "1.2.0.1");
    EXPECT_EQ(feed.installer, "vornak-launcher-1.2.0.1-win32-setup.exe");
    EXPECT_EQ(feed.size, 1234567u);
    EXPECT_EQ(feed.sha256[0], 0xaa);
    EXPECT_EQ(feed.sha256[31], 0xaa);
    EXPECT_EQ(feed.expires, 1767225600);
    // The signed bytes: up to the first signature line, the unknown field too.
    EXPECT_EQ(feed.signedLength, body.size());
    // This has to stop the test on failure, because the next lines index both signatures.
    ASSERT_EQ(feed.signatures.size(), 2u);
    EXPECT_EQ(feed.signatures[0][0], 0xbb);
    EXPECT_EQ(feed.signatures[1][63], 0xcc);
}

TEST(UpdateFeed, RefusesWhatIsNotTheFormat)
{
    const std::string sig = "signature " + kSig + "\n";
    // Removes one whole field line. Searching for the line end before the key matches it only at
    // the start of a line, and the + 1 keeps that line end for the line before. For "size" it
    // erases the 13 characters of "size 1234567" and its line end. The key must be in Body: a
    // failed find plus 1 wraps to 0, and the format line would be erased instead.
    auto without = [](const std::string& key) {
        std::string body = Body();
        const std::size_t at = body.find("\n" + key + " ") + 1;
        return body.erase(at, body.find('\n', at) + 1 - at);
    };
    // Replaces a field's value and leaves its line end in place, so only the value differs from a
    // well-formed feed. An empty value still leaves the key and its space. The key must be present
    // here too.
    auto with = [](const std::string& key, const std::string& value) {
        std::string body = Body();
        const std::size_t at = body.find("\n" + key + " ") + 1;
        const std::size_t end = body.find('\n', at);
        return body.replace(at, end - at, key + " " + value);
    };
    // Each why is a fragment of the expected message. Most rows change one thing in an otherwise
    // complete, signed feed, so that no other rule can refuse it first. The numeric rows sit just
    // past a limit: 65536 is one more than 16 bits hold, 18446744073709551616 is 2^64 and
    // 9223372036854775808 is 2^63. The DER row has 4 + 124 + 2 = 130 digits, two too many, and the
    // short signature has 126.
    const struct {
        const char* name;
        std::string text;
        const char* why;
    } cases[] = {
        {"empty", "", "line end"},
        {"no last line end", Body() + "signature " + kSig, "line end"},
        {"another format", "vornak-update-feed 2\n" + Body().substr(21) + sig, "first line"},
        {"carriage returns", "vornak-update-feed 1\r\n" + Body().substr(21) + sig, "first line"},
        {"no signature", Body(), "no signature"},
        {"no version", without("version") + sig, "no \"version\""},
        {"no installer", without("installer") + sig, "no \"installer\""},
        {"no size", without("size") + sig, "no \"size\""},
        {"no sha256", without("sha256") + sig, "no \"sha256\""},
        {"no expires", without("expires") + sig, "no \"expires\""},
        {"version twice", Body("version 9.0.0.0\n") + sig, "\"version\" given twice"},
        {"installer twice", Body("installer evil.exe\n") + sig, "\"installer\" given twice"},
        {"size twice", Body("size 1\n") + sig, "\"size\" given twice"},
        {"sha256 twice", Body("sha256 " + kSha + "\n") + sig, "\"sha256\" given twice"},
        {"expires twice", Body("expires 1\n") + sig, "\"expires\" given twice"},
        {"a field after the signatures", Body() + sig + "version 9.0.0.0\n", "only signature lines"},
        {"an empty line after the signatures", Body() + sig + "\n", "only signature lines"},
        {"short signature", Body() + "signature " + kSig.substr(2) + "\n", "128 lowercase hex"},
        {"upper-case signature", Body() + "signature " + std::string(128, 'B') + "\n", "128 lowercase hex"},
        {"DER signature", Body() + "signature 3044" + kSig.substr(4) + "ff\n", "128 lowercase hex"},
        {"three-part version", with("version", "1.2.3") + sig, "four numbers"},
        {"five-part version", with("version", "1.2.3.4.5") + sig, "four numbers"},
        {"version part too large", with("version", "1.65536.0.0") + sig, "four numbers"},
        {"signed version part", with("version", "1.+2.0.0") + sig, "four numbers"},
        {"empty version part", with("version", "1..0.0") + sig, "four numbers"},
        {"negative size", with("size", "-1") + sig, "size is not"},
        {"size too large", with("size", "18446744073709551616") + sig, "size is not"},
        {"size in hex", with("size", "0x10") + sig, "size is not"},
        {"short sha256", with("sha256", kSha.substr(1)) + sig, "64 lowercase hex"},
        {"upper-case sha256", with("sha256", std::string(64, 'A')) + sig, "64 lowercase hex"},
        {"expires in words", with("expires", "never") + sig, "expires is not"},
        {"expires too large", with("expires", "9223372036854775808") + sig, "expires is not"},
        {"empty installer", with("installer", "") + sig, "installer is empty"},
        {"installer with a space", with("installer", "a b.exe") + sig, "space or control"},
        {"larger than 64 KB", Body("note " + std::string(65536, 'x') + "\n") + sig, "larger than 65536"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new feed and message for each row, so text left by an earlier refusal cannot satisfy
        // the check below.
        Feed feed;
        std::string why;
        EXPECT_FALSE(vupdate::ParseFeed(c.text, &feed, &why));
        // Being refused is not enough: a feed turned down for a different reason fails here, and
        // the actual message is printed.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// The accepting side of the size limit, paired with the oversized row in the table above. Together
// they fix the comparison: a feed of exactly the limit passes.
TEST(UpdateFeed, FeedOfExactlyTheLimitIsRead)
{
    const std::string sig = "signature " + kSig + "\n";
    // The 6 is the five characters of "note " and its line end. With a limit of 65536, a body of
    // 191 and a signature line of 139, fill is 65536 - 191 - 139 - 6 = 65200.
    const std::size_t fill = vupdate::kFeedLimit - Body().size() - sig.size() - 6; // "note " + "\n"
    const std::string text = Body("note " + std::string(fill, 'x') + "\n") + sig;
    // Checks the arithmetic first, since a text even one byte short would pass without testing the
    // limit.
    ASSERT_EQ(text.size(), vupdate::kFeedLimit);
    Feed feed;
    std::string why;
    EXPECT_TRUE(vupdate::ParseFeed(text, &feed, &why)) << why;
}

TEST(UpdateFeed, VersionsCompareNumberByNumber)
{
    const struct {
        const char* offered;
        const char* running;
        bool newer;
    } cases[] = {
        {"1.0.0.2", "1.0.0.1", true},
        {"1.0.0.1", "1.0.0.1", false},
        {"1.0.0.0", "1.0.0.1", false},
        {"1.0.10.0", "1.0.9.0", true},   // numbers, not text
        {"2.0.0.0", "1.65535.65535.65535", true},
        {"0.9.9.9", "1.0.0.0", false},
        {"1.1.0.0", "1.0.99.99", true},
        {"01.0.0.2", "1.0.0.1", true},   // leading zeros are the same number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " vs " + c.running);
        vupdate::Version offered, running;
        // Stops the whole test if a row does not parse, as comparing unread versions would say
        // nothing about the order.
        ASSERT_TRUE(vupdate::ParseVersion(c.offered, &offered));
        ASSERT_TRUE(vupdate::ParseVersion(c.running, &running));
        EXPECT_EQ(vupdate::IsNewer(offered, running), c.newer);
    }
}

// RFC 3986's own examples (section 5.4) and the feed's cases.
TEST(UpdateFeed, ResolvesAddressesAsABrowserDoes)
{
    // A relative path replaces what follows the base's last slash, then dot segments are removed:
    // "../g" against /b/c/d;p becomes /b/c/../g and so /b/g. Surplus ".." segments stop at the
    // root. The base's query survives only when the reference is a bare fragment. An absolute
    // reference replaces the base entirely, with its scheme put in lower case, and a base without
    // a scheme gives an empty result.
    const struct {
        const char* base;
        const char* reference;
        const char* resolved;
    } cases[] = {
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../..", "http://a/"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
        {"http://a/b/c/d;p?q", "./g/.", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
        {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
        {"https://updates.example.com/game/win32.feed", "setup-1.2.exe",
         "https://updates.example.com/game/setup-1.2.exe"},
        {"https://updates.example.com/game/win32.feed", "https://cdn.example.net/s.exe",
         "https://cdn.example.net/s.exe"},
        {"https://updates.example.com/game/win32.feed", "HTTP://cdn.example.net/s.exe",
         "http://cdn.example.net/s.exe"},
        {"https://updates.example.com/game/win32.feed", "//cdn.example.net/s.exe", "https://cdn.example.net/s.exe"},
        {"http://127.0.0.1:8000/win64.feed", "file:///C:/windows/notepad.exe", "file:///C:/windows/notepad.exe"},
        {"no-scheme/feed", "setup.exe", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        EXPECT_EQ(vupdate::ResolveAddress(c.base, c.reference), c.resolved);
    }
}

// Resolving does not filter schemes: the table above expects a file: reference to come back
// unchanged. Telling web addresses from others is left to this separate check.
TEST(UpdateFeed, OnlyHttpAndHttpsAddressesWithAHostAreWebAddresses)
{
    const struct {
        const char* address;
        bool web;
    } cases[] = {
        {"http://a/setup.exe", true},
        {"https://a:8443/setup.exe", true},
        {"HTTPS://a/setup.exe", true},
        {"http://user@a/setup.exe", true},
        {"file:///C:/windows/notepad.exe", false},
        {"ftp://a/setup.exe", false},
        {"javascript:alert(1)", false},
        {"\\\\server\\share\\setup.exe", false},
        {"http:setup.exe", false},
        {"http:///setup.exe", false},
        {"http://:80/setup.exe", false},
        {"setup.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(vupdate::IsWebAddress(c.address), c.web);
    }
}

} // namespace
