// CTPGateway, the contract cache file: a 48-byte header (trading day, API version) and the
// vendor's instrument records, written by MakeCache and read instead of the instrument query
// by a later start-up on the same trading day.
#include "ctp_gateway.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "contract_table.h"
#include "gateway_fields.h"
#include "log.h"

namespace orvalis {

namespace {

template <std::size_t N>
bool Terminated(const char (&field)[N]) noexcept {
    return ::memchr(field, '\0', N) != nullptr;
}

}  // namespace

bool CTPGateway::LoadCache() {
    std::ifstream file(Configuration.CachePath, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < static_cast<std::streamoff>(sizeof(CacheHeader))) return false;
    CacheHeader header;
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
    // The file is outside input: its texts must end within their fields before use.
    if (!Terminated(header.TradingDayText) || !Terminated(header.ApiVersion)) return false;
    if (Text(header.TradingDayText) != Text(Cache.TradingDayText) ||
        Text(header.ApiVersion) != Text(Cache.ApiVersion)) {
        return false;
    }
    const auto count = static_cast<std::size_t>(
        (size - static_cast<std::streamoff>(sizeof header)) / sizeof(CThostFtdcInstrumentField));
    // More records than the table could hold is no cache of a real instrument list.
    if (count == 0 || count >= kContractSlots) return false;
    CachedInstruments.resize(count);
    if (!file.read(reinterpret_cast<char*>(CachedInstruments.data()),
                   static_cast<std::streamsize>(count * sizeof(CThostFtdcInstrumentField)))) {
        CachedInstruments.clear();
        return false;
    }
    for (const CThostFtdcInstrumentField& r : CachedInstruments) {
        if (!Terminated(r.InstrumentID) || !Terminated(r.ExchangeID)) {
            CachedInstruments.clear();
            return false;
        }
    }
    logi("load {} instruments from cache", count);
    return true;
}

namespace {

// Writes all of `size` bytes to `fd`; false on any failure.
bool WriteAll(int fd, const void* data, std::size_t size) noexcept {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void CTPGateway::CacheInstrument(const CThostFtdcInstrumentField* instrument, bool last) {
    if (instrument != nullptr) CachedInstruments.push_back(*instrument);
    if (!last) return;
    const std::string& path = Configuration.CachePath;
    // The file is written whole or not at all: into a new file beside it, renamed over the
    // old one only once every byte is on disk, so a cut-short file (a full disk, a size
    // limit, a killed process) never bears the cache's name.
    const std::string temporary = fmt::format("{}.{}.tmp", path, ::getpid());
    bool written = false;
    if (!path.empty()) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd >= 0) {
            written = WriteAll(fd, &Cache, sizeof Cache) &&
                      WriteAll(fd, CachedInstruments.data(),
                               CachedInstruments.size() * sizeof(CThostFtdcInstrumentField)) &&
                      ::fsync(fd) == 0;
            written = ::close(fd) == 0 && written;
            written = written && ::rename(temporary.c_str(), path.c_str()) == 0;
            if (!written) ::unlink(temporary.c_str());
        }
    }
    if (!written) {
        FailWith(fmt::format("cannot write cache file: {}", path));
        return;
    }
    logi("write {} instruments in cache file: {}", CachedInstruments.size(), path);
    Ready();
}

}  // namespace orvalis
