// Reading quote journals (the recorder's files, common/journal_format.h) back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "journal_format.h"

namespace ctpsim {

struct Journal {
    std::string Path;
    std::string TradingDay;                       // "yyyyMMdd" from the header
    std::vector<orvalis::JournalRecord> Records;  // whole records, in file order
    std::uint64_t CutShortBytes = 0;              // bytes of a cut-short last record, skipped
};

// Reads the whole journal at `path`. A cut-short last record (a writer that died within it)
// is skipped and its size reported. Throws std::runtime_error naming the path and the cause
// for a file that cannot be read, is shorter than a header, or carries a header of another
// format or version.
Journal ReadJournalFile(const std::string& path);

}  // namespace ctpsim
