#pragma once

#include <vek/object.h>

namespace wirehub {

/// The subscription side of an event source. Called from any thread, also from inside an event.
template <vek::iid_t Id, class Events>
struct IEventSubscription : vek::Interface<Id> {
    /// Holds `subscriber` until it is unsubscribed. One that is subscribed twice is called twice.
    virtual vek::result_t Subscribe(Events* subscriber) = 0;

    /// Ends one subscription, or gives kNotFound. An event that is already under way may still arrive.
    virtual vek::result_t Unsubscribe(Events* subscriber) = 0;
};

}  // namespace wirehub
