/*
 * Turns the text of an update feed into a checked Feed and works out the addresses it refers to.
 * ParseFeed walks the text line by line and hands values to ParseVersion, ParseDecimal and
 * ParseHex, filling a local Feed that is copied out once the whole text has passed. It checks the
 * form of signatures, not their validity, and records which leading bytes they cover.
 * ResolveAddress splits base and reference into parts, picks parts from each and joins them again;
 * IsWebAddress uses the same split. No state is kept between calls.
 */
#include "update/feed.h"

#include <cctype>
#include <cstdio>

namespace vupdate {

namespace {

const char kFirstLine[] = "vornak-update-feed 1";

// Accepts digits alone, so signs and spaces fail while leading zeros pass. The limit must be at
// least 9, or limit - digit would wrap; *value is untouched on failure.
bool ParseDecimal(const std::string& text, std::uint64_t limit, std::uint64_t* value)
{
    // UINT64_MAX has 20 digits, so longer text is refused without reading it.
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const unsigned digit = unsigned(c - '0');
        // Tested before multiplying so that v cannot overflow. With limit 65535 and v 6553, digit
        // 5 passes (6553 > 6553 is false), but digit 6 fails (6553 > 6552).
        if (v > (limit - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1; // upper case is not the feed's form
}

} // namespace

// On a bad digit the bytes before it have already been written, so callers must discard the buffer
// when this returns false.
bool ParseHex(const std::string& text, unsigned char* bytes, std::size_t count)
{
    if (text.size() != count * 2)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}

bool ParseVersion(const std::string& text, Version* version)
{
    Version v = {};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // The fourth number runs to the end of the text, so "1.2.3.4.5" leaves "4.5", which
        // ParseDecimal refuses at the dot.
        const std::size_t end = i < 3 ? text.find('.', start) : text.size();
        if (end == std::string::npos)
            return false;
        std::uint64_t n = 0;
        if (end - start > 5 || !ParseDecimal(text.substr(start, end - start), 65535, &n))
            return false;
        v[i] = static_cast<std::uint16_t>(n);
        start = end + 1;
    }
    *version = v;
    return true;
}

std::string VersionText(const Version& v)
{
    // The longest result, "65535.65535.65535.65535", takes 23 characters and a terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
    return text;
}

bool IsNewer(const Version& offered, const Version& running)
{
    return offered > running; // number by number, most significant first
}

bool ParseFeed(const std::string& text, Feed* feed, std::string* why)
{
    auto refuse = [why](const std::string& reason) {
        *why = reason;
        return false;
    };
    if (text.size() > kFeedLimit)
        return refuse("larger than 65536 bytes");
    // The final line end guarantees that the find below succeeds for each line, so lineEnd is a
    // real position.
    if (text.empty() || text.back() != '\n')
        return refuse("does not end with a line end");

    Feed f;
    bool seen[5] = {};
    enum { kVersion, kInstaller, kSize, kSha, kExpires };
    bool inSignatures = false;
    std::size_t lineStart = 0;
    for (int lineNo = 1; lineStart < text.size(); ++lineNo) {
        const std::size_t lineEnd = text.find('\n', lineStart);
        const std::string line = text.substr(lineStart, lineEnd - lineStart);
        // The first space splits key from value; further spaces stay in the value. A line without
        // a space is all key.
        const std::size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (lineNo == 1) {
            if (line != kFirstLine)
                return refuse("first line is not \"" + std::string(kFirstLine) + "\"");
        } else if (key == "signature") {
            // Set at the first signature only: if that line starts at offset 300, the signed bytes
            // are 0 to 299, including the preceding line end.
            if (!inSignatures)
                f.signedLength = lineStart;
            inSignatures = true;
            std::array<unsigned char, 64> signature;
            if (!ParseHex(value, signature.data(), signature.size()))
                return refuse(where + "a signature is not 128 lowercase hex digits");
            f.signatures.push_back(signature);
        } else if (inSignatures) {
            // Fields down here would lie outside the signed bytes, so they must not be read.
            return refuse(where + "only signature lines may follow the first signature");
        } else {
            int field = -1;
            if (key == "version")
                field = kVersion;
            else if (key == "installer")
                field = kInstaller;
            else if (key == "size")
                field = kSize;
            else if (key == "sha256")
                field = kSha;
            else if (key == "expires")
                field = kExpires;
            if (field >= 0) {
                // Unknown keys keep field at -1 and may repeat.
                if (seen[field])
                    return refuse(where + "\"" + key + "\" given twice");
                seen[field] = true;
            }
            std::uint64_t n = 0;
            switch (field) {
            case kVersion:
                if (!ParseVersion(value, &f.version))
                    return refuse(where + "version is not four numbers 0..65535");
                break;
            case kInstaller:
                // Reading bytes as unsigned lets UTF-8 names through, since their bytes are above
                // 0x7f.
                for (unsigned char c : value)
                    if (c <= ' ' || c == 0x7f)
                        return refuse(where + "installer holds a space or control character");
                if (value.empty())
                    return refuse(where + "installer is empty");
                f.installer = value;
                break;
            case kSize:
                if (!ParseDecimal(value, UINT64_MAX, &f.size))
                    return refuse(where + "size is not a decimal number");
                break;
            case kSha:
                if (!ParseHex(value, f.sha256.data(), f.sha256.size()))
                    return refuse(where + "sha256 is not 64 lowercase hex digits");
                break;
            case kExpires:
                // The INT64_MAX limit keeps the cast below from turning negative.
                if (!ParseDecimal(value, INT64_MAX, &n))
                    return refuse(where + "expires is not a decimal number");
                f.expires = static_cast<std::int64_t>(n);
                break;
            default: // room for later fields: signed, not read
                break;
            }
        }
        lineStart = lineEnd + 1;
    }
    // Same order as the enum above, because both index seen.
    static const char* const names[] = {"version", "installer", "size", "sha256", "expires"};
    for (int i = 0; i < 5; ++i)
        if (!seen[i])
            return refuse(std::string("no \"") + names[i] + "\" line");
    if (f.signatures.empty())
        return refuse("no signature");
    *feed = f;
    return true;
}

namespace {

struct Address {
    std::string scheme, authority, path, query, fragment;
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
};

Address Split(const std::string& s)
{
    Address a;
    std::size_t i = 0;
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (!s.empty() && std::isalpha(static_cast<unsigned char>(s[0]))) {
        std::size_t j = 1;
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '+' ||
                                s[j] == '-' || s[j] == '.'))
            ++j;
        if (j < s.size() && s[j] == ':') {
            a.hasScheme = true;
            // Lowercasing lets IsWebAddress compare schemes directly, so "HTTPS" counts too.
            for (std::size_t k = 0; k < j; ++k)
                a.scheme += char(std::tolower(static_cast<unsigned char>(s[k])));
            i = j + 1;
        }
    }
    if (s.compare(i, 2, "//") == 0) {
        a.hasAuthority = true;
        const std::size_t end = s.find_first_of("/?#", i + 2);
        a.authority = s.substr(i + 2, end == std::string::npos ? std::string::npos : end - i - 2);
        i = end == std::string::npos ? s.size() : end;
    }
    std::size_t end = s.find_first_of("?#", i);
    a.path = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? s.size() : end;
    if (i < s.size() && s[i] == '?') {
        a.hasQuery = true;
        end = s.find('#', i);
        a.query = s.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        i = end == std::string::npos ? s.size() : end;
    }
    if (i < s.size() && s[i] == '#') {
        a.hasFragment = true;
        a.fragment = s.substr(i + 1);
    }
    return a;
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string in)
{
    std::string out;
    // Moves segments from in to out: "/a/b/../c" builds "/a/b", drops "/b" at "/../", then appends
    // "/c", giving "/a/c".
    while (!in.empty()) {
        if (in.compare(0, 3, "../") == 0)
            in.erase(0, 3);
        else if (in.compare(0, 2, "./") == 0)
            in.erase(0, 2);
        else if (in.compare(0, 3, "/./") == 0)
            in.erase(0, 2);
        else if (in == "/.")
            in = "/";
        else if (in.compare(0, 4, "/../") == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            const std::size_t slash = out.rfind('/');
            // With nothing left to drop, out stays empty, so "/../x" becomes "/x".
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..")
            in.clear();
        else {
            // Skips a leading slash so that the segment takes it along and stops before the next
            // one.
            const std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

} // namespace

std::string ResolveAddress(const std::string& base, const std::string& reference)
{
    const Address b = Split(base);
    if (!b.hasScheme)
        return std::string();
    const Address r = Split(reference);
    Address t;
    if (r.hasScheme) {
        t = r;
        t.path = RemoveDotSegments(r.path);
    } else {
        t.scheme = b.scheme;
        t.hasScheme = true;
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            t.path = RemoveDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
            // An empty path means the base's own page: "?v=2" replaces its query, while "#f" keeps
            // it.
            if (r.path.empty()) {
                t.path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                if (r.path[0] == '/') {
                    t.path = RemoveDotSegments(r.path);
                } else {
                    // 5.2.3: merge with the base's path up to its last "/".
                    std::string merged;
                    if (b.hasAuthority && b.path.empty())
                        merged = "/" + r.path;
                    else {
                        // Base path "/u/feed.txt" with "setup.exe" gives "/u/setup.exe".
                        const std::size_t slash = b.path.rfind('/');
                        merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
                    }
                    t.path = RemoveDotSegments(merged);
                }
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
        }
        // The base's fragment is dropped even when the reference has none.
        t.hasFragment = r.hasFragment;
        t.fragment = r.fragment;
    }
    std::string out = t.scheme + ":";
    if (t.hasAuthority)
        out += "//" + t.authority;
    out += t.path;
    if (t.hasQuery)
        out += "?" + t.query;
    if (t.hasFragment)
        out += "#" + t.fragment;
    return out;
}

bool IsWebAddress(const std::string& address)
{
    const Address a = Split(address);
    if (!a.hasScheme || (a.scheme != "http" && a.scheme != "https") || !a.hasAuthority)
        return false;
    // A host after any user information, before any port.
    std::string host = a.authority.substr(a.authority.rfind('@') == std::string::npos ? 0 : a.authority.rfind('@') + 1);
    // What remains may still carry a port: "u@h:80" leaves "h:80" and passes, whereas ":80" has no
    // host.
    return !host.empty() && host[0] != ':';
}

} // namespace vupdate
