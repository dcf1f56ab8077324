/*
 * Talks to the kernel over a netlink socket, in two ways that share the reading of packets. A
 * request is sent and packets are read until the kernel marks the end of its answer; for events,
 * one packet is read after a wait that a cancellation can cut short. Open comes before all else,
 * and Join before waiting, as it creates the eventfd that ends the wait.
 */
#include "netlink/socket.h"

#include <libmnl/libmnl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace wirehub::netlink {
namespace {

using platform::OsError;

// The kernel fills at most 32 KiB of a dump at a time, unless a single message is larger.
constexpr std::size_t kPacketSize = 64 * 1024;

}  // namespace

Socket::~Socket() {
    if (m_socket)
        mnl_socket_close(m_socket);
}

OsError Socket::Open(int bus) {
    m_packet.resize(kPacketSize);
    m_socket = mnl_socket_open2(bus, SOCK_CLOEXEC);
    // If bind fails, m_socket stays set and the destructor closes it.
    return m_socket && mnl_socket_bind(m_socket, 0, MNL_SOCKET_AUTOPID) == 0 ? OsError::kSuccess
                                                                             : platform::LastError();
}

OsError Socket::Join(std::uint32_t group) {
    if (!m_wakeUp) {
        m_wakeUp = platform::Descriptor(::eventfd(0, EFD_CLOEXEC));
        if (!m_wakeUp)
            return platform::LastError();
    }
    return mnl_socket_setsockopt(m_socket, NETLINK_ADD_MEMBERSHIP, &group, sizeof(group)) == 0 ? OsError::kSuccess
                                                                                               : platform::LastError();
}

OsError Socket::Exchange(const Request& request, const Handler& handler) {
    if (mnl_socket_sendto(m_socket, &request.Get(), request.Get().nlmsg_len) == -1)
        return platform::LastError();
    Progress progress;
    while (!progress.finished) {
        if (const OsError error = ReadPacket(handler, progress); error != OsError::kSuccess)
            return error;
    }
    // By then the handler has been given the whole dump, so kMoreData tells the caller not to rely
    // on what it collected.
    return progress.inconsistent ? OsError::kMoreData : OsError::kSuccess;
}

OsError Socket::Receive(const vek::CancellationToken& stop, std::chrono::milliseconds timeout, const Handler& handler) {
    // Registered before poll, so a stop that comes in between still leaves poll a count to wake
    // on.
    const vek::CancellationCallback wake(stop, [this] { ::eventfd_write(m_wakeUp.Get(), 1); });
    pollfd sources[] = {{mnl_socket_get_fd(m_socket), POLLIN}, {m_wakeUp.Get(), POLLIN}};
    const int ready = TEMP_FAILURE_RETRY(::poll(sources, std::size(sources), static_cast<int>(timeout.count())));
    // Asked first, so a stop wins over events that are waiting too.
    if (stop.IsCancellationRequested())
        return OsError::kOperationAborted;
    if (ready <= 0)
        return ready == 0 ? OsError::kTimeout : platform::LastError();
    Progress progress;
    return ReadPacket(handler, progress);
}

OsError Socket::ReadPacket(const Handler& handler, Progress& progress) {
    int size = TEMP_FAILURE_RETRY(mnl_socket_recvfrom(m_socket, m_packet.data(), m_packet.size()));
    if (size == -1)
        return errno == ENOBUFS ? OsError::kBufferOverflow : platform::LastError();

    for (auto* header = reinterpret_cast<const nlmsghdr*>(m_packet.data()); mnl_nlmsg_ok(header, size);
         header = mnl_nlmsg_next(header, &size)) {
        const Message message{
            {static_cast<const std::uint8_t*>(mnl_nlmsg_get_payload(header)), mnl_nlmsg_get_payload_len(header)}};
        // Read before the end is handled, since the closing message can carry the flag too.
        progress.inconsistent |= (header->nlmsg_flags & NLM_F_DUMP_INTR) != 0;
        if (header->nlmsg_type == NLMSG_ERROR || header->nlmsg_type == NLMSG_DONE) {
            progress.finished = true;
            // Both kinds begin with an int, 0 or a negated errno: -19 is passed on as 19.
            const int status = message.Header<int>();
            return status < 0 ? platform::ErrorFromErrno(-status) : OsError::kSuccess;
        }
        // Lower types are netlink's own control messages, not data.
        if (handler && header->nlmsg_type >= NLMSG_MIN_TYPE)
            handler(message);
    }
    return OsError::kSuccess;
}

}  // namespace wirehub::netlink
