#include "database/NetworkWatch.h"

// Windows tells no process which of its connections received what: the
// opening keeps its whole bound there.
NetworkWatch::NetworkWatch() = default;

std::optional<std::chrono::steady_clock::time_point> NetworkWatch::lastReceived() const {
    return std::nullopt;
}
