#include "proxy/system/public_suffix.h"

#include "vek/error/check.h"
#include "vek/text/ascii.h"

namespace wirehub::proxy {

PublicSuffixList::PublicSuffixList() : m_list(psl_latest(nullptr)) {
    // The library carries a copy of its own, so only memory can be missing.
    VEK_REQUIRE(m_list, vek::kOutOfMemory, "The Public Suffix List could not be read");
}

bool PublicSuffixList::IsPublicSuffix(vek::string_view_t domain) const {
    // Without its rule "*", the list would take a top-level domain that it does not name for a name of its own.
    return psl_is_public_suffix2(m_list.get(), vek::text::ToLowerAscii(domain).c_str(), PSL_TYPE_ANY) != 0;
}

}  // namespace wirehub::proxy
