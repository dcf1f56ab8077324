#pragma once

#include <vek/object.h>

namespace wirehub::proxy {

/// Holds one subscription to an event source, and ends it exactly once.
template <class Source, class Events>
class SubscriptionGuard {
public:
    SubscriptionGuard() = default;
    SubscriptionGuard(const SubscriptionGuard&) = delete;
    SubscriptionGuard& operator=(const SubscriptionGuard&) = delete;
    ~SubscriptionGuard() { Reset(); }

    vek::result_t Subscribe(Source* source, Events* subscriber) {
        if (m_source)
            return vek::kAlreadyDone;
        const vek::result_t result = source->Subscribe(subscriber);
        if (vek::Succeeded(result)) {
            m_source = source;
            m_subscriber = subscriber;
        }
        return result;
    }

    vek::result_t Reset() {
        const auto source = std::move(m_source);
        const auto subscriber = std::move(m_subscriber);
        return source ? source->Unsubscribe(subscriber.get()) : vek::kOk;
    }

private:
    vek::objptr_t<Source> m_source;
    vek::objptr_t<Events> m_subscriber;
};

}  // namespace wirehub::proxy
