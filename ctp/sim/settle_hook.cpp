// The overnight settlement for a program that knows only the vendor's API: it finds this
// entry by name (dlsym) in the process, as a paper-trading harness drives the front's day.
#include <exception>
#include <map>
#include <string>

#include "ctpsim.h"

// Settles the day (StartTradingDay) and opens `day`; `instrument` settles at `price`, the
// others at their last prices (an empty or null instrument: all at their last prices).
// Returns 0, or -1 when the control refused the arguments.
extern "C" __attribute__((visibility("default"))) int ctpsim_settle(const char* day,
                                                                    const char* instrument,
                                                                    double price) {
    try {
        std::map<std::string, double> prices;
        if (instrument != nullptr && instrument[0] != 0) prices[instrument] = price;
        ctpsim::StartTradingDay(day != nullptr ? day : "", prices);
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}
