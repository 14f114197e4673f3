// The launcher's own resources: what the compiled script and the shipped
// executable must both carry, with their languages.
#pragma once

#include <cstdint>

#include "../../src/res/resource.h"

namespace restest {

constexpr uint16_t kLangChinesePrc = 2052;
constexpr uint16_t kLangEnglishUs = 1033;

enum : uint16_t {
    kRtIcon = 3,
    kRtBitmap = 2,
    kRtDialog = 5,
    kRtString = 6,
    kRtGroupIcon = 14,
    kRtVersion = 16,
    kRtManifest = 24,
    kRtDlgInit = RT_DLGINIT_ID,
};

struct IndexEntry {
    uint16_t type;          // ordinal type, or 0 with typeName set
    const char* typeName;   // string type ("PNG"), else nullptr
    uint16_t id;
    uint16_t language;
};

// String table ids are stored by block: block = id / 16 + 1.
constexpr uint16_t StringBlock(uint16_t id) { return static_cast<uint16_t>(id / 16 + 1); }

constexpr IndexEntry kIndex[] = {
    {kRtDialog, nullptr, IDD_LAUNCHER_PANEL, kLangChinesePrc},
    {kRtDialog, nullptr, IDD_LAUNCHER_FRAME, kLangChinesePrc},
    {kRtDialog, nullptr, IDD_SAMPLE_CONTROLS, kLangChinesePrc},
    {kRtDialog, nullptr, IDD_SAMPLE_EMPTY, kLangChinesePrc},
    {kRtDialog, nullptr, IDD_GAME_WINDOW, kLangChinesePrc},
    {kRtDlgInit, nullptr, IDD_LAUNCHER_PANEL, kLangChinesePrc},
    {kRtDlgInit, nullptr, IDD_SAMPLE_CONTROLS, kLangChinesePrc},
    {kRtDlgInit, nullptr, IDD_GAME_WINDOW, kLangChinesePrc},
    {0, "PNG", IDR_FRAME_PNG, kLangChinesePrc},
    {0, "PNG", IDR_SAMPLE_PNG, kLangChinesePrc},
    {0, "PNG", IDR_STRIP_PNG, kLangChinesePrc},
    {kRtBitmap, nullptr, IDB_CLOSE_NORMAL, kLangChinesePrc},
    {kRtBitmap, nullptr, IDB_MINIMIZE_NORMAL, kLangChinesePrc},
    {kRtBitmap, nullptr, IDB_MINIMIZE_HOVER, kLangChinesePrc},
    {kRtBitmap, nullptr, IDB_CLOSE_HOVER, kLangChinesePrc},
    {kRtGroupIcon, nullptr, IDR_MAINFRAME, kLangChinesePrc},
    {kRtIcon, nullptr, 1, kLangChinesePrc},
    {kRtString, nullptr, StringBlock(IDS_ABOUTBOX), kLangEnglishUs},
    {kRtVersion, nullptr, 1, kLangEnglishUs},
    {kRtManifest, nullptr, 1, kLangEnglishUs},
};

}  // namespace restest
