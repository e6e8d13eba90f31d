// Internals of a log call: the site record, the encoding of arguments into the calling
// thread's queue, and their decoding and formatting on the polling side.
//
// Argument encoding, in call order after the MessageHeader, packed without alignment
// (both sides copy with memcpy):
// - text (const char*, char*, char arrays, std::string, std::string_view,
//   fmt::string_view): a uint32 length, then the characters up to the first NUL (a char
//   array is read no further than its size; a null pointer is the text "(null)");
// - any other trivially copyable value: its bytes. It is formatted later, on the polling
//   thread, from that copy, so it must not point at memory the caller may change or free
//   (text is the only pointer that is followed, and it is copied).
// The polling side decodes the same list of stored types (text as std::string_view into
// the queue) and formats them with the site's format string. The format string is
// checked against the stored types at compile time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <fmt/format.h>

#include "log_queue.h"
#include "log_stamp.h"
#include "record_format.h"

namespace orvalis::log::detail {

using RenderFn = void (*)(std::string_view format, const char* args, fmt::memory_buffer& out);

// One log site, a constant built at compile time for each expansion of the log macros.
struct Site {
    const char* File;  // source file name without directories
    int Line;
    std::string_view Format;
    RenderFn Render;  // formats a message's encoded arguments with Format
};

constexpr const char* BaseName(const char* path) noexcept {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') base = p + 1;
    }
    return base;
}

// ---- Stored types ----

template <typename T>
inline constexpr bool kIsText =
    std::is_same_v<T, char*> || std::is_same_v<T, const char*> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, std::string_view> || std::is_same_v<T, fmt::string_view> ||
    (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);

template <typename T>
struct IsJoinView : std::false_type {};
template <typename It, typename Sentinel, typename Char>
struct IsJoinView<fmt::join_view<It, Sentinel, Char>> : std::true_type {};

template <typename T>
struct StoredOf {
    using Plain = std::remove_cvref_t<T>;
    static_assert(
        kIsText<Plain> || std::is_trivially_copyable_v<Plain>,
        "a log argument is copied into the queue: pass text or a trivially copyable value");
    static_assert(!IsJoinView<Plain>::value,
                  "a log argument is formatted later: fmt::join would read freed memory");
    using Type = std::conditional_t<kIsText<Plain>, std::string_view, Plain>;
};

template <typename T>
using Stored = typename StoredOf<T>::Type;

// ---- Calling thread ----

template <typename T>
[[gnu::always_inline]] inline std::string_view TextOf(const T& v) noexcept {
    if constexpr (std::is_array_v<T>) {
        // memchr, unlike strnlen, is folded for a literal: its length costs nothing.
        const void* nul = std::memchr(v, 0, std::extent_v<T>);
        return {v, nul == nullptr ? std::extent_v<T>
                                  : static_cast<std::size_t>(static_cast<const char*>(nul) - v)};
    } else if constexpr (std::is_pointer_v<T>) {
        return v != nullptr ? std::string_view(v) : std::string_view("(null)");
    } else {
        const std::string_view s(v.data(), v.size());
        if (s.empty()) return std::string_view("", 0);  // an empty view may hold a null pointer
        const void* nul = std::memchr(s.data(), 0, s.size());
        return nul == nullptr
                   ? s
                   : s.substr(0,
                              static_cast<std::size_t>(static_cast<const char*>(nul) - s.data()));
    }
}

// Text as its characters; any other value as itself.
template <typename T>
[[gnu::always_inline]] inline decltype(auto) Prepare(const T& v) noexcept {
    if constexpr (kIsText<std::remove_cv_t<T>>) {
        return TextOf(v);
    } else {
        return (v);
    }
}

template <typename S>
[[gnu::always_inline]] inline std::size_t EncodedSize(const S& v) noexcept {
    if constexpr (std::is_same_v<S, std::string_view>) {
        return sizeof(std::uint32_t) + v.size();
    } else {
        return sizeof(S);
    }
}

template <typename S>
[[gnu::always_inline]] inline char* Encode(char* p, const S& v) noexcept {
    if constexpr (std::is_same_v<S, std::string_view>) {
        const auto n = static_cast<std::uint32_t>(v.size());
        std::memcpy(p, &n, sizeof n);
        std::memcpy(p + sizeof n, v.data(), n);
        return p + sizeof n + n;
    } else {
        std::memcpy(p, &v, sizeof(S));
        return p + sizeof(S);
    }
}

// The calling thread's queue; null until its first log call. Initial-exec TLS keeps
// the access a single load also when the engine is a dynamically loaded module.
extern constinit thread_local LogQueue* tQueue __attribute__((tls_model("initial-exec")));

// First call on a thread: creates and registers its queue (takes the logger's registry
// lock and allocates). Null when no memory can be had; the message is then dropped.
[[gnu::cold, gnu::noinline]] LogQueue* AttachQueue() noexcept;

template <typename... S>
[[gnu::always_inline]] inline void WriteStored(const Site& site, std::uint8_t level,
                                               const S&... values) noexcept {
    constexpr std::size_t kMask = LogQueue::kAlign - 1;
    const std::size_t bytes =
        ((sizeof(MessageHeader) + ... + EncodedSize(values)) + kMask) & ~kMask;
    LogQueue* queue = tQueue;
    if (queue == nullptr) [[unlikely]] {
        queue = AttachQueue();
        if (queue == nullptr) return;
    }
    char* const message = queue->Reserve(bytes);
    if (message == nullptr) [[unlikely]] {
        queue->CountDrop();
        return;
    }
    [[maybe_unused]] char* p = message + sizeof(MessageHeader);
    ((p = Encode(p, values)), ...);
    // Stamped last, right before publishing, so that a pass that began after the stamp
    // already finds the message in the queue.
    const MessageHeader header{static_cast<std::uint32_t>(bytes), level, 0, 0, &site, ReadStamp()};
    std::memcpy(message, &header, sizeof header);
    queue->Publish();
}

template <typename... Args>
[[gnu::always_inline]] inline void Write(const Site& site, std::uint8_t level,
                                         fmt::format_string<Stored<Args>...> /*checked*/,
                                         const Args&... args) noexcept {
    WriteStored<Stored<Args>...>(site, level, Prepare(args)...);
}

// ---- Polling thread ----

template <typename S>
inline S Decode(const char*& p) noexcept {
    if constexpr (std::is_same_v<S, std::string_view>) {
        std::uint32_t n;
        std::memcpy(&n, p, sizeof n);
        const std::string_view text(p + sizeof n, n);
        p += sizeof n + n;
        return text;
    } else {
        std::array<unsigned char, sizeof(S)> raw;
        std::memcpy(raw.data(), p, sizeof(S));
        p += sizeof(S);
        return std::bit_cast<S>(raw);
    }
}

template <typename... S>
void Render(std::string_view format, [[maybe_unused]] const char* args, fmt::memory_buffer& out) {
    // A braced list is evaluated left to right, in the order the arguments were encoded.
    const std::tuple<S...> values{Decode<S>(args)...};
    std::apply(
        [&](const auto&... v) {
            fmt::vformat_to(fmt::appender(out), format, fmt::make_format_args(v...));
        },
        values);
}

// The renderer for a call's argument types; TypesOf is only named inside decltype.
template <typename... Args>
struct RendererOf {
    static constexpr RenderFn kRender = &Render<Stored<Args>...>;
};
template <typename... Args>
RendererOf<Args...> TypesOf(const Args&...) noexcept;

// Keeps the logger alive for every translation unit that includes log.h: the first one
// constructed creates the logger; the last one destroyed stops the polling thread, runs
// a forced pass and closes the log file.
class LoggerLifetime {
  public:
    LoggerLifetime() noexcept;
    ~LoggerLifetime();
    LoggerLifetime(const LoggerLifetime&) = delete;
    LoggerLifetime& operator=(const LoggerLifetime&) = delete;
};

}  // namespace orvalis::log::detail
