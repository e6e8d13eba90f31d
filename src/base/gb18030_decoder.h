// Gb18030Decoder: the vendor's texts (GB18030, as CTP fronts send ErrorMsg and StatusMsg)
// as UTF-8, for the log and the binding.
//
// Never fails. A byte sequence that is not GB18030 becomes U+FFFD and the conversion goes on
// after it: after one byte when the bytes there cannot start a character (a stray byte, a
// lead byte followed by a byte no character has there), after the whole sequence when it
// is shaped as a character the table has no mapping for. A character cut short by the end of
// the text (a field filled to its last byte) is one U+FFFD.
//
// No locale. glibc's iconv converts between named encodings whatever the process's locale;
// its GB18030 module is loaded when the decoder is made. Should it be missing, the decoder
// still works: ASCII passes, every other character becomes U+FFFD (Available() says so).
//
// Costs. Making a decoder loads the module and allocates: make it once, outside the hot
// path. Decode neither allocates, locks, formats nor calls the system.
//
// Threads: one decoder per thread. iconv keeps its conversion state in the descriptor, so
// two threads never share one.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvalis {

// Room for the UTF-8 of a vendor text field of N bytes (at most N - 1 text bytes): one
// GB18030 byte gives at most three UTF-8 bytes (a stray byte gives U+FFFD, EF BF BD; two
// bytes give a character of the basic plane, at most three; four give at most four).
template <std::size_t N>
struct Utf8Text {
    static_assert(N >= 1);
    char Text[3 * (N - 1) + 1];
};

// The vendor's message fields (ErrorMsg, StatusMsg) are 81 bytes.
inline constexpr std::size_t kVendorMessageBytes = 81;
using VendorMessage = Utf8Text<kVendorMessageBytes>;

class Gb18030Decoder {
  public:
    // `from` names the source encoding for iconv; tests give a name iconv does not know to
    // see the decoder without its module.
    explicit Gb18030Decoder(const char* from = "GB18030") noexcept;
    ~Gb18030Decoder();
    Gb18030Decoder(const Gb18030Decoder&) = delete;
    Gb18030Decoder& operator=(const Gb18030Decoder&) = delete;

    // The conversion module was found.
    bool Available() const noexcept;

    // Writes `text` as UTF-8 into out[0 .. size - 1], NUL-terminated; a text that does not
    // fit is cut before the first character that would not. Returns the bytes written, the
    // NUL not counted. `size` 0 writes nothing.
    std::size_t Decode(std::string_view text, char* out, std::size_t size) noexcept;

    // A vendor text field (up to its first NUL, never beyond the field) as UTF-8.
    template <std::size_t N>
    Utf8Text<N> Decode(const char (&field)[N]) noexcept {
        Utf8Text<N> utf8;
        const void* nul = __builtin_memchr(field, 0, N);
        const std::size_t n =
            nul == nullptr ? N : static_cast<std::size_t>(static_cast<const char*>(nul) - field);
        Decode(std::string_view(field, n), utf8.Text, sizeof utf8.Text);
        return utf8;
    }

  private:
    void* cd_;  // iconv_t, or (iconv_t)-1 without the module
};

}  // namespace orvalis
