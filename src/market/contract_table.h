// The contract table: every tradable contract's attributes, position and latest quotes.
//
// Layout. One static array of kContractSlots 64-byte-aligned ContractSlots. Slot 0 is the
// null contract "NULL" and is never assigned; contracts take slots 1 ... 39,999 in the
// order they are added. A Contract is nothing but a slot index, so the hot data of one
// contract (position, attributes, two quote buffers) is reached by one index, no lookup.
//
// Indexes. The hash index maps a code to its slot: an open-addressing array of words
// holding slot indices (64-bit FNV-1a); its keys are the codes stored in the slots
// themselves. The memo is a mark on a word: the codes that lookups have resolved; it never
// marks a code missing from the hash index, so it never changes a result. Lookups read
// without a lock (a lookup runs on every quote and every fill); only writers take the
// table's mutex. The subscription set holds the codes the market-data session subscribes.
//
// Thread rights.
//   Trading callback thread: AddContract and the start-up position load, only while the
//     main thread waits for the trading session. Nobody else reads the table meanwhile.
//   Main thread: positions after start-up (fills), Subscribe and the subscription set.
//   Market-data callback thread: the quote buffers, their versions and QuoteSequence
//     (WriteQuote), the only writer of them.
//   Any thread: LookupContract (lock-free, except that a code's first hit sets its memo
//     mark under the mutex), the contract attributes once start-up is over, GetQuote /
//     ReadQuote.
//
// Codes. A code is stored whole or not at all: one longer than 31 bytes, or holding a NUL
// byte, is refused by AddContract (logged at ERR), so the stored text is always the key
// and a lookup can never answer with a contract whose code merely starts the same way.
// The stored code is zero-padded over its 32 bytes, so it can be copied as a fixed block.
//
// Quote double buffer. Snapshot n of a contract (n = 0, 1, ...) goes into buffer n mod 2;
// QuoteSequence counts the snapshots written. Each buffer carries a seqlock version:
// 2n+1 while snapshot n is being written, 2n+2 once it is whole. A reader copies the
// buffer between two reads of its version and keeps the copy only if the version was
// even and unchanged, so a reader that fell two quotes behind sees "stale", never a
// mixture of two snapshots. The main loop does not read these buffers: each announced
// snapshot travels whole in its QuoteRing entry (event.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "records.h"

namespace orvalis {

inline constexpr std::int32_t kContractSlots = 40'000;
inline constexpr std::size_t kMaxCodeLength = sizeof(PositionEntry::Code) - 1;  // 31
inline constexpr std::size_t kQuoteWords = sizeof(Quote) / sizeof(std::uint64_t);
static_assert(sizeof(Quote) % sizeof(std::uint64_t) == 0 && alignof(Quote) == 8);

// The storage of one snapshot: the 8-byte words of a Quote. Each word is an atomic so the
// market-data thread may rewrite a buffer while a reader copies it; the version decides
// afterwards whether the copy is usable. Read it only through ReadQuote / TakeQuote.
struct QuoteBuffer {
    std::atomic<std::uint64_t> Words[kQuoteWords];
};

struct alignas(64) ContractSlot {
    // Non-constexpr on purpose: the 10 MB table is built by a loop at load rather than
    // stored initialised in the binary.
    ContractSlot() noexcept;

    PositionEntry Entry;  // the position counts and the code
    double PriceTick = 0.0;
    std::int32_t Multiplier = 0;
    Market Exchange = Market::OTHER;
    QuoteBuffer Quotes[2];                         // market-data thread writes
    std::atomic<std::uint32_t> QuoteVersion[2]{};  // market-data thread writes
    std::atomic<std::uint32_t> QuoteSequence{0};   // snapshots written so far
    // The main thread writes nothing here: its writes would pull the line the market-data
    // thread writes on every quote back and forth.
};

static_assert(alignof(ContractSlot) == 64 && sizeof(ContractSlot) == 256);
// PositionEntry has fields in a base and in itself, so the slot is not standard-layout and
// offsetof is only "conditionally supported"; GCC and Clang support it for such types.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ContractSlot, Entry) == 0);
// Position, code and attributes fill the first cache line; the quotes start on the next.
static_assert(offsetof(ContractSlot, Quotes) == 64);
static_assert(offsetof(ContractSlot, QuoteVersion) == 240);
#pragma GCC diagnostic pop
static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
              std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(QuoteBuffer) == sizeof(Quote));

// The table itself. Index it only with indices the table handed out (or 0).
extern ContractSlot ContractTable[kContractSlots];

inline ContractSlot& Slot(std::int32_t index) noexcept {
    return ContractTable[index];
}
inline ContractSlot& Slot(Contract c) noexcept {
    return ContractTable[c.Index];
}

// ---- Filling and looking up (see the thread rights above) ----------------------------

// Registers a contract. A code already present keeps its first registration. A code that
// cannot be stored whole (longer than 31 bytes, or holding a NUL) is refused with an ERR
// line and nothing changes. Throws std::runtime_error "too many contracts" when 39,999
// contracts are present.
void AddContract(std::string_view code, Market exchange, double priceTick, std::int32_t multiplier);

// The 32 bytes of the contract's code, zero-padded ("NULL" for a handle the table never
// gave out): a vendor field of at least that size takes it with one fixed-size copy.
inline constexpr std::size_t kCodeBytes = sizeof(PositionEntry::Code);
const char* CodeField(Contract c) noexcept;

// The vendor's exchange-ID text of the contract's exchange ("CFFEX" ... "SHFE"; empty for
// the null contract and for a handle the table never gave out), zero-padded over 8 bytes:
// the vendor's 9-byte ExchangeID field takes it with one fixed-size copy. Inline, as it runs
// for every order: a load of the slot's first line (where the code is) and of a constant.
inline constexpr std::size_t kExchangeIDBytes = 8;
inline const char* ExchangeIDField(Contract c) noexcept {
    // By Market value; OTHER, which no registered contract has, names no exchange.
    alignas(8) static constexpr char kExchangeIDs[8][kExchangeIDBytes] = {
        "", "CFFEX", "CZCE", "DCE", "GFEX", "INE", "SHFE", ""};
    static_assert(static_cast<int>(Market::CFFEX) == 1 && static_cast<int>(Market::CZCE) == 2 &&
                  static_cast<int>(Market::DCE) == 3 && static_cast<int>(Market::GFEX) == 4 &&
                  static_cast<int>(Market::INE) == 5 && static_cast<int>(Market::SHFE) == 6);
    const bool known =
        static_cast<std::uint32_t>(c.Index) < static_cast<std::uint32_t>(kContractSlots);
    const Market exchange = known ? ContractTable[c.Index].Exchange : Market::OTHER;
    return kExchangeIDs[static_cast<std::size_t>(exchange) & 7];
}

// The number of contracts added (the hash index's size).
std::int32_t ContractCount() noexcept;

// LookupContract (also in orvalis.h, with the table's other public functions below): memo
// first, then the hash index; a hit found in the hash index is remembered in the memo.
// Throws "Contracts uninitialized" while the table is empty. A code longer than 31 bytes is
// the null contract.
Contract LookupContract(std::string_view code);

// Codes currently remembered by the memo index (diagnostics and tests).
std::size_t ContractMemoSize();

// ---- Quotes ----------------------------------------------------------------------------

struct QuoteWritten {
    const QuoteBuffer* Buffer;  // the buffer now holding the snapshot
    std::uint32_t Sequence;     // QuoteSequence after the write: 1 for the first snapshot
};

// Market-data thread only. Stores `quote` as the contract's next snapshot, with
// Instrument set to `contract`, and counts it. Announce Buffer on QuoteRing unless
// Sequence is 1: the first snapshot of a contract is kept for GetQuote only.
QuoteWritten WriteQuote(Contract contract, const Quote& quote) noexcept;

// Any thread. Copies `buffer` (from WriteQuote) into `out` and returns true when the copy
// is one whole snapshot; false when the market-data thread was rewriting the buffer, in
// which case `out` is unspecified and a newer announcement of that buffer follows.
// `version`, when given, receives the snapshot's version (2n+2 for snapshot n).
[[nodiscard]] bool ReadQuote(const QuoteBuffer* buffer, Quote& out,
                             std::uint32_t* version = nullptr) noexcept;

// GetQuote (orvalis.h): a whole copy of the most recently completed snapshot, or an
// all-zero quote (Instrument the null contract) before the contract's first one.
Quote GetQuote(Contract contract);

// Any thread. GetQuote's copy into `out`, and its sequence number: 1 for the contract's
// first snapshot, 0 before it.
std::uint32_t LatestQuote(Contract contract, Quote& out) noexcept;

// Main thread only: the sequence number of the contract's snapshot handed to OnQuote last,
// 0 before the first. Kept apart from the slots, so that recording a delivery never takes
// a line the market-data thread writes on every quote. Cleared with the table.
std::uint32_t& DeliveredSequence(Contract contract) noexcept;

// Any thread. The day's price limits of the most recently completed snapshot, read without
// copying the rest of it; false before the contract's first snapshot.
[[nodiscard]] bool ReadPriceLimits(Contract contract, double& lower, double& upper) noexcept;

// ---- Positions and subscriptions -------------------------------------------------------

// The contract's position, to change it: the trading thread at start-up, then the main
// thread (fills).
inline Position& MutablePosition(Contract c) noexcept {
    return Slot(c).Entry;
}

// The positions and the subscription set as orvalis.h's GetPosition, GetPositions and
// Subscribe show and change them.
Position GetPosition(Contract contract);
std::vector<PositionEntry> GetPositions();
void Subscribe(Contract contract);

// Main thread only. The codes given to Subscribe, ascending; the market-data session
// copies them when Run starts it.
const std::set<std::string>& Subscriptions() noexcept;

// Back to the state at load (every slot "NULL", no contracts, empty indexes and
// subscription set): what a failed start-up loaded must not outlive it. Main thread, while
// no other thread touches the table.
void ClearContractTable();

// Tests only: the same.
void ResetContractTableForTest();

}  // namespace orvalis
