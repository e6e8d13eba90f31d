// Reading quote journals back.
#include "journal_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace ctpsim {

namespace {

// Every refusal throws a std::runtime_error prefixed with the function and the path.
[[noreturn]] void Refuse(const std::string& path, const std::string& cause) {
    throw std::runtime_error("ReadJournal " + path + ": " + cause);
}

// Header and record sizes are multiples of the record's alignment, so records placed after the
// header in a page-aligned map are aligned for the cast below.
static_assert(sizeof(orvalis::JournalHeader) % alignof(orvalis::JournalRecord) == 0 &&
              sizeof(orvalis::JournalRecord) % alignof(orvalis::JournalRecord) == 0);

// Closes the descriptor on every exit, throws included; the mapping outlives the descriptor, so
// nothing needs it after mmap.
struct FdCloser {
    int Fd;
    ~FdCloser() { ::close(Fd); }
};

}  // namespace

// The moved-from object is left with null data and zero size, so its destructor unmaps nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // Moving the current mapping into a local releases it when the local goes out of scope,
        // after the other's mapping has been taken.
        MappedFile gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    // munmap takes a non-const pointer, hence the cast.
    if (data_ != nullptr) ::munmap(const_cast<void*>(data_), size_);
}

Journal ReadJournalFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Refuse(path, std::strerror(errno));
    const FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) Refuse(path, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) Refuse(path, "not a file");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    orvalis::JournalHeader header{};
    // A file shorter than a header is refused before mapping, so the header copy below always has
    // its bytes.
    if (size < sizeof header) Refuse(path, "shorter than a journal header");
    void* const data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        Refuse(path, fmt::format("cannot map its {} bytes: {}", size, std::strerror(errno)));
    }
    Journal j;
    // The mapping is owned from here, so each later Refuse unmaps it as the Journal unwinds.
    j.File = MappedFile(data, size);
    ::madvise(data, size, MADV_SEQUENTIAL);  // only a hint: records are taken in file order
    std::memcpy(&header, data, sizeof header);
    if (std::memcmp(header.Magic, orvalis::kJournalMagic, sizeof header.Magic) != 0) {
        Refuse(path, "not a quote journal");
    }
    if (!orvalis::JournalHeaderValid(header)) {
        Refuse(path, fmt::format("journal version {} with records of {} bytes; this build reads "
                                 "version {} with records of {} bytes",
                                 header.Version, header.RecordSize, orvalis::kJournalVersion,
                                 sizeof(orvalis::JournalRecord)));
    }
    j.Path = path;
    j.TradingDay.assign(header.TradingDay, strnlen(header.TradingDay, sizeof header.TradingDay));
    // Bytes after the header that don't fill a whole record are the cut-short tail.
    const std::uint64_t body = size - sizeof header;
    const std::uint64_t count = body / sizeof(orvalis::JournalRecord);
    j.CutShortBytes = body - count * sizeof(orvalis::JournalRecord);
    // The map is page-aligned, and the sizes asserted above keep every record aligned in it.
    j.Records = {reinterpret_cast<const orvalis::JournalRecord*>(static_cast<const char*>(data) +
                                                                 sizeof header),
                 static_cast<std::size_t>(count)};
    // Every record's stamp is checked before returning, which touches each record's page once.
    for (std::size_t i = 0; i < j.Records.size(); ++i) {
        const orvalis::TimePoint t = j.Records[i].ReceiveTime;
        if (!orvalis::JournalStampValid(t)) {
            Refuse(path, fmt::format("record {} (byte {}) has receive time {}, outside 1990-01-01 "
                                     "to 2200-01-01: a damaged record",
                                     i, sizeof header + i * sizeof(orvalis::JournalRecord), t));
        }
    }
    return j;
}

}  // namespace ctpsim
