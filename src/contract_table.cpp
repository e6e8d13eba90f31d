// The contract table: slots, code indexes, quote buffers, positions and subscriptions.
#include "contract_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "log.h"

namespace orvalis {

ContractSlot::ContractSlot() noexcept = default;

ContractSlot ContractTable[kContractSlots];

namespace {
// Main thread only, apart from the slots: see DeliveredSequence.
std::uint32_t gDelivered[kContractSlots];
}  // namespace

namespace {

// 64-bit FNV-1a over the bytes of the code.
struct Fnv1a {
    std::size_t operator()(std::string_view text) const noexcept {
        std::uint64_t hash = 0xcbf29ce484222325ULL;
        for (const unsigned char c : text) {
            hash ^= c;
            hash *= 0x100000001b3ULL;
        }
        return static_cast<std::size_t>(hash);
    }
};

struct Indexes {
    Indexes() { Hash.reserve(kContractSlots); }

    // Guards Hash and Memo. Lookups hold it for the memo probe, the hash probe and the
    // memo insert together; AddContract holds it too, so even a lookup that races the
    // start-up load is safe.
    std::mutex Mutex;
    // Keys view the codes inside the slots: no storage of their own, never moved.
    std::unordered_map<std::string_view, std::int32_t, Fnv1a> Hash;
    std::map<std::string, std::int32_t, std::less<>> Memo;  // transparent: no copy to probe
    std::atomic<std::int32_t> Count{0};  // Hash.size(), readable without the lock
    std::set<std::string> Subscribed;    // main thread only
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
    if (index.Hash.contains(code)) return;
    const std::int32_t count = index.Count.load(std::memory_order_relaxed);
    if (count + 1 >= kContractSlots) throw std::runtime_error("too many contracts");

    const std::int32_t added = count + 1;
    ContractSlot& slot = ContractTable[added];
    std::memcpy(slot.Entry.Code, code.data(), code.size());
    slot.Entry.Code[code.size()] = '\0';
    slot.PriceTick = priceTick;
    slot.Multiplier = multiplier;
    slot.Exchange = exchange;
    try {
        index.Hash.emplace(std::string_view(slot.Entry.Code, code.size()), added);
    } catch (...) {
        std::destroy_at(&slot);
        std::construct_at(&slot);
        throw;
    }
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
    std::lock_guard lock(index.Mutex);
    if (const auto memo = index.Memo.find(code); memo != index.Memo.end()) {
        return Contract{memo->second};
    }
    const auto hit = index.Hash.find(code);
    if (hit == index.Hash.end()) return Contract{};  // misses are not remembered
    try {
        index.Memo.emplace(std::string(code), hit->second);
    } catch (const std::bad_alloc&) {
        // The memo only saves time; the answer stands without it.
    }
    return Contract{hit->second};
}

std::size_t ContractMemoSize() {
    Indexes& index = Index();
    std::lock_guard lock(index.Mutex);
    return index.Memo.size();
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
    Indexes& index = Index();
    std::vector<PositionEntry> entries;
    std::lock_guard lock(index.Mutex);
    for (const auto& [code, i] : index.Hash) {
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
    index.Hash.clear();
    index.Memo.clear();
    index.Subscribed.clear();
    index.Count.store(0, std::memory_order_release);
    for (ContractSlot& slot : ContractTable) {
        std::destroy_at(&slot);
        std::construct_at(&slot);
    }
    std::fill(std::begin(gDelivered), std::end(gDelivered), 0u);
}

}  // namespace orvalis
