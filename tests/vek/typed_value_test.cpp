#include "vek/serialization/typed_value.h"

#include "support/test_host.h"

namespace wirehub::test {
namespace {

using Encoded = std::vector<std::uint8_t>;
using enum vek::detail::TypeKind;

Encoded operator+(Encoded left, const Encoded& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Encoded Varint(std::size_t value) {
    return value < 0x80 ? Encoded{std::uint8_t(value)} : Encoded{std::uint8_t(value | 0x80)} + Varint(value >> 7);
}

Encoded Block(const Encoded& content) {
    return Varint(content.size()) + content;
}

template <class T>
Encoded Type(vek::detail::TypeKind kind, const Encoded& operands = {}) {
    return Block(Encoded{0} + Varint(sizeof(T)) + Encoded{std::uint8_t(kind)} + operands);
}

Encoded Field(std::size_t offset, const Encoded& type) {
    return Block({'f'}) + Varint(offset) + type;
}

struct Sample {
    vek::objptr_t<vek::IObject> object;
    vek::string_t pair[2];
    vek::vector_t<vek::string_t> list;
    std::optional<vek::string_t> maybe;
};

TEST(TypedValue, CopiesARecordByItsDescriptionOrLeavesNothing) {
    const Encoded text = Type<vek::string_t>(kPrimitive, {7});
    const vek::detail::TypeTableEntry entry{text.data(), nullptr};
    const void* const table[] = {&entry};
    const Encoded description =
        Encoded{std::uint8_t(kRecord), 0} +
        Block(Field(offsetof(Sample, object), Type<void*>(kInterface)) +
              Field(offsetof(Sample, pair), Type<vek::string_t[2]>(kFixedArray, text)) +
              Field(offsetof(Sample, list), Type<vek::bytes_t>(kVector, Type<vek::string_t>(kReference, {0}))) +
              Field(offsetof(Sample, maybe), Type<std::optional<vek::string_t>>(kOptional, text)));
    const vek::detail::TypeRecord type{table, sizeof(Sample), 0, description};

    const TestHost host;
    const vek::AllocatorRef allocator(&host.Allocator());
    const vek::string_t word("a text too long to be inline", allocator);
    const Sample sample{host.Tracer(), {word, word}, {{word, word}, allocator}, word};
    const std::size_t blocks = host.Allocator().LiveBlocks();

    for (std::size_t successes = 0; successes < 6; ++successes) {
        host.Allocator().FailAfter(successes);
        EXPECT_THROW(vek::detail::TypedValue(type, 99, &sample), std::bad_alloc);
        EXPECT_EQ(host.Allocator().LiveBlocks(), blocks);
    }
    const vek::detail::TypedValue value(type, 99, &sample);
    const auto& copy = *static_cast<const Sample*>(value.Value());
    EXPECT_EQ(std::tie(copy.object, copy.pair[1], copy.list, copy.maybe),
              std::tie(sample.object, word, sample.list, sample.maybe));
    EXPECT_EQ(vek::trace::ToText(value), "<typeid=99>");
}

}  // namespace
}  // namespace wirehub::test
