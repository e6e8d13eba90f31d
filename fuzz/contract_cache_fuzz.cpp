// Fuzz target: the contract cache file, whatever bytes it holds.
//
// A trading session is started once against the simulated front (fixed trading day, so
// the gateway's header is the same on every run and the seeds stay valid). Each input
// becomes the cache file at the session's CachePath: the first byte chooses between the
// rest of the input as the whole file, or the gateway's own 48-byte header followed by
// the rest (so most inputs reach the records). CTPGateway::LoadCache reads it; when it
// accepts the file, its records are registered as the start-up replay does, one
// OnRspQryInstrument each (the broker's own answer takes the same road).
//
// Checked besides the sanitizers: LoadCache accepts exactly the files that carry this
// gateway's trading day and API version (texts ending inside their fields), hold at least
// one and fewer than kContractSlots whole records, and whose codes and exchanges all end
// inside their fields. A trailing partial record is ignored.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "contract_table.h"
#include "ctp_gateway.h"
#include "ctpsim.h"
#include "log.h"
#include "orvalis.h"

namespace {

using namespace orvalis;

constexpr std::size_t kRecord = sizeof(CThostFtdcInstrumentField);
Config gConfig;
CTPGateway* gGateway = nullptr;
std::string gLogPath;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "contract_cache_fuzz: %s\n", what);
    std::abort();
}

template <std::size_t N>
bool EndsInside(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

bool Acceptable(const std::string& file, const CacheHeader& own) {
    if (file.size() < sizeof(CacheHeader)) return false;
    CacheHeader header;
    std::memcpy(&header, file.data(), sizeof header);
    if (!EndsInside(header.TradingDayText) || !EndsInside(header.ApiVersion)) return false;
    if (std::strcmp(header.TradingDayText, own.TradingDayText) != 0 ||
        std::strcmp(header.ApiVersion, own.ApiVersion) != 0) {
        return false;
    }
    const std::size_t count = (file.size() - sizeof header) / kRecord;
    if (count == 0 || count >= static_cast<std::size_t>(kContractSlots)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        CThostFtdcInstrumentField r;
        std::memcpy(&r, file.data() + sizeof header + i * kRecord, kRecord);
        if (!EndsInside(r.InstrumentID) || !EndsInside(r.ExchangeID)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/orvalis-cache-fuzz-XXXXXX";
    if (::mkdtemp(folder) == nullptr) Fail("no temporary folder");
    gLogPath = std::string(folder) + "/fuzz.log";
    log::SetLogFile(gLogPath);

    ctpsim::SetTradingDay("20300104");
    ctpsim::SetInstruments({ctpsim::MakeInstrument({"rb2909", "SHFE", 1.0, 10}),
                            ctpsim::MakeInstrument({"IF2909", "CFFEX", 0.2, 300})});
    gConfig.UserID = ctpsim::kDefaultUserID;
    gConfig.BrokerID = ctpsim::kDefaultBrokerID;
    gConfig.TradeFront = "tcp://127.0.0.1:41291";
    gConfig.CachePath = std::string(folder) + "/contracts.cache";  // none yet: a full start-up
    gGateway = new CTPGateway;  // never destroyed: its session lives as long as the process
    gGateway->Start(gConfig, false, 60'000'000'000);
    log::Poll(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string file;
    if ((data[0] & 1) != 0) {
        const CacheHeader& own = gGateway->Header();
        file.assign(reinterpret_cast<const char*>(&own), sizeof own);
    }
    file.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    {
        std::ofstream out(gConfig.CachePath, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        if (!out.flush()) Fail("cannot write the cache file");
    }

    const bool loaded = gGateway->LoadCache();
    if (loaded != Acceptable(file, gGateway->Header())) {
        Fail(loaded ? "LoadCache accepted a file it should refuse"
                    : "LoadCache refused a well-formed file");
    }
    if (loaded) {
        // The records as the replay hands them over (never the last one: that would ask the
        // front for positions and wait for the session's answer).
        if (ContractCount() > kContractSlots - 100) ResetContractTableForTest();
        const std::size_t count = (file.size() - sizeof(CacheHeader)) / kRecord;
        for (std::size_t i = 0; i < count; ++i) {
            CThostFtdcInstrumentField r;
            std::memcpy(&r, file.data() + sizeof(CacheHeader) + i * kRecord, kRecord);
            gGateway->OnRspQryInstrument(&r, nullptr, 0, false);
        }
    }
    if (::truncate(gLogPath.c_str(), 0) != 0) Fail("cannot empty the log file");
    log::Poll(true);
    return 0;
}
