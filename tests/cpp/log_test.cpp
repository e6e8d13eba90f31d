#include <gtest/gtest.h>
#include "log.h"
TEST(LogSmoke, Compiles) { logi("x {} {}", 1, "abc"); orvalis::log::Poll(true); }
