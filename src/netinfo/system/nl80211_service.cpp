/*
 * Implements the Wi-Fi service on Linux over nl80211. Open has to succeed first, for it learns the
 * family id that goes into every later command and the event groups that RegisterNotification
 * joins. A query finds its interface by GUID through Ask, sends the request on a socket of its own
 * and passes the replies to the decoders. Events take another path: a thread waits on a long-lived
 * socket, turns messages into notifications with an EventDecoder and hands them to the listener.
 */
#include <linux/genetlink.h>
#include <linux/nl80211.h>

#include "netinfo/system/nl80211_messages.h"
#include "netlink/socket.h"
#include "vek/sync/thread.h"

namespace wirehub::netinfo {
namespace {

using netlink::Message;
using netlink::Request;
using platform::OsError;

// As an array made from a literal it includes the closing zero, which the kernel expects in this
// attribute.
constexpr std::uint8_t kFamilyName[] = NL80211_GENL_NAME;

/// A socket for each request keeps the callers' threads apart.
OsError Exchange(const Request& request, const netlink::Socket::Handler& handler = {}) {
    netlink::Socket socket;
    OsError error = socket.Open(NETLINK_GENERIC);
    if (error == OsError::kSuccess)
        error = socket.Exchange(request, handler);
    // Scan results change with every beacon; what was read meanwhile is as good as any scan.
    return error == OsError::kMoreData ? OsError::kSuccess : error;
}

class Nl80211Service final : public WlanService {
public:
    OsError Open() override {
        const OsError error =
            Exchange(Request(GENL_ID_CTRL, 0, genlmsghdr{CTRL_CMD_GETFAMILY}).Put(CTRL_ATTR_FAMILY_NAME, kFamilyName),
                     [this](const Message& message) { m_family = nl80211::DecodeFamily(message); });
        // The kernel answers that nothing was found when it has no nl80211 family, which here
        // means that there is no wireless support.
        return error == OsError::kFileNotFound ? OsError::kNotSupported : error;
    }

    OsError RegisterNotification(Listener listener) override {
        auto socket = std::make_shared<netlink::Socket>();
        OsError error = socket->Open(NETLINK_GENERIC);
        for (const char* name :
             {NL80211_MULTICAST_GROUP_MLME, NL80211_MULTICAST_GROUP_SCAN, NL80211_MULTICAST_GROUP_CONFIG}) {
            // A group that the family does not list is passed over without an error, and after a
            // failed step no more groups are joined.
            if (const auto group = m_family.groups.find(name);
                error == OsError::kSuccess && group != m_family.groups.end())
                error = socket->Join(group->second);
        }
        // The interfaces are listed after the groups are joined, so a change in between waits in
        // the socket as an event. The other way round it would go unnoticed, and the decoder would
        // start from a stale picture.
        std::vector<nl80211::Interface> interfaces;
        if (error == OsError::kSuccess)
            error = ListInterfaces(interfaces);
        if (error == OsError::kSuccess) {
            // The decoder calls back into this object from the listening thread, so the service
            // must outlive that thread's work.
            nl80211::EventDecoder decoder(interfaces, std::bind_front(&Nl80211Service::FindByIndex, this));
            m_thread = vek::thread(std::bind_front(Listen, std::move(socket), std::move(decoder), std::move(listener)));
        }
        return error;
    }

    OsError EnumInterfaces(std::vector<WlanInterface>& interfaces) override {
        std::vector<nl80211::Interface> found;
        const OsError error = ListInterfaces(found);
        // Appends to the caller's list, and does so even after an error, with whatever was read by
        // then. GetBssList does the same, while GetAvailableNetworks replaces the list.
        std::ranges::transform(found, std::back_inserter(interfaces), &nl80211::Interface::info);
        return error;
    }

    OsError GetPhyTypes(const vek::Guid& interfaceId, std::vector<WlanPhyType>& types) override {
        // Only a split description includes the newer abilities.
        return Ask(interfaceId, Command(NL80211_CMD_GET_WIPHY, NLM_F_DUMP).Put(NL80211_ATTR_SPLIT_WIPHY_DUMP),
                   [&](const Message& message) { nl80211::DecodePhyTypes(message, types); });
    }

    OsError GetAvailableNetworks(const vek::Guid& interfaceId, std::vector<AvailableNetwork>& networks) override {
        std::vector<nl80211::ScanResult> results;
        const OsError error = ReadScan(interfaceId, results);
        networks = nl80211::GroupIntoNetworks(results);
        return error;
    }

    OsError GetBssList(const vek::Guid& interfaceId, std::vector<BssEntry>& entries) override {
        std::vector<nl80211::ScanResult> results;
        const OsError error = ReadScan(interfaceId, results);
        std::ranges::transform(results, std::back_inserter(entries), &nl80211::ScanResult::entry);
        return error;
    }

    OsError GetCurrentConnection(const vek::Guid& interfaceId, WlanConnection& connection) override {
        std::vector<nl80211::ScanResult> results;
        const OsError error = ReadScan(interfaceId, results);
        const auto joined = std::ranges::find_if(results, [](const auto& result) { return result.network.connected; });
        // An error matters only if no joined access point was read before it. A complete scan list
        // without one means that the interface is not connected, reported as kNotFound.
        if (joined == results.end())
            return error == OsError::kSuccess ? OsError::kNotFound : error;

        connection = {joined->network, joined->entry.bssid};
        // A connection stands without its rates, which not every driver reports.
        Ask(interfaceId, Command(NL80211_CMD_GET_STATION).Put(NL80211_ATTR_MAC, connection.bssid),
            [&](const Message& message) { nl80211::DecodeStationRates(message, connection); });
        return OsError::kSuccess;
    }

    OsError Scan(const vek::Guid& interfaceId) override { return Ask(interfaceId, Command(NL80211_CMD_TRIGGER_SCAN)); }

private:
    // Runs on the listening thread until Receive gives an outcome other than success or overflow.
    // The decoder is taken by value and used by this thread alone, so it needs no lock. Being
    // noexcept, the function lets no exception out: if the listener throws anything but
    // std::bad_alloc, the process is terminated.
    static void Listen(const std::shared_ptr<netlink::Socket>& socket, nl80211::EventDecoder decoder,
                       const Listener& listener, const vek::CancellationToken& quit) noexcept {
        for (OsError outcome{}; outcome == OsError::kSuccess || outcome == OsError::kBufferOverflow;) {
            try {
                outcome = socket->Receive(quit, netlink::Socket::kForever, [&](const Message& message) {
                    if (const auto notification = decoder.Decode(message))
                        listener(*notification);
                });
            } catch (const std::bad_alloc&) {
                // Running out of memory costs the events at hand but not the subscription, so it
                // is treated as an overflow and the loop goes on.
                outcome = OsError::kBufferOverflow;
            }
        }
    }

    Request Command(std::uint8_t command, std::uint16_t flags = 0) const {
        return {m_family.id, flags, genlmsghdr{command}};
    }

    OsError ListInterfaces(std::vector<nl80211::Interface>& interfaces) const {
        return Exchange(Command(NL80211_CMD_GET_INTERFACE, NLM_F_DUMP), [&](const Message& message) {
            if (auto interface = nl80211::DecodeInterface(message))
                interfaces.push_back(std::move(*interface));
        });
    }

    // Called by the decoder on the listening thread. Exchange opens a separate socket, so the
    // reply does not mix with the events. A failed request gives nothing, just like an interface
    // that is gone.
    std::optional<nl80211::Interface> FindByIndex(std::uint32_t index) const {
        std::optional<nl80211::Interface> found;
        Exchange(Command(NL80211_CMD_GET_INTERFACE).Put(NL80211_ATTR_IFINDEX, index),
                 [&](const Message& message) { found = nl80211::DecodeInterface(message); });
        return found;
    }

    /// Sends a request about one interface.
    OsError Ask(const vek::Guid& interfaceId, Request request, const netlink::Socket::Handler& handler = {}) const {
        // The interfaces are listed afresh for each request, because the kernel knows them by
        // index and not by GUID. A call therefore costs two exchanges, and an id that matches none
        // gives kNotFound.
        std::vector<nl80211::Interface> interfaces;
        const OsError error = ListInterfaces(interfaces);
        for (const nl80211::Interface& interface : interfaces) {
            if (interface.info.id == interfaceId)
                return Exchange(request.Put(NL80211_ATTR_IFINDEX, interface.index), handler);
        }
        return error == OsError::kSuccess ? OsError::kNotFound : error;
    }

    OsError ReadScan(const vek::Guid& interfaceId, std::vector<nl80211::ScanResult>& results) const {
        return Ask(interfaceId, Command(NL80211_CMD_GET_SCAN, NLM_F_DUMP), [&](const Message& message) {
            if (auto result = nl80211::DecodeScanResult(message))
                results.push_back(std::move(*result));
        });
    }

    nl80211::Family m_family;
    // Declared after m_family and so destroyed before it, as the thread's lookups read the family
    // id.
    vek::thread m_thread;
};

}  // namespace

std::unique_ptr<WlanService> MakeSystemWlanService() {
    return std::make_unique<Nl80211Service>();
}

}  // namespace wirehub::netinfo
