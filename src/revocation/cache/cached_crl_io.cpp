/*
 * Holds a download in a randomly named file until Commit closes it and renames it to its final
 * path. m_path tells who owns the file: while it is set, the destructor deletes the file, so an
 * abandoned or failed download leaves none behind.
 */
#include "revocation/cache/cached_crl_io.h"

#include <vek/guid.h>

#include <algorithm>
#include <random>

#include "revocation/trace_tag.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/object/services.h"
#include "vek/security/impersonation.h"
#include "vek/system/stopwatch.h"
#include "vek/text/utf.h"

namespace wirehub::revocation {
namespace {

using vek::security::ScopedRevertToSelf;

vek::string_t NewFilePath(vek::wstring_view_t folder) {
    vek::Guid::Bytes bytes;
    std::random_device random;
    std::ranges::generate(bytes, [&random] { return static_cast<std::uint8_t>(random()); });
    // A slash is added where the folder lacks one: "/tmp" and "/tmp/" give the same path, and an
    // empty folder gives a bare name.
    return vek::text::Utf16ToUtf8(folder) + (folder.empty() || folder.ends_with(u'/') ? "" : "/") +
           vek::Guid::FormatBytes(bytes);
}

}  // namespace

CachedCrlIo::CachedCrlIo(vek::IServiceLocator* locator, vek::wstring_view_t temporaryFolder)
    : m_tracer(vek::objclient::GetInterface<vek::ITracer>(locator)), m_path(NewFilePath(temporaryFolder)) {
    try {
        const ScopedRevertToSelf asProcess;
        m_file = vek::system::OpenFileIo(m_path, vek::system::FileAccess::kReadWrite,
                                         vek::system::FileDisposition::kCreateNew);
    } catch (...) {
        vek::ManageException(m_tracer, kHttpClientTag);
        throw;
    }
}

CachedCrlIo::~CachedCrlIo() {
    if (m_path.empty())
        return;
    const ScopedRevertToSelf asProcess;
    // The guard's result is dropped: a destructor has no caller to report to, and must not throw.
    vek::Guard(m_tracer, kHttpClientTag,
               [this] { VEK_CHECK_RESULT(vek::Win32ErrorToResult(platform::RemoveFile(m_path.c_str())), m_path); });
}

vek::result_t CachedCrlIo::Commit(vek::wstring_view_t path) {
    return vek::Guard(m_tracer, kHttpClientTag, [&] {
        const ScopedRevertToSelf asProcess;
        const vek::system::Stopwatch stopwatch;
        // Closed before the rename, so that an error in closing stops the commit while m_path
        // still marks the file for deletion.
        VEK_CHECK_RESULT(m_file->Close());
        if (!m_path.empty()) {
            VEK_CHECK_RESULT(
                vek::Win32ErrorToResult(platform::RenameFile(m_path.c_str(), vek::text::Utf16ToUtf8(path).c_str())),
                "Can't rename ", path);
            // Cleared after the rename has succeeded, or the destructor would try to delete the
            // old path.
            m_path.clear();
        }
        VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "Commit " << path << " duration "
                                 << stopwatch.ElapsedMilliseconds();
    });
}

}  // namespace wirehub::revocation
