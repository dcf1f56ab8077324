/*
 * Walks a run of elements, each an id, a length and a body, without reading past its end. Find
 * steps through the run with Rest, and both rely on First to measure the element in front. An
 * element that claims more than is left is given as cut off, with the bytes there are, and the
 * walk ends behind it.
 */
#include "netinfo/wlan/information_elements.h"

#include <algorithm>

namespace wirehub::netinfo {
namespace {

using State = InformationElement::State;

// The id and the length of the body.
constexpr std::size_t kHeaderSize = 2;

}  // namespace

InformationElement InformationElements::Find(ElementId id, vek::bytes_view_t prefix) const noexcept {
    for (InformationElements elements = *this; !elements.m_bytes.empty(); elements = elements.Rest()) {
        const InformationElement element = elements.First();
        // A body shorter than the prefix yields no bytes and so does not match.
        if (ElementId{elements.m_bytes[0]} == id && std::ranges::equal(element.Bytes(0, prefix.size()), prefix))
            return element;
    }
    return {};
}

InformationElements InformationElements::Rest() const noexcept {
    // The minimum matters for a single left-over byte, which is shorter than a header.
    return InformationElements(m_bytes.subspan(std::min(m_bytes.size(), kHeaderSize + First().body.size())));
}

std::vector<std::uint8_t> InformationElements::LegacyRates() const {
    std::vector<std::uint8_t> rates;
    for (const ElementId id : {ElementId::kSupportedRates, ElementId::kExtendedSupportedRates}) {
        if (const InformationElement element = Find(id); element.state == State::kWhole)
            std::ranges::copy(element.body, std::back_inserter(rates));
    }
    return rates;
}

InformationElement InformationElements::First() const noexcept {
    if (m_bytes.size() < kHeaderSize)
        return {State::kCutOff};
    const std::size_t length = m_bytes[1];
    const vek::bytes_view_t rest = m_bytes.subspan(kHeaderSize);
    return length <= rest.size() ? InformationElement{State::kWhole, rest.first(length)}
                                 : InformationElement{State::kCutOff, rest};
}

}  // namespace wirehub::netinfo
