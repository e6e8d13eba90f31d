// Reading quote journals (the recorder's files, common/journal_format.h) back.
//
// A journal is mapped, not read: a file of any size costs address space rather than memory,
// and its pages come in as its records are touched. The recorder only ever appends whole
// records or cuts off a cut-short last one, so a journal may be read while it is still being
// recorded; a file that someone else cuts shorter while it is mapped ends the process
// (SIGBUS), as it would any program reading it through a mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "journal_format.h"

namespace ctpsim {

// A read-only mapping of a whole file, undone when it goes; moved, never copied.
class MappedFile {
  public:
    MappedFile() = default;
    MappedFile(const void* data, std::size_t size) noexcept : data_(data), size_(size) {}
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    const void* Data() const noexcept { return data_; }
    std::size_t Size() const noexcept { return size_; }

  private:
    const void* data_ = nullptr;
    std::size_t size_ = 0;
};

struct Journal {
    std::string Path;
    std::string TradingDay;                           // "yyyyMMdd" from the header
    std::span<const orvalis::JournalRecord> Records;  // whole records, in file order, in File
    std::uint64_t CutShortBytes = 0;                  // bytes of a cut-short last record, skipped
    MappedFile File;                                  // keeps Records valid
};

// Maps the journal at `path`. A cut-short last record (a writer that died within it) is
// skipped and its size reported. Throws std::runtime_error naming the path and the cause for
// a file that cannot be opened or mapped, is shorter than a header, carries a header of
// another format or version, or holds a record whose receive stamp is out of the format's
// range (journal_format.h; naming the record).
Journal ReadJournalFile(const std::string& path);

}  // namespace ctpsim
