// Placeholder until the asynchronous logger lands: formats at the call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "record_format.h"

namespace orvalis::log::detail {

struct Site {
    std::uint8_t Level;
    const char* File;
    int Line;
    const char* Format;
};

template <typename... Args>
void Write(const Site& site, const Args&... args) {
    std::string s = fmt::vformat(site.Format, fmt::make_format_args(args...));
    std::fprintf(stdout, "%s\n", s.c_str());
}

}  // namespace orvalis::log::detail
