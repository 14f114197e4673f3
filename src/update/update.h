// The launcher's update component (Windows only, and only in a build whose
// brand names an update feed): it reads the operator's signed feed in the
// background once the launcher's frame is shown, downloads a newer installer,
// checks it, and asks the player whether to install it now or later.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vupdate {

struct Config {
    std::wstring feedUrl;                            // <update> + L"win32.feed" / L"win64.feed"
    std::vector<std::array<unsigned char, 64>> keys; // X||Y of each P-256 public key, big-endian
    std::wstring dataFolder;                         // the brand's id: %LOCALAPPDATA%\<id>\ holds update.log

    // Time limits, in milliseconds. A server that connects or answers slower
    // than these, or trickles its answer past the deadline, is given up on.
    unsigned connectMs = 15000;
    unsigned receiveMs = 20000;      // between two pieces of an answer
    unsigned feedDeadlineMs = 60000; // the whole feed
    unsigned downloadDeadlineMs = 30 * 60 * 1000; // the whole installer
};

// The build's settings: a source generated from the brand (or a test's own).
const Config& BuiltInConfig();

} // namespace vupdate
