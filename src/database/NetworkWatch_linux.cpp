#include "database/NetworkWatch.h"

#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>

namespace {

// Calls visit(descriptor, inode) for every socket the process has open. A
// descriptor closed (and perhaps reused) meanwhile by another thread only
// makes one reading of another socket.
void forEachSocket(const std::function<void(int, unsigned long)>& visit) {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        struct stat info {};
        if (::fstat(int(fd), &info) == 0 && S_ISSOCK(info.st_mode))
            visit(int(fd), static_cast<unsigned long>(info.st_ino));
    }
    ::closedir(folder);
}

} // namespace

NetworkWatch::NetworkWatch() {
    forEachSocket([this](int, unsigned long inode) { m_before.push_back(inode); });
    std::sort(m_before.begin(), m_before.end());
}

std::optional<std::chrono::steady_clock::time_point> NetworkWatch::lastReceived() const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> latest;
    forEachSocket([&](int fd, unsigned long inode) {
        if (std::binary_search(m_before.begin(), m_before.end(), inode))
            return;
        tcp_info info{};
        socklen_t length = sizeof info;
        // Not a TCP connection (a local socket, a name lookup's): no answer.
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
            length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received ||
            info.tcpi_bytes_received == 0)
            return;
        const Clock::time_point received = now - std::chrono::milliseconds(info.tcpi_last_data_recv);
        if (!latest || received > *latest)
            latest = received;
    });
    return latest;
}
