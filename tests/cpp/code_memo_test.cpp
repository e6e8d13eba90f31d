// The market-data thread's code memo: every answer the contract table's own, whatever the
// memo held before (colliding codes, a table cleared and refilled, unknown codes added later).
#include "code_memo.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contract_table.h"

namespace orvalis {
namespace {

// A vendor field of 81 bytes holding `code`, its bytes after the terminator not zero, as a
// front may leave them.
struct Field {
    explicit Field(const std::string& code) {
        std::memset(Text, 'Z', sizeof Text);
        std::memcpy(Text, code.c_str(), code.size() + 1);
    }
    char Text[81];
};

class CodeMemoTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetContractTableForTest(); }
    void TearDown() override { ResetContractTableForTest(); }

    Contract Find(const std::string& code) { return memo_->Find(Field(code).Text, 81); }

    std::unique_ptr<CodeMemo> memo_ = std::make_unique<CodeMemo>();
};

TEST_F(CodeMemoTest, answers_as_the_table_for_every_length_and_neighbour) {
    // Lengths around the 8-byte words the key and the check are made of, and codes that
    // differ only in their last byte or in a byte beyond the 16 the key reads.
    const std::vector<std::string> codes = {
        "a",        "rb2510",   "rb2511",   "abcdefg",  "abcdefgh",
        "abcdefghi", "abcdefghijklmno", "abcdefghijklmnop", "abcdefghijklmnopq",
        "abcdefghijklmnopqrstuvwxyz01234",  // 31 bytes, the longest code
        "abcdefghijklmnopXrstuvwxyz01234"};
    for (std::size_t i = 0; i < codes.size(); ++i) AddContract(codes[i], Market::SHFE, 1.0, 1);
    for (int round = 0; round < 3; ++round) {  // the first round fills the memo
        for (const std::string& code : codes) {
            EXPECT_EQ(Find(code), LookupContract(code)) << code << " round " << round;
            EXPECT_NE(Find(code), Contract{}) << code;
        }
        // Prefixes and extensions of known codes, the placeholder of empty slots, a code
        // too long for the table and the empty code are no contract.
        for (const std::string code : {"rb251", "rb25100", "abcdefghijklmnop0", "NULL", "",
                                       "abcdefghijklmnopqrstuvwxyz012345"}) {
            EXPECT_EQ(Find(code), Contract{}) << code;
        }
    }
}

TEST_F(CodeMemoTest, codes_sharing_an_entry_each_get_their_own_contract) {
    // Far more codes than entries: many share one, each taking it over from the other.
    constexpr int kCodes = 5000;
    for (int i = 1; i <= kCodes; ++i) AddContract("C" + std::to_string(i), Market::DCE, 1.0, 1);
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= kCodes; ++i) {
            ASSERT_EQ(Find("C" + std::to_string(i)).Index, i) << "round " << round;
        }
    }
}

TEST_F(CodeMemoTest, a_code_added_later_or_moved_by_a_refill_is_found_where_it_is) {
    AddContract("IF2509", Market::CFFEX, 0.2, 300);
    AddContract("rb2510", Market::SHFE, 1.0, 10);
    AddContract("NULL", Market::SHFE, 1.0, 10);  // a code spelt like an empty slot
    EXPECT_EQ(Find("NULL").Index, 3);
    EXPECT_EQ(Find("sc2510"), Contract{});  // not remembered as missing
    AddContract("sc2510", Market::INE, 0.1, 1000);
    EXPECT_EQ(Find("sc2510").Index, 4);
    EXPECT_EQ(Find("rb2510").Index, 2);

    // The table cleared and filled again in another order: what the memo holds is stale.
    ClearContractTable();
    EXPECT_THROW(Find("rb2510"), std::runtime_error);  // as LookupContract: no table yet
    AddContract("sc2510", Market::INE, 0.1, 1000);
    AddContract("rb2510", Market::SHFE, 1.0, 10);
    EXPECT_EQ(Find("rb2510").Index, 2);
    EXPECT_EQ(Find("sc2510").Index, 1);
    EXPECT_EQ(Find("IF2509"), Contract{});
    EXPECT_EQ(Find("NULL"), Contract{});  // its old slot, cleared, reads "NULL" like any empty one
}

}  // namespace
}  // namespace orvalis
