// Gb18030Decoder: the vendor's GB18030 texts as UTF-8, U+FFFD for whatever is not GB18030,
// cut at a character when the room ends, and the same without iconv's module.
#include "gb18030_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace orvalis {
namespace {

// U+FFFD in UTF-8.
const std::string R = "\xEF\xBF\xBD";

struct Case {
    const char* What;
    std::string Gb18030;
    std::string Utf8;
};

// The GB18030 bytes were made with Python's codec ("...".encode("gb18030")).
const Case kCases[] = {
    {"empty", "", ""},
    {"ASCII", "CTP:ok, ErrorID 0", "CTP:ok, ErrorID 0"},
    {"two-byte characters", "CTP:\xB2\xBB\xBA\xCF\xB7\xA8\xB5\xC4\xB5\xC7\xC2\xBC",
     "CTP:不合法的登录"},
    {"the full-width colon and comma", "CTP\xA3\xBA\xB2\xE9\xD1\xAF\xA3\xAC\xC7\xEB",
     "CTP：查询，请"},
    {"ASCII between two-byte characters",
     "CTP:\xC8\xB1\xC9\xD9"
     "ExchangeID\xD7\xD6\xB6\xCE",
     "CTP:缺少ExchangeID字段"},
    {"four bytes, basic plane", "\x81\x30\x81\x30|\x81\x30\x84\x36", "\xC2\x80|¥"},
    {"four bytes, beyond the basic plane", "\x90\x30\x81\x30 \x94\x39\xFC\x36 \xE3\x32\x9A\x35",
     "\xF0\x90\x80\x80 😀 \xF4\x8F\xBF\xBF"},
    {"two-byte character cut by the end", "\xB2\xBB\xBA", "不" + R},
    {"four-byte character cut after one byte", "a\x81", "a" + R},
    {"four-byte character cut after two bytes", "a\x81\x30", "a" + R},
    {"four-byte character cut after three bytes", "a\x81\x30\x81", "a" + R},
    {"bytes no character starts with", "\x80|\xFF|a\xFF" "b", R + "|" + R + "|a" + R + "b"},
    {"lead byte before a space", "\x81 x", R + " x"},
    {"lead byte before a control byte", "\xB2\x7F\xB2\xBB", R + "\x7F" "不"},
    {"four-byte start before a space", "\x81\x30 x", R + "0 x"},
    {"four-byte start with a bad fourth byte", "\x81\x30\x81 x", R + "0" + R + " x"},
    {"four-byte shape mapping nothing, each one character",
     "\x84\x31\xA5\x30|\xE3\x32\x9A\x36|\xFE\x39\xFE\x39", R + "|" + R + "|" + R},
    {"a replacement between good characters", "\xB2\xBB\xFF\xBA\xCF", "不" + R + "合"},
};

// Runs one test for each row of kCases; GetParam hands the test that row.
class Decoding : public ::testing::TestWithParam<Case> {};

TEST_P(Decoding, gives_utf8_with_replacements) {
    const Case& c = GetParam();
    SCOPED_TRACE(c.What);
    Gb18030Decoder decoder;
    // ASSERT rather than EXPECT, so a system without the module ends the case here instead of
    // comparing the module-less output against the table.
    ASSERT_TRUE(decoder.Available()) << "glibc's GB18030 module";
    char out[256];
    // Filling with 'x' means the check on out[n] shows that Decode wrote the terminating NUL
    // itself rather than finding a zero already there.
    std::memset(out, 'x', sizeof out);
    // The returned count excludes the NUL, which Decode places at out[n].
    const std::size_t n = decoder.Decode(c.Gb18030, out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.Utf8);
    EXPECT_EQ(out[n], '\0');
    // Decoded a second time by the same decoder: no state is left over from the first.
    EXPECT_EQ(decoder.Decode(c.Gb18030, out, sizeof out), c.Utf8.size());
    EXPECT_EQ(std::string(out), c.Utf8);
}

// Cases are named by index because the What labels contain spaces and punctuation, which gtest
// test names may not contain.
INSTANTIATE_TEST_SUITE_P(Table, Decoding, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Gb18030Decoder, cuts_before_the_character_that_does_not_fit) {
    Gb18030Decoder decoder;
    const std::string text = "\xB2\xBB\xBA\xCF";  // 不合: 3 + 3 UTF-8 bytes
    char out[6];
    // Six bytes hold five characters of text plus the NUL, so only 不 (3 bytes) fits; the second
    // 3-byte character is left out whole and 3 is returned.
    EXPECT_EQ(decoder.Decode(text, out, sizeof out), 3u);
    EXPECT_STREQ(out, "不");
    // With 5 bytes, "ab" (2) plus U+FFFD (3) plus the NUL would need 6, so the replacement is
    // dropped.
    EXPECT_EQ(decoder.Decode("ab\xFF", out, 5), 2u) << "no room for U+FFFD after ab";
    EXPECT_STREQ(out, "ab");
    // A 1-byte buffer holds only the NUL: no character fits, 0 is returned and out is empty.
    EXPECT_EQ(decoder.Decode("ab", out, 1), 0u);
    EXPECT_STREQ(out, "");
    out[0] = 'x';
    EXPECT_EQ(decoder.Decode("ab", out, 0), 0u);
    EXPECT_EQ(out[0], 'x') << "no room, not even for the NUL";
}

TEST(Gb18030Decoder, a_vendor_field_of_stray_bytes_fits_its_text_type) {
    Gb18030Decoder decoder;
    char field[81];  // TThostFtdcErrorMsgType
    // Each 0x80 becomes U+FFFD, giving 80 × 3 = 240 bytes plus the NUL = 241, the size
    // Utf8Text<81> gives Text.
    std::memset(field, 0x80, sizeof field - 1);
    field[80] = '\0';
    const Utf8Text<81> worst = decoder.Decode(field);
    static_assert(sizeof worst.Text == 241);
    std::string expected;
    for (int i = 0; i < 80; ++i) expected += R;
    EXPECT_EQ(std::string(worst.Text), expected);

    // A field filled to its last byte is read no further than the field.
    std::memset(field, 'a', sizeof field);
    // The field has no NUL; its 81 ASCII bytes come out one for one.
    EXPECT_EQ(std::string(decoder.Decode(field).Text), std::string(81, 'a'));
}

TEST(Gb18030Decoder, without_the_module_passes_ascii_and_replaces_each_character) {
    // An encoding name that iconv cannot open leaves the decoder without the module, so Decode
    // takes its module-less path.
    Gb18030Decoder decoder("NO-SUCH-ENCODING");
    EXPECT_FALSE(decoder.Available());
    char out[128];
    const std::string text = "CTP:\xB2\xBB\x81\x30\x81\x30!\xFF\xB2";
    const std::size_t n = decoder.Decode(text, out, sizeof out);
    // B2 BB and 81 30 81 30 are each one character and become one U+FFFD each; FF and the lone
    // trailing B2 become one each; ASCII passes through unchanged.
    EXPECT_EQ(std::string(out, n), "CTP:" + R + R + "!" + R + R);
}

}  // namespace
}  // namespace orvalis
