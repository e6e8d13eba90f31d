// The contract table: slots, code indexes, quote buffers, positions and subscriptions.
#include "contract_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "log.h"

namespace orvalis {

ContractSlot::ContractSlot() noexcept = default;

ContractSlot ContractTable[kContractSlots];

namespace {
// Main thread only, apart from the slots: see DeliveredSequence. Written on every quote
// delivered, so it keeps lines of its own: a neighbour the market-data thread reads on every
// snapshot (the index's pointer, for one) would otherwise cross between the processors twice
// a quote.
alignas(64) std::uint32_t gDelivered[kContractSlots];
static_assert(sizeof gDelivered % 64 == 0, "the last line would be shared");
}  // namespace

namespace {

// 64-bit FNV-1a over the bytes of the code.
std::uint64_t Fnv1a(std::string_view text) noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// The hash index: open addressing with linear probing over a power-of-two array of words,
// at most 40,000 of 65,536 in use, so probe runs stay short. A word is 0 when empty;
// otherwise its low 32 bits are the slot index, bits 32-62 the top bits of the code's hash
// (most mismatches are told without reading a code) and bit 63 the memo mark. Words are
// written under the mutex (AddContract, the memo mark) and read without it: a word is
// published with release after its slot's code is written, so a reader that finds it
// also finds the code.
inline constexpr std::size_t kHashWords = 1 << 16;
static_assert(kHashWords >= 3 * kContractSlots / 2);
inline constexpr std::uint64_t kIndexBits = 0xffff'ffffULL;
inline constexpr std::uint64_t kMemoBit = 1ULL << 63;
inline constexpr std::uint64_t kTagBits = ~(kIndexBits | kMemoBit);

struct Indexes {
    // Serialises the writers of the hash words and the memo count: AddContract, the first
    // lookup of a code, ClearContractTable.
    std::mutex Mutex;
    std::atomic<std::uint64_t> Hash[kHashWords]{};
    std::atomic<std::int32_t> Count{0};      // contracts added, readable without the lock
    std::atomic<std::size_t> Remembered{0};  // memo marks set
    std::set<std::string> Subscribed;        // main thread only
};

// Built on first use and never destroyed: a vendor thread may still look a code up while
// the process exits and statics are torn down.
Indexes& Index() {
    static Indexes* const index = new Indexes;
    return *index;
}

// Contract handles only ever hold indices from the table, but a wrong one must not read
// outside it: it reads as the null contract.
const ContractSlot& SlotOrNull(Contract c) noexcept {
    return static_cast<std::uint32_t>(c.Index) < static_cast<std::uint32_t>(kContractSlots)
               ? ContractTable[c.Index]
               : ContractTable[0];
}

// Where `code` is in the hash index: the position of its word, or of the empty word that
// ends its probe run (the word then reads 0). Needs no lock.
struct Probe {
    std::size_t Position;
    std::uint64_t Word;
};

Probe Find(const Indexes& index, std::string_view code) noexcept {
    const std::uint64_t hash = Fnv1a(code);
    const std::uint64_t tag = hash & kTagBits;
    for (std::size_t position = hash & (kHashWords - 1);;
         position = (position + 1) & (kHashWords - 1)) {
        const std::uint64_t word = index.Hash[position].load(std::memory_order_acquire);
        if (word == 0) return {position, 0};
        if ((word & kTagBits) != tag) continue;
        const char* stored = ContractTable[word & kIndexBits].Entry.Code;
        // Stored codes are whole and NUL-terminated (at most 31 bytes).
        if (std::memcmp(stored, code.data(), code.size()) == 0 && stored[code.size()] == '\0') {
            return {position, word};
        }
    }
}

// The slot that holds `buffer` (a pointer WriteQuote returned), and which of its two.
ContractSlot& SlotOfBuffer(const QuoteBuffer* buffer, std::size_t& which) noexcept {
    const auto offset =
        reinterpret_cast<std::uintptr_t>(buffer) - reinterpret_cast<std::uintptr_t>(ContractTable);
    ContractSlot& slot = ContractTable[offset / sizeof(ContractSlot)];
    which = buffer == &slot.Quotes[1] ? 1 : 0;
    return slot;
}

}  // namespace

// ---- Contract attributes -----------------------------------------------------------------

std::string_view Contract::Code() const noexcept {
    const PositionEntry& entry = SlotOrNull(*this).Entry;
    return {entry.Code, ::strnlen(entry.Code, sizeof entry.Code)};
}

const char* CodeField(Contract c) noexcept {
    return SlotOrNull(c).Entry.Code;
}

Market Contract::Exchange() const noexcept {
    return SlotOrNull(*this).Exchange;
}
double Contract::PriceTick() const noexcept {
    return SlotOrNull(*this).PriceTick;
}
std::int32_t Contract::Multiplier() const noexcept {
    return SlotOrNull(*this).Multiplier;
}

// ---- Filling and looking up --------------------------------------------------------------

void AddContract(std::string_view code, Market exchange, double priceTick,
                 std::int32_t multiplier) {
    // A code is stored whole or not at all: a cut code could never be found again, and
    // adding it twice would fill two slots.
    if (code.size() > kMaxCodeLength) {
        loge("AddContract refused {}: code longer than 31 bytes", code);
        return;
    }
    if (code.find('\0') != std::string_view::npos) {
        loge("AddContract refused {}: code holds a NUL byte", code);
        return;
    }
    Indexes& index = Index();
    std::lock_guard lock(index.Mutex);
    const Probe probe = Find(index, code);
    if (probe.Word != 0) return;
    const std::int32_t count = index.Count.load(std::memory_order_relaxed);
    if (count + 1 >= kContractSlots) throw std::runtime_error("too many contracts");

    const std::int32_t added = count + 1;
    ContractSlot& slot = ContractTable[added];
    std::memset(slot.Entry.Code, 0, sizeof slot.Entry.Code);
    std::memcpy(slot.Entry.Code, code.data(), code.size());
    slot.PriceTick = priceTick;
    slot.Multiplier = multiplier;
    slot.Exchange = exchange;
    index.Hash[probe.Position].store((Fnv1a(code) & kTagBits) | static_cast<std::uint64_t>(added),
                                     std::memory_order_release);
    index.Count.store(added, std::memory_order_release);
}

std::int32_t ContractCount() noexcept {
    return Index().Count.load(std::memory_order_acquire);
}

Contract LookupContract(std::string_view code) {
    Indexes& index = Index();
    if (index.Count.load(std::memory_order_acquire) == 0) {
        throw std::runtime_error("Contracts uninitialized");
    }
    if (code.size() > kMaxCodeLength) return Contract{};  // no such code can be registered
    const Probe probe = Find(index, code);
    if (probe.Word == 0) return Contract{};  // misses are not remembered
    if ((probe.Word & kMemoBit) == 0) {
        // The first hit of a code marks it remembered; later hits only read.
        std::lock_guard lock(index.Mutex);
        std::atomic<std::uint64_t>& word = index.Hash[probe.Position];
        const std::uint64_t current = word.load(std::memory_order_relaxed);
        if (current == probe.Word) {
            word.store(current | kMemoBit, std::memory_order_release);
            index.Remembered.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return Contract{static_cast<std::int32_t>(probe.Word & kIndexBits)};
}

std::size_t ContractMemoSize() {
    return Index().Remembered.load(std::memory_order_relaxed);
}

// ---- Quotes ------------------------------------------------------------------------------

QuoteWritten WriteQuote(Contract contract, const Quote& quote) noexcept {
    ContractSlot& slot = ContractTable[contract.Index];
    const std::uint32_t n = slot.QuoteSequence.load(std::memory_order_relaxed);
    const std::uint32_t which = n & 1;
    QuoteBuffer& buffer = slot.Quotes[which];

    Quote snapshot = quote;
    snapshot.Instrument = contract;
    std::uint64_t words[kQuoteWords];
    std::memcpy(words, &snapshot, sizeof snapshot);

    slot.QuoteVersion[which].store(2 * n + 1, std::memory_order_relaxed);
    // Release on every word: a reader whose copy picks up any new word is then bound to
    // see the odd version above on its second look, and discards the copy.
    for (std::size_t i = 0; i < kQuoteWords; ++i) {
        buffer.Words[i].store(words[i], std::memory_order_release);
    }
    slot.QuoteVersion[which].store(2 * n + 2, std::memory_order_release);
    slot.QuoteSequence.store(n + 1, std::memory_order_release);
    return {&buffer, n + 1};
}

bool ReadQuote(const QuoteBuffer* buffer, Quote& out, std::uint32_t* version) noexcept {
    std::size_t which = 0;
    const ContractSlot& slot = SlotOfBuffer(buffer, which);
    const std::uint32_t before = slot.QuoteVersion[which].load(std::memory_order_acquire);
    if ((before & 1) != 0) return false;
    std::uint64_t words[kQuoteWords];
    // Acquire on every word keeps the second version load below after all of them.
    for (std::size_t i = 0; i < kQuoteWords; ++i) {
        words[i] = buffer->Words[i].load(std::memory_order_acquire);
    }
    if (slot.QuoteVersion[which].load(std::memory_order_relaxed) != before) return false;
    std::memcpy(&out, words, sizeof out);
    if (version != nullptr) *version = before;
    return true;
}

std::uint32_t LatestQuote(Contract contract, Quote& out) noexcept {
    const ContractSlot& slot = SlotOrNull(contract);
    for (;;) {
        // The buffer completed last; torn only if the writer lapped us, then look again.
        const std::uint32_t written = slot.QuoteSequence.load(std::memory_order_acquire);
        std::uint32_t version = 0;
        if (ReadQuote(&slot.Quotes[(written + 1) & 1], out, &version)) return version / 2;
    }
}

Quote GetQuote(Contract contract) {
    Quote quote;
    LatestQuote(contract, quote);
    return quote;
}

std::uint32_t& DeliveredSequence(Contract contract) noexcept {
    return gDelivered[static_cast<std::uint32_t>(contract.Index) <
                              static_cast<std::uint32_t>(kContractSlots)
                          ? contract.Index
                          : 0];
}

bool ReadPriceLimits(Contract contract, double& lower, double& upper) noexcept {
    constexpr std::size_t kLower = offsetof(Quote, LowerLimitPrice) / sizeof(std::uint64_t);
    constexpr std::size_t kUpper = offsetof(Quote, UpperLimitPrice) / sizeof(std::uint64_t);
    static_assert(offsetof(Quote, LowerLimitPrice) % sizeof(std::uint64_t) == 0 &&
                  offsetof(Quote, UpperLimitPrice) % sizeof(std::uint64_t) == 0);
    const ContractSlot& slot = SlotOrNull(contract);
    for (;;) {
        // As GetQuote, two words instead of the whole snapshot.
        const std::uint32_t written = slot.QuoteSequence.load(std::memory_order_acquire);
        if (written == 0) return false;
        const std::size_t which = (written + 1) & 1;
        const std::uint32_t before = slot.QuoteVersion[which].load(std::memory_order_acquire);
        if ((before & 1) != 0) continue;
        const std::uint64_t l = slot.Quotes[which].Words[kLower].load(std::memory_order_acquire);
        const std::uint64_t u = slot.Quotes[which].Words[kUpper].load(std::memory_order_acquire);
        if (slot.QuoteVersion[which].load(std::memory_order_relaxed) != before) continue;
        std::memcpy(&lower, &l, sizeof lower);
        std::memcpy(&upper, &u, sizeof upper);
        return true;
    }
}

// ---- Positions and subscriptions ---------------------------------------------------------

Position GetPosition(Contract contract) {
    return SlotOrNull(contract).Entry;
}

std::vector<PositionEntry> GetPositions() {
    std::vector<PositionEntry> entries;
    const std::int32_t count = ContractCount();
    for (std::int32_t i = 1; i <= count; ++i) {
        const PositionEntry& entry = ContractTable[i].Entry;
        // Today's counts are parts of Long and Short, not positions of their own.
        if (entry.Long != 0 || entry.Short != 0) entries.push_back(entry);
    }
    return entries;
}

void Subscribe(Contract contract) {
    logi("Subscribe {}", contract);
    // Only a registered contract has a code worth subscribing; the null contract and any
    // index outside the table change nothing.
    if (contract.Index <= 0 || contract.Index > ContractCount()) return;
    Index().Subscribed.emplace(contract.Code());
}

const std::set<std::string>& Subscriptions() noexcept {
    return Index().Subscribed;
}

void ResetContractTableForTest() {
    ClearContractTable();
}

void ClearContractTable() {
    Indexes& index = Index();
    std::lock_guard lock(index.Mutex);
    for (std::atomic<std::uint64_t>& word : index.Hash) word.store(0, std::memory_order_relaxed);
    index.Remembered.store(0, std::memory_order_relaxed);
    index.Subscribed.clear();
    index.Count.store(0, std::memory_order_release);
    for (ContractSlot& slot : ContractTable) {
        std::destroy_at(&slot);
        std::construct_at(&slot);
    }
    std::fill(std::begin(gDelivered), std::end(gDelivered), 0u);
}

}  // namespace orvalis
