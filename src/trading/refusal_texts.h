// RefusalTexts: the front's reason for each refused order, in UTF-8 (Order::ErrorText).
//
// A refusal's text travels on a ring of its own, so that the EventRing's entries stay 32
// bytes. The trading thread pushes it before the Report that refuses the order; the main
// thread, about to apply a report with an error, collects every text pushed so far into a
// table by Ref, so the text is there when OnOrder sees the refusal. The ring spills rather
// than drop, as the EventRing does; a text is lost only when no memory can be had, and the
// refusal itself still comes.
//
// Thread rights: Push, the trading thread alone (the ring's producer); Collect and Of, the
// main thread alone. The table holds one text per refused order: a refusal is no hot path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gb18030_decoder.h"
#include "ring.h"

namespace orvalis {

class RefusalTexts {
  public:
    RefusalTexts() = default;
    RefusalTexts(const RefusalTexts&) = delete;
    RefusalTexts& operator=(const RefusalTexts&) = delete;

    // Trading thread. The text of the refusal of order `ref`, cut to a VendorMessage.
    void Push(std::int32_t ref, std::string_view utf8) noexcept;
    // Main thread. Takes every text pushed so far into the table; a later text of the same
    // order replaces an earlier one. Throws std::bad_alloc.
    void Collect();
    // Main thread. The text collected for `ref`, empty when none. Valid until the next
    // Collect.
    std::string_view Of(std::int32_t ref) const noexcept;

  private:
    struct Entry {
        std::int32_t Ref;
        VendorMessage Message;
    };
    Buffer<Entry, 64, Overrun::Spill> ring_;
    std::unordered_map<std::int32_t, std::string> texts_;
};

}  // namespace orvalis
