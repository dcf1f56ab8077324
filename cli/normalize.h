#pragma once

#include <wirehub/url_normalizer.h>

namespace wirehub::cli {

/// Answers each line of the standard input with its URL in `form`, or with the result code. Returns whether all
/// succeeded.
bool RunNormalize(url_normalizer::UrlForm form);

}  // namespace wirehub::cli
