#pragma once

#include <vek/implements.h>
#include <vek/io.h>

namespace wirehub::revocation {

/// Stops a download from growing past a size: a server on a hostile network must fill neither the memory nor the disk.
class BoundedSink final : public vek::Implements<vek::IIO> {
public:
    BoundedSink(vek::objptr_t<vek::IIO> sink, std::uint64_t mostBytes) : m_sink(std::move(sink)), m_most(mostBytes) {}

    /// Refuses, and writes nothing, when the stream would end beyond the bound.
    vek::result_t Write(const void* data, std::uint32_t size, std::uint32_t& written) override {
        std::uint64_t position = 0;
        if (const vek::result_t result = m_sink->Tell(position); vek::Failed(result))
            return result;
        if (position > m_most || size > m_most - position)
            return vek::kInvalidSize;
        return m_sink->Write(data, size, written);
    }

    vek::result_t Read(void* buffer, std::uint32_t size, std::uint32_t& read) override {
        return m_sink->Read(buffer, size, read);
    }
    vek::result_t Seek(vek::SeekOrigin origin, std::int64_t offset, std::uint64_t& position) override {
        return m_sink->Seek(origin, offset, position);
    }
    vek::result_t Tell(std::uint64_t& position) override { return m_sink->Tell(position); }
    vek::result_t GetSize(std::uint64_t& size) override { return m_sink->GetSize(size); }
    vek::result_t SetSize(std::uint64_t size) override {
        return size > m_most ? vek::kInvalidSize : m_sink->SetSize(size);
    }
    vek::result_t Flush() override { return m_sink->Flush(); }

private:
    const vek::objptr_t<vek::IIO> m_sink;
    const std::uint64_t m_most;
};

}  // namespace wirehub::revocation
