// A resting order's place in the queue.
#include "queue_position.h"

#include <algorithm>
#include <cmath>

namespace ctpsim::detail {

// Tracks how many lots stay ahead of a resting order after each snapshot. AdvanceQueue takes
// traded volume from the front first. For Power and Log it then splits an unexplained fall between
// ahead and behind, using AheadShare's probability against a QueueDraw number.
double AheadShare(const FillModel& model, double ahead, double behind) noexcept {
    const auto f = [&](double x) {
        return model.Queue == QueueModel::Log ? std::log1p(x) : std::pow(x, model.QueuePower);
    };
    const double fa = f(ahead), fb = f(behind);
    // When both weights are zero the share is 0, and since Next never returns below 0, the cut
    // then goes to the lots behind.
    return fa + fb > 0 ? fb / (fa + fb) : 0;
}

int AdvanceQueue(const FillModel& model, QueueDraw& draw, std::int64_t& ahead,
                 const LevelChange& c) noexcept {
    if (c.Through > 0) {
        // Example: ahead 10, Traded 3, Through 2 gives reach 0, yet the queue still empties.
        const std::int64_t reach = std::max<std::int64_t>(0, c.Traded + c.Through - ahead);
        ahead = 0;
        return static_cast<int>(reach);
    }
    const std::int64_t taken = std::min<std::int64_t>(ahead, c.Traded);
    ahead -= taken;
    const int reach = c.Traded - static_cast<int>(taken);
    if (!c.Seen) return reach;
    const std::int64_t rest = std::max(0, c.ShownBefore - c.Traded);
    const std::int64_t cut = rest - c.ShownNow;
    if (cut > 0 && (model.Queue == QueueModel::Power || model.Queue == QueueModel::Log)) {
        const std::int64_t behind = std::max<std::int64_t>(0, rest - ahead);
        const double share =
            AheadShare(model, static_cast<double>(ahead), static_cast<double>(behind));
        if (draw.Next() < share) {
            ahead -= std::min(cut, ahead);
        } else {
            ahead -= std::min(std::max<std::int64_t>(0, cut - behind), ahead);
        }
    }
    // Example: ahead 7 while 4 are now shown leaves ahead 4.
    ahead = std::min<std::int64_t>(ahead, c.ShownNow);
    return reach;
}

}  // namespace ctpsim::detail
