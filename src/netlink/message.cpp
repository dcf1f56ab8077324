/*
 * Reads and builds netlink messages with libmnl. Attributes splits a run of bytes into typed views
 * without copying the payloads, so the bytes must outlive it. Request writes a header and then
 * attributes into its own fixed buffer.
 */
#include "netlink/message.h"

#include <libmnl/libmnl.h>

#include <algorithm>

#include "vek/error/check.h"

namespace wirehub::netlink {

Attributes::Attributes(vek::bytes_view_t bytes) {
    for (const nlattr* attribute;
         mnl_attr_ok(attribute = reinterpret_cast<const nlattr*>(bytes.data()), static_cast<int>(bytes.size()));) {
        // The type is stored without the flag bits for nesting and byte order, so lookups use the
        // bare number.
        m_attributes.push_back(
            {mnl_attr_get_type(attribute), bytes.subspan(MNL_ATTR_HDRLEN, mnl_attr_get_payload_len(attribute))});
        // Attributes start at multiples of 4. A length of 5 means 1 byte of payload and a step of
        // 8; if only those 5 bytes remain, the minimum keeps the step within the view.
        bytes = bytes.subspan(std::min<std::size_t>(bytes.size(), MNL_ALIGN(attribute->nla_len)));
    }
}

bool Attributes::Has(std::uint16_t type) const noexcept {
    return std::ranges::find(m_attributes, type, &Attribute::type) != end();
}

vek::bytes_view_t Attributes::Bytes(std::uint16_t type) const noexcept {
    // The first match wins when a type occurs twice.
    const auto found = std::ranges::find(m_attributes, type, &Attribute::type);
    return found == end() ? vek::bytes_view_t() : found->payload;
}

vek::string_view_t Attributes::Text(std::uint16_t type) const noexcept {
    const vek::string_view_t text = vek::AsText(Bytes(type));
    // Without a terminator, find gives npos and the whole text is kept.
    return text.substr(0, text.find('\0'));
}

Request::Request(std::uint16_t type, std::uint16_t flags, const void* header, std::size_t size) {
    nlmsghdr* message = mnl_nlmsg_put_header(m_buffer);
    message->nlmsg_type = type;
    // Every answer then ends in a message of its own: a dump in its end mark, anything else in the acknowledgement.
    message->nlmsg_flags = NLM_F_REQUEST | (flags & NLM_F_DUMP ? flags : flags | NLM_F_ACK);
    std::memcpy(mnl_nlmsg_put_extra_header(message, size), header, size);
}

Request& Request::Put(std::uint16_t type, vek::bytes_view_t payload) {
    // The check fails when the attribute would take the message beyond kCapacity.
    VEK_CHECK(
        mnl_attr_put_check(reinterpret_cast<nlmsghdr*>(m_buffer), kCapacity, type, payload.size(), payload.data()));
    return *this;
}

Request& Request::Put(std::uint16_t type, std::uint32_t value) {
    return Put(type, {reinterpret_cast<const std::uint8_t*>(&value), sizeof(value)});
}

}  // namespace wirehub::netlink
