#pragma once

// cpprest defines `dllimport` as an empty macro, which leaves nghttp2's own test of it without an argument; clang
// refuses that.
#pragma push_macro("dllimport")
#undef dllimport
#include <nghttp2/nghttp2.h>
#pragma pop_macro("dllimport")
