#pragma once

#include <vek/service_locator.h>
#include <vek/tracer.h>
#include <wirehub/revocation_cache.h>

#include "vek/io/file_io.h"

namespace wirehub::revocation {

/// A new file in the cache's temporary folder, as the sink of one download. The file belongs to the process, whomever
/// the thread impersonates.
class CachedCrlIo final : public vek::Implements<ICachedCrlIo, vek::IIO> {
public:
    CachedCrlIo(vek::IServiceLocator* locator, vek::wstring_view_t temporaryFolder);
    ~CachedCrlIo() override;

    vek::result_t Commit(vek::wstring_view_t path) override;

    vek::result_t Read(void* buffer, std::uint32_t size, std::uint32_t& read) override {
        return m_file->Read(buffer, size, read);
    }
    vek::result_t Write(const void* data, std::uint32_t size, std::uint32_t& written) override {
        return m_file->Write(data, size, written);
    }
    vek::result_t Seek(vek::SeekOrigin origin, std::int64_t offset, std::uint64_t& position) override {
        return m_file->Seek(origin, offset, position);
    }
    vek::result_t Tell(std::uint64_t& position) override { return m_file->Tell(position); }
    vek::result_t GetSize(std::uint64_t& size) override { return m_file->GetSize(size); }
    vek::result_t SetSize(std::uint64_t size) override { return m_file->SetSize(size); }
    vek::result_t Flush() override { return m_file->Flush(); }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    vek::string_t m_path;  ///< Empty once the file has been committed.
    vek::objptr_t<vek::system::FileIo> m_file;
};

}  // namespace wirehub::revocation
