// The update feed's text, versions and addresses: plain logic, no platform
// calls, so that it is tested natively as well.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vupdate {

constexpr std::size_t kFeedLimit = 65536;

using Version = std::array<std::uint16_t, 4>;

struct Feed {
    Version version = {};
    std::string installer;                       // as written: a file name or an address
    std::uint64_t size = 0;
    std::array<unsigned char, 32> sha256 = {};
    std::int64_t expires = 0;                    // seconds since 1970, UTC
    std::size_t signedLength = 0;                // the signed bytes: text[0, signedLength)
    std::vector<std::array<unsigned char, 64>> signatures; // r||s each
};

// Reads a feed's text. False with why (a short English phrase for the log)
// when it is not a well-formed feed.
bool ParseFeed(const std::string& text, Feed* feed, std::string* why);

// "a.b.c.d", each 0..65535.
bool ParseVersion(const std::string& text, Version* version);
std::string VersionText(const Version& version);
bool IsNewer(const Version& offered, const Version& running);

// Resolves reference against base as a browser resolves a relative link
// (RFC 3986, section 5.2). Empty when base is not an absolute address.
std::string ResolveAddress(const std::string& base, const std::string& reference);
// True for an absolute http or https address with a host.
bool IsWebAddress(const std::string& address);

// Lowercase hex of exactly bytes.size() * 2 digits into bytes.
bool ParseHex(const std::string& text, unsigned char* bytes, std::size_t count);

} // namespace vupdate
