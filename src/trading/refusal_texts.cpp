// The refusal texts of orders, from the trading thread to the main thread.
#include "refusal_texts.h"

#include <cstring>

namespace orvalis {

void RefusalTexts::Push(std::int32_t ref, std::string_view utf8) noexcept {
    Entry entry;
    entry.Ref = ref;
    // Cut to the field, whole characters only: a UTF-8 continuation byte never starts one.
    std::size_t n = utf8.size() < sizeof entry.Message.Text ? utf8.size()
                                                            : sizeof entry.Message.Text - 1;
    if (n < utf8.size()) {
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(entry.Message.Text, utf8.data(), n);
    entry.Message.Text[n] = '\0';
    ring_.Push(entry);
}

void RefusalTexts::Collect() {
    ring_.Drain([this](const Entry& e) { texts_[e.Ref] = e.Message.Text; });
}

std::string_view RefusalTexts::Of(std::int32_t ref) const noexcept {
    const auto found = texts_.find(ref);
    return found == texts_.end() ? std::string_view() : std::string_view(found->second);
}

}  // namespace orvalis
