#pragma once

// What the network tells of a client call that reports no progress of its
// own: an attachment is one call into the library, however many answers of
// the server it waits for. A watch notes the process's connections when the
// call starts; afterwards it tells when the newest of the connections opened
// since last received bytes from its server.

#include <chrono>
#include <optional>
#include <vector>

class NetworkWatch {
public:
    NetworkWatch();
    // When a connection opened since the watch began last received bytes
    // (the latest over all of them), or none when none has received any, or
    // where the system does not tell.
    std::optional<std::chrono::steady_clock::time_point> lastReceived() const;

private:
    std::vector<unsigned long> m_before; // the sockets open at the start, by identity
};
