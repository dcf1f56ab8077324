#pragma once

#include <vek/serialization.h>

namespace vek {

/// A record with its description. Without an owner it is valid only during the call.
struct DescribedRecord {
    const void* record = nullptr;
    const SerObjDescriptor* descriptor = nullptr;
    objptr_t<IObject> owner;
};

/// Takes statistics on the reporting thread, so it must not block. Optional.
struct ITelemetryClient : Interface<0xd7216191> {
    virtual result_t Reserved3() { return kNotImplemented; }
    virtual result_t Reserved4() { return kNotImplemented; }
    virtual result_t Reserved5() { return kNotImplemented; }
    virtual result_t Reserved6() { return kNotImplemented; }
    virtual result_t Reserved7() { return kNotImplemented; }
    virtual result_t Reserved8() { return kNotImplemented; }
    virtual result_t Reserved9() { return kNotImplemented; }
    virtual result_t Reserved10() { return kNotImplemented; }
    virtual result_t Send(DescribedRecord record) = 0;
};

struct IStatisticsSink : IObject {
    using Extends = IObject;

    virtual result_t Reserved3() { return kNotImplemented; }
    virtual result_t Send(const DescribedRecord& record) = 0;
};

/// Takes statistics, on a pool thread, in a host without an ITelemetryClient.
struct IStatisticsService : Interface<0xf0605c1a> {
    /// kOk and a sink when the statistic is wanted. Its name is the record's type id, as in "0xa38e5722".
    virtual result_t NeedToSend(wstring_view_t name, IStatisticsSink** sink) = 0;
};

}  // namespace vek
