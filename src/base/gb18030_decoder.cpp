// GB18030 to UTF-8 over glibc's iconv, with U+FFFD for whatever is not GB18030.
#include "gb18030_decoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace orvalis {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t kReplacementBytes = sizeof kReplacement - 1;

// What the bytes at a position are shaped as: GB18030 has one-byte characters (ASCII),
// two-byte ones (lead 81-FE, then 40-7E or 80-FE) and four-byte ones (81-FE, 30-39, 81-FE,
// 30-39). Shape alone, not whether the table maps it.
enum class Shape { One, Two, Four, Stray, Cut };

bool Between(unsigned char b, unsigned char low, unsigned char high) noexcept {
    return b >= low && b <= high;
}

Shape ShapeAt(const unsigned char* p, std::size_t left) noexcept {
    if (p[0] < 0x80) return Shape::One;
    if (!Between(p[0], 0x81, 0xFE)) return Shape::Stray;
    if (left < 2) return Shape::Cut;
    if (Between(p[1], 0x30, 0x39)) {
        if (left < 3) return Shape::Cut;
        if (!Between(p[2], 0x81, 0xFE)) return Shape::Stray;
        if (left < 4) return Shape::Cut;
        return Between(p[3], 0x30, 0x39) ? Shape::Four : Shape::Stray;
    }
    return Between(p[1], 0x40, 0x7E) || Between(p[1], 0x80, 0xFE) ? Shape::Two : Shape::Stray;
}

}  // namespace

Gb18030Decoder::Gb18030Decoder(const char* from) noexcept
    : cd_(static_cast<void*>(::iconv_open("UTF-8", from))) {}

Gb18030Decoder::~Gb18030Decoder() {
    if (Available()) ::iconv_close(static_cast<iconv_t>(cd_));
}

bool Gb18030Decoder::Available() const noexcept {
    return static_cast<iconv_t>(cd_) != kNoConverter;
}

std::size_t Gb18030Decoder::Decode(std::string_view text, char* out, std::size_t size) noexcept {
    if (size == 0) return 0;
    const iconv_t cd = static_cast<iconv_t>(cd_);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* at = out;
    std::size_t outLeft = size - 1;  // the NUL's place
    if (Available()) ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        if (Available()) {
            if (::iconv(cd, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1)) break;
            // E2BIG: full, cut before the character that did not fit. EILSEQ and EINVAL
            // (a character cut short by the end) leave `in` at the sequence.
            if (errno != EILSEQ && errno != EINVAL) break;
            p = reinterpret_cast<const unsigned char*>(in);
        } else if (p[0] < 0x80) {
            if (outLeft == 0) break;
            *at++ = static_cast<char>(p[0]);
            --outLeft;
            ++in;
            --inLeft;
            continue;
        }
        if (outLeft < kReplacementBytes) break;
        std::memcpy(at, kReplacement, kReplacementBytes);
        at += kReplacementBytes;
        outLeft -= kReplacementBytes;
        // What the replacement stands for: a character-shaped sequence goes whole, anything
        // else one byte. A two-byte one that iconv refused and whose second byte is ASCII
        // gives that byte back, so that an ASCII character after a stray lead byte survives.
        std::size_t skip = 1;
        switch (ShapeAt(p, inLeft)) {
            case Shape::Four:
                skip = 4;
                break;
            case Shape::Two:
                skip = Available() && p[1] < 0x80 ? 1 : 2;
                break;
            case Shape::Cut:
                skip = inLeft;
                break;
            default:
                break;
        }
        in += skip;
        inLeft -= skip;
    }
    *at = '\0';
    return static_cast<std::size_t>(at - out);
}

}  // namespace orvalis
