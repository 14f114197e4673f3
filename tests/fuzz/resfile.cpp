// The .res reader on any bytes, then what the class library does with what
// it found: look each resource up again by type and name, and read the
// dialog templates and control initialisation data it holds.
#include "resfile.h"

#include <cstdlib>

namespace {

constexpr uint16_t kRtDialog = 5;
constexpr uint16_t kRtDlgInit = 240;

// Every resource must lie inside the image the reader was given.
void CheckInside(const vres::Resource& r, const uint8_t* data, size_t size)
{
    if (r.data < data || r.size > size || size_t(r.data - data) > size - r.size)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vres::ResFile file;
    if (!file.Parse(data, size)) {
        if (!file.All().empty())
            std::abort();  // a refused image keeps nothing
        return 0;
    }
    for (const vres::Resource& r : file.All()) {
        CheckInside(r, data, size);
        const vres::Resource* again = file.Find(r.type, r.name, r.language);
        if (!again)
            std::abort();
        vres::ToUtf8(r.type.name);
        vres::ToUtf8(r.name.name);
        if (!r.type.isId)
            continue;
        if (r.type.id == kRtDialog) {
            vres::DialogTemplate t;
            if (vres::ParseDialogTemplate(r.data, r.size, t)) {
                vres::ToUtf8(t.title);
                for (const vres::DialogItem& item : t.items)
                    vres::ToUtf8(item.windowClass.name);
            }
        } else if (r.type.id == kRtDlgInit) {
            std::vector<vres::DlgInitRecord> records;
            vres::ParseDlgInit(r.data, r.size, records);
        }
    }
    return 0;
}
