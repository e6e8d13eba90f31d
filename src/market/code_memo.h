// CodeMemo: the market-data thread's memory of the contract each snapshot's code names.
//
// LookupContract hashes a code byte by byte and reads an index shared by every thread, whose
// lines a thread that wakes for each snapshot finds cold. A snapshot's code is nearly always
// one seen moments before: the memo answers those from one small array of its own, keyed by
// the code's first 16 bytes, each answer checked against the contract's own code, so an
// entry that another code took over only costs the full lookup. Unknown codes are never
// remembered: they are asked of the table each time, and found once they are added.
//
// Thread rights: a CodeMemo belongs to one thread (the market-data callback thread), and its
// lines to it alone: no neighbour written by another thread shares them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records.h"

namespace orvalis {

class alignas(64) CodeMemo {
  public:
    // The contract of the NUL-terminated code in `field` (at most `size` bytes read), as
    // LookupContract gives it (the null contract for a code the table does not hold); throws
    // as LookupContract does while the table is empty.
    Contract Find(const char* field, std::size_t size);

  private:
    static constexpr unsigned kBits = 10;
    std::int32_t remembered_[1u << kBits] = {};  // contract indices; 0: none
};

}  // namespace orvalis
