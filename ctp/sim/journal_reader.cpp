// Reading quote journals back.
#include "journal_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace ctpsim {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

[[noreturn]] void Refuse(const std::string& path, const std::string& cause) {
    throw std::runtime_error("ReadJournal " + path + ": " + cause);
}

}  // namespace

Journal ReadJournalFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) Refuse(path, std::strerror(errno));
    orvalis::JournalHeader header{};
    if (std::fread(&header, 1, sizeof header, file.get()) != sizeof header) {
        Refuse(path, "shorter than a journal header");
    }
    if (std::memcmp(header.Magic, orvalis::kJournalMagic, sizeof header.Magic) != 0) {
        Refuse(path, "not a quote journal");
    }
    if (!orvalis::JournalHeaderValid(header)) {
        Refuse(path, "journal version " + std::to_string(header.Version) + " with records of " +
                         std::to_string(header.RecordSize) + " bytes; this build reads version " +
                         std::to_string(orvalis::kJournalVersion) + " with records of " +
                         std::to_string(sizeof(orvalis::JournalRecord)) + " bytes");
    }
    Journal j;
    j.Path = path;
    j.TradingDay.assign(header.TradingDay, strnlen(header.TradingDay, sizeof header.TradingDay));
    if (std::fseek(file.get(), 0, SEEK_END) != 0) Refuse(path, std::strerror(errno));
    const long size = std::ftell(file.get());
    if (size < 0) Refuse(path, std::strerror(errno));
    const std::uint64_t body = static_cast<std::uint64_t>(size) - sizeof header;
    const std::uint64_t count = body / sizeof(orvalis::JournalRecord);
    j.CutShortBytes = body - count * sizeof(orvalis::JournalRecord);
    j.Records.resize(count);
    std::fseek(file.get(), sizeof header, SEEK_SET);
    if (count > 0 &&
        std::fread(j.Records.data(), sizeof(orvalis::JournalRecord), count, file.get()) != count) {
        Refuse(path, "read failed");
    }
    return j;
}

}  // namespace ctpsim
