#pragma once

#include <vek/cancellation.h>

#include <chrono>
#include <functional>

#include "netlink/message.h"
#include "platform/descriptor.h"

struct mnl_socket;

namespace wirehub::netlink {

/// A line to the kernel, in the network namespace of the thread that opened it. One thread uses it at a time, either
/// for requests or for the events of the groups it has joined.
class Socket {
public:
    using Handler = std::function<void(const Message&)>;

    static constexpr std::chrono::milliseconds kForever{-1};

    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    platform::OsError Open(int bus);
    platform::OsError Join(std::uint32_t group);

    /// Sends the request and hands over each message of the answer. Gives kMoreData when the kernel's tables changed
    /// under a dump, which may then have left something out.
    platform::OsError Exchange(const Request& request, const Handler& handler = {});

    /// Waits for events and hands over those that came in one packet. Gives kTimeout, kOperationAborted once a stop is
    /// requested, and kBufferOverflow when events were lost; the socket stays usable after each.
    platform::OsError Receive(const vek::CancellationToken& stop, std::chrono::milliseconds timeout,
                              const Handler& handler = {});

private:
    struct Progress {
        bool finished = false;
        bool inconsistent = false;
    };

    platform::OsError ReadPacket(const Handler& handler, Progress& progress);

    mnl_socket* m_socket = nullptr;
    platform::Descriptor m_wakeUp;
    std::vector<std::uint8_t> m_packet;
};

}  // namespace wirehub::netlink
