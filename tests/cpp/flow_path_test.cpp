// Where the vendor's flow files go: one place per session, folders made when missing.
#include "flow_path.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using orvalis::FlowPathFor;

// Each test gets a fresh root named by the run's random seed and the test's name, so tests never
// share folders.
class FlowPath : public ::testing::Test {
  protected:
    void SetUp() override {
        root =
            fs::temp_directory_path() /
            ("orvalis_flow_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes anything left by an earlier run with the same seed and name before the test
        // starts.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(FlowPath, empty_base_prefixes_the_names_in_the_working_directory) {
    // With an empty base, no folder is made: the session name plus an underscore becomes a file
    // prefix.
    EXPECT_EQ(FlowPathFor("", "trade"), "trade_");
    EXPECT_EQ(FlowPathFor("", "market"), "market_");
}

TEST_F(FlowPath, each_session_gets_its_own_folder_made_with_its_parents) {
    const std::string base = (root / "a" / "b").string();
    // A non-empty base gives a path ending in a slash, and the parent folders are made too.
    EXPECT_EQ(FlowPathFor(base, "trade"), base + "/trade/");
    EXPECT_EQ(FlowPathFor(base, "market"), base + "/market/");
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "trade"));
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "market"));
    // Again, with the folders there: same answer, nothing changed.
    std::ofstream(root / "a" / "b" / "trade" / "DialogRsp.con") << "x";
    EXPECT_EQ(FlowPathFor(base, "trade"), base + "/trade/");
    EXPECT_TRUE(fs::exists(root / "a" / "b" / "trade" / "DialogRsp.con"));
}

TEST_F(FlowPath, a_folder_that_cannot_be_made_is_an_error_naming_it) {
    std::ofstream(root / "file") << "x";
    // A regular file stands where a folder must go, either as the base itself or as an ancestor of
    // it.
    const std::string cases[] = {(root / "file").string(),  // the session folder's parent is a file
                                 (root / "file" / "deeper").string()};
    for (const std::string& base : cases) {
        try {
            FlowPathFor(base, "trade");
            ADD_FAILURE() << "no error for " << base;
        } catch (const std::runtime_error& e) {
            // rfind with position 0 tests the prefix: the message must begin with the folder's
            // path and a colon, followed by the reason.
            EXPECT_EQ(
                std::string(e.what()).rfind("cannot create flow folder " + base + "/trade: ", 0),
                0u)
                << e.what();
        }
    }
    // The session folder itself is a file.
    fs::create_directories(root / "base");
    std::ofstream(root / "base" / "market") << "x";
    EXPECT_THROW(FlowPathFor((root / "base").string(), "market"), std::runtime_error);
}
