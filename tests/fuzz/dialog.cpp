// The dialog template parser (both the extended and the old form) and the
// control initialisation data parser on any bytes, with the UTF-16 to UTF-8
// conversion their strings go through.
#include "resfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vres::DialogTemplate t;
    if (vres::ParseDialogTemplate(data, size, t)) {
        vres::ToUtf8(t.title);
        vres::ToUtf8(t.typeface);
        vres::ToUtf8(t.windowClass.name);
        size_t extra = 0;
        for (const vres::DialogItem& item : t.items) {
            vres::ToUtf8(item.windowClass.name);
            vres::ToUtf8(item.title.name);
            extra += item.extra.size();
        }
        // Every item takes at least its fixed part from the input.
        if (extra > size || t.items.size() > size / 16)
            std::abort();
    }

    std::vector<vres::DlgInitRecord> records;
    if (vres::ParseDlgInit(data, size, records)) {
        size_t total = 0;
        for (const vres::DlgInitRecord& r : records) {
            if (r.controlId == 0)
                std::abort();  // 0 ends the list
            total += 8 + r.data.size();
        }
        if (total + 2 > size)
            std::abort();
    } else if (!records.empty()) {
        std::abort();
    }

    // The same bytes as UTF-8 text, there and back.
    vres::ToUtf8(vres::ToUtf16(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
