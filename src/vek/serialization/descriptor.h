#pragma once

#include <vek/date_time.h>
#include <vek/ip_address.h>
#include <vek/serialization.h>

#include <array>
#include <cstddef>
#include <optional>

/// A row of a field table, named as the member is or as the third argument says.
#define VEK_SER_FIELD(Record, member) VEK_SER_FIELD_AS(Record, member, #member)
#define VEK_SER_FIELD_AS(Record, member, name) \
    ::vek::detail::Field<decltype(Record::member)>(name, offsetof(Record, member))

namespace vek {

/// Specialised for each described record, after those nested in it. The descriptors are constants, so they are
/// complete before any code of the module runs:
///
///     template <>
///     struct vek::Description<Item> {
///         static constexpr serid_t kId = 0x12345678;
///         static constexpr const char* kName = "Item";
///         static constexpr auto kFields = Fields(VEK_SER_FIELD(Item, id), VEK_SER_FIELD(Item, etag));
///     };
template <class Record>
struct Description;

template <class T>
concept Described = requires {
    Description<T>::kId;
};

/// A field table: the rows and the entry that ends them.
template <std::same_as<SerFieldDescriptor>... Rows>
constexpr auto Fields(Rows... rows) noexcept {
    return std::array<SerFieldDescriptor, sizeof...(Rows) + 1>{rows..., SerFieldDescriptor{}};
}

namespace detail {

template <class T>
struct TypeOps final : SerObjOps {
    void Construct(void* place, const void* source) const override {
        source ? new (place) T(*static_cast<const T*>(source)) : new (place) T();
    }

    void* Create(IAllocator* allocator, const void* source) const override {
        void* place = AllocatorRef(allocator).Allocate(sizeof(T));
        try {
            if (place)
                Construct(place, source);
            return place;
        } catch (...) {
            AllocatorRef(allocator).Deallocate(place);
            throw;
        }
    }

    void Destroy(void* object) const noexcept override { std::destroy_at(static_cast<T*>(object)); }

    void* CopyAssign(const void* source, void* target) const override {
        return &(*static_cast<T*>(target) = *static_cast<const T*>(source));
    }

    bool MoveAssign(void* source, void* target) const override {
        *static_cast<T*>(target) = std::move(*static_cast<T*>(source));
        return true;
    }
};

template <class T>
inline constexpr TypeOps<T> kTypeOps;

}  // namespace detail

template <Described T>
inline constexpr SerObjDescriptor kDescriptorOf{Description<T>::kId, Description<T>::kName, sizeof(T),
                                                Description<T>::kFields.data(), &detail::kTypeOps<T>};

namespace detail {

template <class T>
struct ArrayOps final : SerArrayOps {
    result_t Resize(void* array, std::uint32_t count) const noexcept override {
        if (!array)
            return kInvalidArgument;
        try {
            static_cast<vector_t<T>*>(array)->resize(count);
            return kOk;
        } catch (...) {
            return kOutOfMemory;
        }
    }

    result_t GetCount(const void* array, std::uint32_t& count) const noexcept override {
        if (!array)
            return kInvalidArgument;
        count = static_cast<std::uint32_t>(static_cast<const vector_t<T>*>(array)->size());
        return kOk;
    }

    result_t GetElement(void* array, std::uint32_t index, void*& element) const noexcept override {
        auto* elements = static_cast<vector_t<T>*>(array);
        if (!elements || index >= elements->size())
            return kInvalidArgument;
        element = &(*elements)[index];
        return kOk;
    }

    result_t GetElementDescriptor(const SerObjDescriptor*& descriptor) const noexcept override {
        descriptor = nullptr;
        if constexpr (Described<T>)
            descriptor = &kDescriptorOf<T>;
        return descriptor ? kOk : kNotFound;
    }

    result_t GetElementSize(std::uint32_t& size) const noexcept override {
        size = sizeof(T);
        return kOk;
    }
};

template <class T>
inline constexpr ArrayOps<T> kArrayOps;

template <class T>
inline constexpr const SerObjDescriptor* kDescriptorCell = &kDescriptorOf<T>;

template <class T>
inline constexpr SerTypeInfo kRecordInfo{
    .flags = ser_flags::kRecord, .size = sizeof(T), .descriptor = &kDescriptorCell<T>, .ops = &kTypeOps<T>};

// What an optional number holds is described as a record of that one number.
inline constexpr auto kUInt32Fields = Fields(SerFieldDescriptor{ser_type::kUInt32, "value", ser_flags::kPlain, 0, 4});
inline constexpr SerObjDescriptor kUInt32Descriptor{ser_type::kUInt32, "uint32", 4, kUInt32Fields.data(),
                                                    &kTypeOps<std::uint32_t>};
inline constexpr const SerObjDescriptor* kUInt32Cell = &kUInt32Descriptor;
inline constexpr SerTypeInfo kUInt32Info{.flags = ser_flags::kScalar, .size = 4, .descriptor = &kUInt32Cell};
inline constexpr SerTypeInfo kOptionalUInt32Info{.flags = ser_flags::kOptionalScalar,
                                                 .size = 4,
                                                 .inner = &kUInt32Info,
                                                 .descriptor = &kUInt32Cell,
                                                 .ops = &kTypeOps<std::uint32_t>};

template <class T>
constexpr SerFieldDescriptor Field(const char* name, std::uint32_t offset) noexcept {
    const auto row = [&](std::uint32_t typeCode, std::uint32_t flags = ser_flags::kPlain,
                         const void* nested = nullptr) {
        return SerFieldDescriptor{typeCode, name, flags, offset, Described<T> ? 0u : std::uint32_t{sizeof(T)},
                                  0,        0,    nested};
    };
    using namespace ser_type;
    if constexpr (Described<T>)
        return row(Description<T>::kId, ser_flags::kRecord, &kRecordInfo<T>);
    else if constexpr (std::is_same_v<T, std::array<std::uint8_t, 16>> || std::is_same_v<T, network::uint128_t>)
        return row(kUInt8, ser_flags::kFixedArray);
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return row(sizeof(T) == 1 ? kUInt8 : sizeof(T) == 2 ? kUInt16 : sizeof(T) == 4 ? kUInt32 : kUInt64);
    else if constexpr (std::is_same_v<T, datetime::DateTime>)
        return row(kDateTime);
    else if constexpr (std::is_same_v<T, string_t>)
        return row(kString);
    else if constexpr (std::is_same_v<T, wstring_t>)
        return row(kWideString);
    else if constexpr (std::is_same_v<T, std::optional<std::uint32_t>>)
        return row(kUInt32, ser_flags::kOptional, &kOptionalUInt32Info);
    else if constexpr (std::is_same_v<T, bytes_t>)
        return row(kUInt8, ser_flags::kVector, static_cast<const SerArrayOps*>(&kArrayOps<std::uint8_t>));
    else
        return row(Description<typename T::value_type>::kId, ser_flags::kRecordVector,
                   static_cast<const SerArrayOps*>(&kArrayOps<typename T::value_type>));
}

}  // namespace detail

template <>
struct Description<network::IpEndpoint> {
    static constexpr serid_t kId = 0x6b1e0d44;
    static constexpr const char* kName = "IpEndpoint";
    static constexpr auto kFields =
        Fields(VEK_SER_FIELD_AS(network::IpEndpoint, address.value, "address"),
               VEK_SER_FIELD_AS(network::IpEndpoint, address.family, "family"),
               VEK_SER_FIELD(network::IpEndpoint, scopeId), VEK_SER_FIELD(network::IpEndpoint, port));
};

}  // namespace vek
