#include "module/class_tables.h"

#include <initializer_list>

#include "tls/ssl_session_cache.h"

namespace wirehub {
namespace {

constexpr std::initializer_list<FactoryDispatcher> kFactoryDispatchers = {
    tls::GetObjectFactory,
};

constexpr std::initializer_list<CreatableClass> kCreatableClasses = {};

}  // namespace

std::span<const FactoryDispatcher> FactoryDispatchers() noexcept {
    return kFactoryDispatchers;
}

std::span<const CreatableClass> CreatableClasses() noexcept {
    return kCreatableClasses;
}

}  // namespace wirehub
