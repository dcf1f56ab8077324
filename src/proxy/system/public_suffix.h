#pragma once

#include <libpsl.h>
#include <vek/containers.h>

#include "platform/unique_handle.h"

namespace wirehub::proxy {

/// The Public Suffix List: the domains below which strangers may register names of their own. The newer of the
/// system's copy and the library's own is read when the object is made.
class PublicSuffixList {
public:
    PublicSuffixList();

    /// True for "com", "co.uk", "github.io" and any other top-level domain, listed or not; false for "example.com".
    /// `domain` is in ASCII, in any case, without a final dot.
    bool IsPublicSuffix(vek::string_view_t domain) const;

private:
    platform::UniqueHandle<psl_ctx_t, psl_free> m_list;
};

}  // namespace wirehub::proxy
