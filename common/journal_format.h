// The quote journal's file format, shared by the recorder (writer) and the readers.
//
// A journal holds the depth snapshots of one trading day exactly as the vendor's API
// delivered them, each with the receive stamp the engine took. Layout: one JournalHeader,
// then JournalRecords back to back, nothing else; all integers little-endian (the
// machine's own order: x86-64 and aarch64 Linux). Record i starts at
// HeaderSize + i * RecordSize. The writer only ever appends whole records, so a crash can
// leave at most a cut-short last record; a reader skips it.
//
// Receive stamps lie in [kJournalFirstStamp, kJournalEndStamp): the writer records no other
// and readers refuse a record with any other as damaged. A stamp of 0 would read as "not
// replaying" (replay_feed.h), one centuries away would move history's clock there, and
// beyond 2262 a stamp no longer fits datetime64[ns].
//
// Version 1: the vendor record of SDK 6.7.11 (CThostFtdcDepthMarketDataField, 584 bytes).
// Any change of the record or the header takes a new version; readers refuse versions they
// do not know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ThostFtdcUserApiStruct.h"
#include "clock.h"

namespace orvalis {

inline constexpr char kJournalMagic[8] = {'O', 'R', 'V', 'J', 'R', 'N', 'L', '\0'};
inline constexpr std::uint32_t kJournalVersion = 1;

struct JournalHeader {
    char Magic[8];               // "ORVJRNL\0"
    std::uint32_t Version;       // kJournalVersion
    std::uint32_t HeaderSize;    // sizeof(JournalHeader)
    std::uint32_t RecordSize;    // sizeof(JournalRecord)
    std::uint32_t SnapshotSize;  // sizeof(CThostFtdcDepthMarketDataField)
    char TradingDay[9];          // "yyyyMMdd", the day every record belongs to
    char Reserved[31];           // zero
};

struct JournalRecord {
    std::int64_t ReceiveTime;                 // TimePoint: Beijing time, 100 ns ticks
    CThostFtdcDepthMarketDataField Snapshot;  // as delivered
};

static_assert(std::is_trivially_copyable_v<JournalHeader> && sizeof(JournalHeader) == 64);
static_assert(std::is_trivially_copyable_v<CThostFtdcDepthMarketDataField> &&
              sizeof(CThostFtdcDepthMarketDataField) == 584);
static_assert(std::is_trivially_copyable_v<JournalRecord> && sizeof(JournalRecord) == 592 &&
              offsetof(JournalRecord, Snapshot) == 8);

inline constexpr TimePoint kJournalFirstStamp = 7305 * kDay;  // 1990-01-01 00:00 Beijing
inline constexpr TimePoint kJournalEndStamp = 84006 * kDay;   // 2200-01-01 00:00 Beijing
static_assert(ToCivilTime(kJournalFirstStamp).Year == 1990 &&
              ToCivilTime(kJournalFirstStamp).Month == 1 &&
              ToCivilTime(kJournalFirstStamp).Day == 1);
static_assert(ToCivilTime(kJournalEndStamp).Year == 2200 &&
              ToCivilTime(kJournalEndStamp).Month == 1 && ToCivilTime(kJournalEndStamp).Day == 1);

constexpr bool JournalStampValid(TimePoint receive) noexcept {
    return receive >= kJournalFirstStamp && receive < kJournalEndStamp;
}

inline JournalHeader MakeJournalHeader(const char (&tradingDay)[9]) noexcept {
    JournalHeader h{};
    std::memcpy(h.Magic, kJournalMagic, sizeof h.Magic);
    h.Version = kJournalVersion;
    h.HeaderSize = sizeof(JournalHeader);
    h.RecordSize = sizeof(JournalRecord);
    h.SnapshotSize = sizeof(CThostFtdcDepthMarketDataField);
    std::memcpy(h.TradingDay, tradingDay, sizeof h.TradingDay);
    return h;
}

// True when `h` is a header this build writes and reads (any trading day).
inline bool JournalHeaderValid(const JournalHeader& h) noexcept {
    return std::memcmp(h.Magic, kJournalMagic, sizeof h.Magic) == 0 &&
           h.Version == kJournalVersion && h.HeaderSize == sizeof(JournalHeader) &&
           h.RecordSize == sizeof(JournalRecord) &&
           h.SnapshotSize == sizeof(CThostFtdcDepthMarketDataField);
}

}  // namespace orvalis
