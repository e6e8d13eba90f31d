// Contract lookups by code with a full table (39,999 contracts), beside a plain
// std::unordered_map<std::string, int> lookup of the same codes as the reference.
//
// LookupContract answers from the memo (a std::map under a mutex) once a code has been
// resolved; the memo holds whatever codes were looked up so far, so it is measured small
// (the 16 codes a strategy trades) and full (every code looked up once).
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "contract_table.h"

namespace orvalis {
namespace {

constexpr std::size_t kProbes = 16;

// Codes shaped like the exchanges' own: product letters and a delivery month, and option
// codes for the rest.
std::vector<std::string> MakeCodes() {
    static const char* const products[] = {"rb", "hc", "cu", "al", "zn", "ni", "sn", "au",
                                           "ag", "ru", "sc", "lu", "i",  "j",  "jm", "m",
                                           "y",  "p",  "c",  "cs", "SR", "CF", "TA", "MA",
                                           "IF", "IH", "IC", "IM", "T",  "TF", "si", "lc"};
    std::vector<std::string> codes;
    for (int i = 0; codes.size() < kContractSlots - 1; ++i) {
        const std::string future =
            std::string(products[i % 32]) + std::to_string(2501 + i / 32 % 12);
        codes.push_back(i < 384 ? future
                                : future + (i % 2 ? "-C-" : "-P-") + std::to_string(1000 + i));
    }
    return codes;
}

struct Fixture {
    std::vector<std::string> codes = MakeCodes();
    std::unordered_map<std::string, int> reference;
    std::array<std::string, kProbes> hits;
    std::array<std::string, kProbes> misses;

    Fixture() {
        ResetContractTableForTest();
        for (std::size_t i = 0; i < codes.size(); ++i) {
            AddContract(codes[i], Market::SHFE, 1.0, 10);
            reference.emplace(codes[i], static_cast<int>(i + 1));
        }
        for (std::size_t i = 0; i < kProbes; ++i) {
            hits[i] = codes[i * 2477 % codes.size()];
            misses[i] = "zz" + std::to_string(2501 + i);
        }
    }
};

Fixture& Table() {
    static Fixture fixture;
    return fixture;
}

void BM_LookupMemoised_SmallMemo(benchmark::State& state) {
    Fixture& f = Table();
    for (const std::string& code : f.hits) LookupContract(code);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LookupContract(f.hits[i++ % kProbes]));
    }
    state.counters["memo"] = static_cast<double>(ContractMemoSize());
}

void BM_LookupUnknown(benchmark::State& state) {
    Fixture& f = Table();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LookupContract(f.misses[i++ % kProbes]));
    }
    state.counters["memo"] = static_cast<double>(ContractMemoSize());
}

// Runs after the small-memo cases: once every code is remembered the memo stays full.
void BM_LookupMemoised_FullMemo(benchmark::State& state) {
    Fixture& f = Table();
    for (const std::string& code : f.codes) LookupContract(code);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LookupContract(f.hits[i++ % kProbes]));
    }
    state.counters["memo"] = static_cast<double>(ContractMemoSize());
}

void BM_Reference_UnorderedMapHit(benchmark::State& state) {
    Fixture& f = Table();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.reference.find(f.hits[i++ % kProbes]));
    }
}

void BM_Reference_UnorderedMapMiss(benchmark::State& state) {
    Fixture& f = Table();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.reference.find(f.misses[i++ % kProbes]));
    }
}

BENCHMARK(BM_Reference_UnorderedMapHit);
BENCHMARK(BM_LookupMemoised_SmallMemo);
BENCHMARK(BM_Reference_UnorderedMapMiss);
BENCHMARK(BM_LookupUnknown);
BENCHMARK(BM_LookupMemoised_FullMemo);

}  // namespace
}  // namespace orvalis
