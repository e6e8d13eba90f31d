// Flow-file places of the vendor's API objects.
#include "flow_path.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

namespace orvalis {

std::string FlowPathFor(const std::string& base, const char* session) {
    if (base.empty()) return fmt::format("{}_", session);
    const std::filesystem::path folder = std::filesystem::path(base) / session;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // create_directories reports no error when the path exists as a file.
    if (!error && !std::filesystem::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
        throw std::runtime_error(
            fmt::format("cannot create flow folder {}: {}", folder.string(), error.message()));
    }
    return folder.string() + "/";
}

}  // namespace orvalis
