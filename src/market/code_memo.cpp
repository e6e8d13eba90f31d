// CodeMemo: remembered contract indices, checked against the table's codes.
//
// The common path calls no library function: on a thread that sleeps between snapshots each
// call into another part of the program (strnlen, memcmp of unknown length) meets cold
// lines and address translations of its own.
#include "code_memo.h"

#include <cstring>
#include <string_view>

#include "contract_table.h"

namespace orvalis {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the masks keep a word's first bytes");
static_assert(sizeof(PositionEntry::Code) == 32);

Contract CodeMemo::Find(const char* field, std::size_t size) {
    std::size_t length = 0;
    while (length < size && field[length] != '\0') ++length;
    // Every slot without a contract reads "NULL": a remembered slot cleared since must not
    // answer for that code.
    if (length > kMaxCodeLength || size < 32 || std::string_view(field, length) == "NULL") {
        return LookupContract(std::string_view(field, length));
    }
    // The code as the table holds it: 32 bytes, zero after the text (the field's bytes after
    // its terminator may be anything).
    std::uint64_t words[4];
    std::memcpy(words, field, sizeof words);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t kept = length > 8 * i ? length - 8 * i : 0;
        if (kept < 8) words[i] &= kept == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * kept);
    }
    constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15ULL;  // 2^64 / golden ratio
    const auto at =
        static_cast<std::size_t>(((words[0] * kOdd) ^ words[1]) * kOdd >> (64 - kBits));
    if (const std::int32_t index = remembered_[at];
        index != 0 && std::memcmp(CodeField(Contract{index}), words, sizeof words) == 0) {
        return Contract{index};
    }
    const Contract found = LookupContract(std::string_view(field, length));
    if (found.Index != 0) remembered_[at] = found.Index;
    return found;
}

}  // namespace orvalis
