#include "module/class_tables.h"

#include <initializer_list>

namespace wirehub {
namespace {

constexpr std::initializer_list<FactoryDispatcher> kFactoryDispatchers = {};

constexpr std::initializer_list<CreatableClass> kCreatableClasses = {};

}  // namespace

std::span<const FactoryDispatcher> FactoryDispatchers() noexcept {
    return kFactoryDispatchers;
}

std::span<const CreatableClass> CreatableClasses() noexcept {
    return kCreatableClasses;
}

}  // namespace wirehub
