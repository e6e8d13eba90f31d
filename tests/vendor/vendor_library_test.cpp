// The sessions over the vendor's real libraries (built against the vendor's SDK only, and
// run without the simulated front): where the vendor's flow files go. Every front here is a
// local port where nothing listens, so no connection is ever made.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ctp_gateway.h"
#include "ctp_market.h"
#include "orvalis.h"
#include "stop_flag.h"

namespace fs = std::filesystem;

namespace orvalis {
namespace {

// "tcp://127.0.0.1:<port>" of a port that was free a moment ago and has no listener.
std::string NowhereFront() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
    ::close(s);
    return "tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class VendorFlowFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetStopFlagForTest();
        old = fs::current_path();
        work = fs::temp_directory_path() / ("orvalis_vendor_" + std::to_string(::getpid()));
        fs::remove_all(work);
        fs::create_directories(work);
        // The vendor's default place is the working directory: nothing may land there.
        fs::current_path(work);
    }
    void TearDown() override {
        ResetStopFlagForTest();
        fs::current_path(old);
        fs::remove_all(work);
    }
    static bool HasFlowFiles(const fs::path& folder) {
        return fs::exists(folder / "DialogRsp.con") && fs::exists(folder / "QueryRsp.con") &&
               fs::exists(folder / "TradingDay.con");
    }
    fs::path old, work;
};

TEST_F(VendorFlowFiles, each_session_writes_into_its_own_folder_under_flow_path) {
    Config config;
    config.TradeFront = NowhereFront();
    config.FlowPath = (work / "flow").string();
    {
        CTPGateway gateway;
        EXPECT_THROW(gateway.Start(config, false, 2'000'000'000), std::runtime_error);
    }
    EXPECT_TRUE(HasFlowFiles(work / "flow" / "trade"));

    // The market session waits for a login that never comes: stopped once its files exist.
    std::thread stopper([&] {
        WaitUntil([&] { return HasFlowFiles(work / "flow" / "market"); }, std::chrono::seconds(20));
        RequestStop();
    });
    {
        CTPMarket market;
        try {
            market.Start(NowhereFront(), {"rb2605"}, config.FlowPath);
        } catch (const std::runtime_error&) {
            // Stopped before the login: raising is right too.
        }
        stopper.join();
    }
    EXPECT_TRUE(HasFlowFiles(work / "flow" / "market"));
    for (const auto& entry : fs::directory_iterator(work)) {
        EXPECT_EQ(entry.path().filename(), "flow") << "left in the working directory";
    }
}

TEST_F(VendorFlowFiles, an_empty_flow_path_keeps_the_sessions_apart_in_the_working_directory) {
    Config config;
    config.TradeFront = NowhereFront();
    {
        CTPGateway gateway;
        EXPECT_THROW(gateway.Start(config, false, 2'000'000'000), std::runtime_error);
    }
    EXPECT_TRUE(fs::exists(work / "trade_DialogRsp.con"));
    EXPECT_FALSE(fs::exists(work / "DialogRsp.con"));
}

TEST_F(VendorFlowFiles, a_flow_folder_that_cannot_be_made_fails_the_start_before_the_library_runs) {
    std::ofstream(work / "taken") << "a file";
    Config config;
    config.TradeFront = NowhereFront();
    config.FlowPath = (work / "taken").string();
    CTPGateway gateway;
    try {
        gateway.Start(config, false, 2'000'000'000);
        ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("cannot create flow folder " + config.FlowPath, 0),
                  0u)
            << e.what();
    }
}

}  // namespace
}  // namespace orvalis
