#include <vek/implements.h>
#include <vek/module.h>

#include <algorithm>

#include "module/class_tables.h"
#include "vek/error/guard.h"

[[gnu::visibility("default")]] vek::result_t vekGetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId,
                                                                 vek::IObjectFactory** out) {
    if (!out)
        return vek::kInvalidArgument;
    for (const wirehub::FactoryDispatcher dispatch : wirehub::FactoryDispatchers()) {
        if (const vek::result_t result = dispatch(locator, classId, out); result != vek::kNotImplemented)
            return result;
    }
    *out = nullptr;
    return vek::kNotImplemented;
}

[[gnu::visibility("default")]] vek::result_t vekCreateObject(vek::clsid_t classId, const vek::CreationRecord* record,
                                                             vek::IObject** out) {
    const auto classes = wirehub::CreatableClasses();
    const auto found = std::ranges::find(classes, classId, &wirehub::CreatableClass::classId);
    if (found == classes.end())
        return vek::kClassNotFound;
    if (!record || !out)
        return vek::kInvalidArgument;
    return vek::Guard(record->locator, [&] { *out = found->create(*record).detach(); });
}

[[gnu::visibility("default")]] vek::result_t vekCanUnloadModule() {
    return vek::LiveObjectCounter::Value() == 0 ? vek::kOk : vek::kFalse;
}
