/*
 * Turns untrusted resource bytes into plain structures. Parse walks a .res image entry by entry
 * into a list that Find searches; the bytes of a resource found there can then go to
 * ParseDialogTemplate or ParseDlgInit. These parsers read through Reader, whose ok flag stays
 * false after the first failed read, so a group of reads needs one check before its values are
 * used. The two text converters at the end stand apart and put U+FFFD in place of input they
 * cannot decode.
 */
#include "resfile.h"

namespace vres {
namespace {

// A read cursor over a byte range; any read past the end sets ok to false
// and yields zero, so callers check ok once after a group of reads.
class Reader {
public:
    // A start beyond the end leaves the cursor failed from the outset, so the subtractions of
    // m_pos from m_size cannot wrap.
    Reader(const uint8_t* data, size_t size, size_t pos = 0) : m_data(data), m_size(size), m_pos(pos) {
        if (pos > size) ok = false;
    }

    bool ok = true;

    size_t Pos() const { return m_pos; }
    size_t Left() const { return ok ? m_size - m_pos : 0; }

    // Compares n with what is left instead of adding it to m_pos, since a huge length from the
    // data could overflow the sum. Once ok is false it stays false, even for n = 0.
    bool Need(size_t n) {
        if (!ok || m_size - m_pos < n) ok = false;
        return ok;
    }
    uint8_t U8() {
        if (!Need(1)) return 0;
        return m_data[m_pos++];
    }
    uint16_t U16() {
        if (!Need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    // Low word first: 78 56 34 12 gives 0x12345678. The two reads are separate statements because
    // their order matters. With only two bytes left the result holds the low half and ok is false,
    // so the value counts only while ok holds.
    uint32_t U32() {
        uint32_t lo = U16();
        uint32_t hi = U16();
        return lo | (hi << 16);
    }
    int16_t I16() { return static_cast<int16_t>(U16()); }

    // Zero-terminated UTF-16 string.
    std::u16string Sz() {
        std::u16string s;
        // Ends on unterminated input too, because U16 clears ok at the end of the range; the text
        // gathered so far is then returned.
        for (;;) {
            char16_t c = U16();
            if (!ok || c == 0) return s;
            s.push_back(c);
        }
    }
    // Ordinal (0xFFFF + id) or zero-terminated string; a lone 0 is "none".
    ResId SzOrOrd() {
        ResId r;
        if (!Need(2)) return r;
        // Only peeks, so that a string's first character is still there for Sz. FF FF 05 00 reads
        // as ordinal 5.
        if (m_data[m_pos] == 0xFF && m_data[m_pos + 1] == 0xFF) {
            m_pos += 2;
            r.isId = true;
            r.id = U16();
        } else {
            r.name = Sz();
        }
        return r;
    }
    bool Bytes(size_t n, std::vector<uint8_t>& out) {
        if (!Need(n)) return false;
        out.assign(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return true;
    }
    bool Skip(size_t n) {
        if (!Need(n)) return false;
        m_pos += n;
        return true;
    }
    // Align to a multiple of 4 from the start of the buffer; running off the
    // end while aligning is not an error (the last item needs no padding).
    void Align4() { m_pos = m_pos + 3 <= m_size ? (m_pos + 3) & ~size_t(3) : m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos;
};

char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

constexpr uint32_t kDsSetFont = 0x40;
constexpr size_t kEmptyEntrySize = 32;

}  // namespace

ResId ResId::Id(uint16_t value) {
    ResId r;
    r.isId = true;
    r.id = value;
    return r;
}

ResId ResId::Name(std::u16string value) {
    ResId r;
    r.name = std::move(value);
    return r;
}

// An ordinal and a string never match, so ordinal 5 is not the name "5".
bool ResId::Matches(const ResId& other) const {
    if (isId != other.isId) return false;
    if (isId) return id == other.id;
    if (name.size() != other.name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (FoldAscii(name[i]) != FoldAscii(other.name[i])) return false;
    return true;
}

bool ResFile::Parse(const uint8_t* data, size_t size) {
    m_resources.clear();
    if (data == nullptr) return false;

    // A .res image starts with an empty entry: no data, a 32-byte header,
    // type and name both ordinal 0. It marks the file as 32-bit resources.
    Reader first(data, size);
    uint32_t firstDataSize = first.U32();
    uint32_t firstHeaderSize = first.U32();
    ResId firstType = first.SzOrOrd();
    ResId firstName = first.SzOrOrd();
    // The reads above cover only 16 bytes, so the size is checked separately for the full 32 that
    // the loop below starts after.
    if (!first.ok || firstDataSize != 0 || firstHeaderSize != kEmptyEntrySize || size < kEmptyEntrySize ||
        !firstType.isId || firstType.id != 0 || !firstName.isId || firstName.id != 0)
        return false;

    std::vector<Resource> found;
    size_t pos = kEmptyEntrySize;
    while (pos < size) {
        Reader r(data, size, pos);
        uint32_t dataSize = r.U32();
        uint32_t headerSize = r.U32();
        // The header length counts its own two size words, hence at least 8. The upper bound keeps
        // the header reader inside the buffer.
        if (!r.ok || headerSize < 8 || headerSize > size - pos) return false;

        // Fields of the header are read within the header only.
        Reader h(data, pos + headerSize, pos + 8);
        Resource res;
        res.type = h.SzOrOrd();
        res.name = h.SzOrOrd();
        // Entries start at multiples of 4, so aligning from the buffer start also aligns within
        // the header. With an ordinal type and the name "AB", the fields end at offset 18 and
        // reading resumes at 20.
        h.Align4();
        h.U32();  // DataVersion
        h.U16();  // MemoryFlags
        res.language = h.U16();
        h.U32();  // Version
        h.U32();  // Characteristics
        if (!h.ok) return false;

        size_t dataPos = pos + headerSize;
        if (dataSize > size - dataPos) return false;
        res.data = data + dataPos;
        res.size = dataSize;
        // Further empty entries are passed over and not listed.
        if (!(res.type.isId && res.type.id == 0 && dataSize == 0)) found.push_back(std::move(res));

        size_t next = dataPos + dataSize;
        // Data ending at 69 puts the next entry at 72. After the last entry this may pass the end
        // of the image, which simply ends the loop.
        next = (next + 3) & ~size_t(3);
        // The position must grow on each round; only a wrapped sum could fail this.
        if (next <= pos) return false;
        pos = next;
    }
    // Published only once the whole image has parsed, so a failure halfway leaves the list empty.
    m_resources = std::move(found);
    return true;
}

// The result points into m_resources and is good only until the next Parse; null means no match.
const Resource* ResFile::Find(const ResId& type, const ResId& name, int language) const {
    for (const Resource& r : m_resources)
        if (r.type.Matches(type) && r.name.Matches(name) && (language < 0 || r.language == language)) return &r;
    return nullptr;
}

// On false, out may hold the part read so far. Null data is read as zero bytes and fails.
bool ParseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate& out) {
    out = DialogTemplate();
    Reader r(data, data ? size : 0);
    uint16_t w0 = r.U16();
    uint16_t w1 = r.U16();
    bool extended = r.ok && w0 == 1 && w1 == 0xFFFF;
    uint16_t count;
    if (extended) {
        out.version = 1;
        out.helpId = r.U32();
        out.exStyle = r.U32();
        out.style = r.U32();
    } else {
        // Old form: the first two words were the style.
        out.version = 0;
        out.style = w0 | (uint32_t(w1) << 16);
        out.exStyle = r.U32();
    }
    count = r.U16();
    out.x = r.I16();
    out.y = r.I16();
    out.cx = r.I16();
    out.cy = r.I16();
    out.menu = r.SzOrOrd();
    out.windowClass = r.SzOrOrd();
    out.title = r.Sz();
    // The font fields are in the data only when this style bit is set; reading them otherwise
    // would shift every item after them.
    if (out.style & kDsSetFont) {
        out.pointSize = r.U16();
        if (extended) {
            out.weight = r.U16();
            out.italic = r.U8();
            out.charset = r.U8();
        }
        out.typeface = r.Sz();
    }
    // Must come before the loop, which relies on count.
    if (!r.ok) return false;

    for (uint16_t i = 0; i < count; ++i) {
        r.Align4();
        DialogItem item;
        if (extended) {
            item.helpId = r.U32();
            item.exStyle = r.U32();
            item.style = r.U32();
        } else {
            // The old form stores the two styles in the opposite order to the extended one.
            item.style = r.U32();
            item.exStyle = r.U32();
        }
        item.x = r.I16();
        item.y = r.I16();
        item.cx = r.I16();
        item.cy = r.I16();
        item.id = extended ? r.U32() : r.U16();
        item.windowClass = r.SzOrOrd();
        item.title = r.SzOrOrd();
        uint16_t extraCount = r.U16();
        if (!r.ok) return false;
        // In the old form the count includes its own word.
        size_t extraBytes = extended ? extraCount : (extraCount >= 2 ? extraCount - 2 : 0);
        // A count of 6 takes 6 bytes in the extended form and 4 in the old one, where 0 and 1 take
        // none.
        if (!r.Bytes(extraBytes, item.extra)) return false;
        out.items.push_back(std::move(item));
    }
    return true;
}

// Each record is an 8-byte head followed directly by its data, without padding. Only the zero
// control id leads to true, and a leading one gives an empty list; each failure breaks out to the
// clear below, so no partial list is returned.
bool ParseDlgInit(const uint8_t* data, size_t size, std::vector<DlgInitRecord>& out) {
    out.clear();
    Reader r(data, data ? size : 0);
    for (;;) {
        uint16_t controlId = r.U16();
        if (!r.ok) break;
        if (controlId == 0) return true;
        DlgInitRecord rec;
        rec.controlId = controlId;
        rec.message = r.U16();
        uint32_t length = r.U32();
        if (!r.ok || !r.Bytes(length, rec.data)) break;
        out.push_back(std::move(rec));
    }
    out.clear();
    return false;
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The second unit is skipped, as
            // it is used up here.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // 0xE9 becomes C3 A9: the top bits go in the lead byte, the low six in the
            // continuation byte.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string ToUtf16(const std::string& utf8) {
    std::u16string out;
    size_t i = 0;
    while (i < utf8.size()) {
        uint8_t b = static_cast<uint8_t>(utf8[i]);
        uint32_t c;
        size_t len;
        if (b < 0x80) { c = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
        else { out.push_back(u'\xFFFD'); ++i; continue; }
        // Must precede the loop below, which reads the continuation bytes without a check of its
        // own.
        if (i + len > utf8.size()) { out.push_back(u'\xFFFD'); break; }
        bool good = true;
        for (size_t k = 1; k < len; ++k) {
            uint8_t t = static_cast<uint8_t>(utf8[i + k]);
            if ((t & 0xC0) != 0x80) { good = false; break; }
            // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
            c = (c << 6) | (t & 0x3F);
        }
        // Steps over the lead byte only, so the byte that broke the sequence is read afresh: C3 41
        // gives U+FFFD and then "A".
        if (!good) { out.push_back(u'\xFFFD'); ++i; continue; }
        i += len;
        if (c >= 0x10000) {
            // The reverse of the pairing in ToUtf8: 0x1F600 leaves 0xF600, which splits into D83D
            // and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

}  // namespace vres
