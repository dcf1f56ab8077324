#pragma once

#include <vek/containers.h>
#include <vek/tracer.h>

#include <functional>

namespace wirehub::revocation {

/// The folder of the CRL files, and below it that of the downloads. Its owner locks it.
class CrlFolder {
public:
    CrlFolder(vek::ITracer* tracer, vek::wstring_view_t path);

    /// The SHA-256 of the URL, so that a certificate has no say in a path. Needs a reference to the crypto module.
    static vek::wstring_t FileNameOf(vek::string_view_t url);

    /// Makes both folders where they are missing, as the process. Throws with the system's result.
    void Prepare();

    vek::wstring_t Path() const { return PathOf({}); }
    vek::wstring_t PathOf(vek::wstring_view_t name) const;
    vek::wstring_t TemporaryPath() const { return PathOf(u"tmp/"); }

    /// kOk when there is something of that name.
    vek::result_t Probe(vek::wstring_view_t name) const;

    /// kFalse when there is no such file. Clears what else has taken its place.
    vek::result_t DeleteFile(vek::wstring_view_t name) const;

    /// Deletes what has the name of a list and is not `listed`; the downloads and anything else stay.
    void SweepUnlisted(const std::function<bool(vek::wstring_view_t name)>& listed) const;

private:
    void SweepAbandonedDownloads() const;

    vek::objptr_t<vek::ITracer> m_tracer;
    vek::wstring_t m_path;
    bool m_swept = false;
};

}  // namespace wirehub::revocation
