/*
 * Keeps CRL files in a folder, each named after the SHA-256 of its URL, with the downloads in
 * "tmp" below it. Prepare makes both folders and, the first time it gets that far, clears out
 * stale downloads. Names from FileNameOf pass through PathOf to Probe and DeleteFile, while
 * SweepUnlisted compares the folder with a list that the caller holds. No method locks anything,
 * and m_swept is plain state, so calls have to be serialised from outside.
 */
#include "revocation/cache/crl_folder.h"

#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/file.h"
#include "revocation/trace_tag.h"
#include "vek/error/check.h"
#include "vek/error/os_result.h"
#include "vek/io/file_io.h"
#include "vek/security/impersonation.h"
#include "vek/text/utf.h"

namespace wirehub::revocation {
namespace {

namespace fs = std::filesystem;

/// Another process may share the folder; none of its downloads stands still for this long.
constexpr std::chrono::hours kAbandonedAfter{1};

fs::path ToPath(vek::wstring_view_t path) {
    return vek::text::Utf16ToUtf8(path);
}

void EnsureFolder(vek::wstring_view_t path) {
    std::error_code error;
    // An existing folder is not an error here, which lets Prepare run repeatedly.
    fs::create_directories(ToPath(path), error);
    VEK_CHECK_RESULT(vek::ErrorCodeToResult(error), "Unable to create directory: ", path);
}

}  // namespace

CrlFolder::CrlFolder(vek::ITracer* tracer, vek::wstring_view_t path) : m_tracer(tracer), m_path(path) {
    // PathOf joins by plain concatenation and needs the slash: "/data/crl" becomes "/data/crl/",
    // and TemporaryPath then gives "/data/crl/tmp/".
    if (!m_path.ends_with(u'/'))
        m_path += u'/';
}

vek::wstring_t CrlFolder::FileNameOf(vek::string_view_t url) {
    SHA256_CTX context;
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    VEK_CHECK(SHA256_Init(&context) && SHA256_Update(&context, url.data(), url.size()) &&
              SHA256_Final(digest, &context));
    vek::wstring_t name;
    // Two digits a byte, zero-filled, make 64 characters from 32 bytes. SweepUnlisted recognises a
    // list by that length and by lower-case digits, so the two must change together.
    for (const std::uint8_t byte : digest)
        vek::text::AppendNumber(name, byte, {.width = 2, .base = 16, .fill = '0'});
    return name;
}

void CrlFolder::Prepare() {
    // Held to the end of the scope, so the sweep runs as the process too.
    const vek::security::ScopedRevertToSelf asProcess;
    EnsureFolder(m_path);
    EnsureFolder(TemporaryPath());
    // The flag is set only once both folders exist: a throw above leaves the sweep to the next
    // call.
    if (!std::exchange(m_swept, true))
        SweepAbandonedDownloads();
    VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << "temp crl folder " << TemporaryPath();
}

vek::wstring_t CrlFolder::PathOf(vek::wstring_view_t name) const {
    return m_path + vek::wstring_t(name);
}

vek::result_t CrlFolder::Probe(vek::wstring_view_t name) const {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as present
    // and DeleteFile can clear it.
    return fs::exists(fs::symlink_status(ToPath(PathOf(name)), error)) ? vek::kOk : vek::ErrorCodeToResult(error);
}

vek::result_t CrlFolder::DeleteFile(vek::wstring_view_t name) const {
    if (vek::Failed(Probe(name)))
        return vek::kFalse;
    VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << "Deleting crl " << PathOf(name);
    // Whatever has taken the file's place goes too, a folder as well.
    const vek::result_t result = vek::system::RemoveAll(ToPath(PathOf(name)).native());
    // The probe has just found something, so if it vanished in between, the caller still hears
    // that it was deleted.
    return result == vek::kFalse ? vek::kOk : result;
}

void CrlFolder::SweepUnlisted(const std::function<bool(vek::wstring_view_t name)>& listed) const {
    const auto isListName = [](const std::string& name) {
        return name.size() == 2 * SHA256_DIGEST_LENGTH &&
               std::ranges::all_of(name, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    };
    // Paths are gathered first and removed after the walk, because removing entries while a
    // directory_iterator runs leaves it open what the iterator sees.
    std::vector<fs::path> unlisted;
    std::error_code error;
    for (fs::directory_iterator entry(ToPath(m_path), error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename();
        if (isListName(name) && !listed(vek::text::Utf8ToUtf16(name)))
            unlisted.push_back(entry->path());
    }
    for (const fs::path& path : unlisted) {
        const vek::result_t result = vek::system::RemoveAll(path.native());
        VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "Unlisted crl " << path.native()
                                 << " remove result: " << vek::trace::ResultCodeText{result};
    }
}

void CrlFolder::SweepAbandonedDownloads() const {
    const fs::path folder = ToPath(PathOf(u"tmp"));
    std::error_code error;
    // The walk would start inside the target of a link, and so delete files outside this folder.
    if (fs::is_symlink(folder, error))
        return;
    const auto horizon = fs::file_time_type::clock::now() - kAbandonedAfter;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code gone;
        // Links and folders are not regular files under symlink_status and stay. With the limit of
        // one hour, a sweep at 12:00 removes a file last written at 10:59 and keeps one written at
        // 11:01.
        if (fs::is_regular_file(entry->symlink_status(gone)) && entry->last_write_time(gone) < horizon) {
            const vek::result_t result = vek::Win32ErrorToResult(platform::RemoveFile(entry->path().c_str()));
            VEK_TRACE_INFO(m_tracer) << "Temp file " << entry->path().native()
                                     << " remove result: " << vek::trace::ResultCodeText{result};
        }
    }
}

}  // namespace wirehub::revocation
