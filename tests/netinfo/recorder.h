#pragma once

#include <vek/implements.h>

#include <mutex>

#include "support/expect.h"

namespace wirehub::test {

/// The base of a subscriber that keeps the events it is given.
template <class Events, class Event>
class Recorder : public vek::Implements<Events> {
public:
    /// The events so far, once there are `count` of them or patience has run out.
    std::vector<Event> Await(std::size_t count) {
        EXPECT_TRUE(Eventually([&] { return Recorded().size() >= count; })) << "waiting for event " << count;
        return Recorded();
    }

    std::vector<Event> Recorded() {
        const std::scoped_lock lock(m_mutex);
        return m_events;
    }

protected:
    vek::result_t Record(const Event& event) {
        const std::scoped_lock lock(m_mutex);
        m_events.push_back(event);
        return vek::kOk;
    }

private:
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

}  // namespace wirehub::test
