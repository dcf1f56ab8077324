#include "cli/normalize.h"

#include <iostream>

#include "host/host.h"

namespace wirehub::cli {

bool RunNormalize(url_normalizer::UrlForm form) {
    const host::Host host;
    const auto normalizer =
        host.Create<url_normalizer::IUrlNormalizerWithDefaults>(url_normalizer::kUrlNormalizerClassId);
    bool succeeded = true;
    vek::string_t answer;
    // Once the output cannot be written, the rest of the input is not worth normalising.
    for (std::string url; std::cout && std::getline(std::cin, url);) {
        if (const vek::result_t result = normalizer->Normalize(url, form, answer); vek::Failed(result)) {
            answer = vek::trace::ToText(vek::trace::Hex(result, 8));
            succeeded = false;
        }
        std::cout << answer << '\n';
    }
    return succeeded && std::cout;
}

}  // namespace wirehub::cli
