// Reader for compiled Win32 resources (.res images), dialog templates and
// the class library's dialog initialisation data.
//
// The Linux build embeds the .res that windres makes from Vornak.rc and
// answers FindResource, LoadResource, LoadBitmap and dialog creation from it,
// so the bytes a Windows build links are the bytes Linux reads. Plain C++17:
// no Windows headers, explicit little-endian reads, every read bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The compiled resource image, embedded by the vornak_res_embedded target
// (Linux builds only).
extern "C" const unsigned char g_vornakRes[];
extern "C" const unsigned int g_vornakResSize;

namespace vres {

// A resource type, resource name, menu or window class: either a 16-bit
// ordinal or a UTF-16 string. A string that is empty means "none"
// (a template without a menu, or with the default dialog class).
struct ResId {
    bool isId = false;
    uint16_t id = 0;
    std::u16string name;

    static ResId Id(uint16_t value);
    static ResId Name(std::u16string value);

    bool IsNone() const { return !isId && name.empty(); }
    // Ordinals compare by value; strings compare case-insensitively (ASCII),
    // as FindResource does.
    bool Matches(const ResId& other) const;
};

struct Resource {
    ResId type;
    ResId name;
    uint16_t language = 0;
    const uint8_t* data = nullptr;  // points into the buffer given to Parse
    uint32_t size = 0;
};

class ResFile {
public:
    // Parses a .res image. The buffer must outlive this object. Returns false
    // (and keeps nothing) if the image is truncated or malformed.
    bool Parse(const uint8_t* data, size_t size);
    const std::vector<Resource>& All() const { return m_resources; }
    // language -1 takes the first resource of that type and name in file order.
    const Resource* Find(const ResId& type, const ResId& name, int language = -1) const;

private:
    std::vector<Resource> m_resources;
};

struct DialogItem {
    uint32_t helpId = 0, exStyle = 0, style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;      // a 16-bit id in the old template form
    ResId windowClass;    // ordinal = predefined class atom, see below
    ResId title;          // string, or ordinal of an image resource
    std::vector<uint8_t> extra;
};

struct DialogTemplate {
    uint16_t version = 0;  // 1 for the extended form, 0 for the old form
    uint32_t helpId = 0, exStyle = 0, style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    ResId menu, windowClass;
    std::u16string title;
    // Present only with DS_SETFONT; the old form has no weight, italic or charset.
    uint16_t pointSize = 0, weight = 0;
    uint8_t italic = 0, charset = 0;
    std::u16string typeface;
    std::vector<DialogItem> items;
};

// Predefined control class atoms used in templates.
enum : uint16_t {
    kClassButton = 0x80,
    kClassEdit = 0x81,
    kClassStatic = 0x82,
    kClassListBox = 0x83,
    kClassScrollBar = 0x84,
    kClassComboBox = 0x85,
};

// Parses an extended (DLGTEMPLATEEX) or old (DLGTEMPLATE) dialog template.
bool ParseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate& out);

// One record of dialog initialisation data (resource type 240).
struct DlgInitRecord {
    uint16_t controlId = 0;
    uint16_t message = 0;
    std::vector<uint8_t> data;
};

// Records up to the 16-bit zero terminator; false if it is missing or a
// record runs past the end.
bool ParseDlgInit(const uint8_t* data, size_t size, std::vector<DlgInitRecord>& out);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(const std::u16string& text);
std::u16string ToUtf16(const std::string& utf8);

}  // namespace vres
