/*
 * Lower-cases UTF-16 units in place under a locale object of its own, so setlocale has no
 * influence.
 */
#include "platform/letter_case.h"

#include <clocale>
#include <cwctype>
#include <type_traits>

#include "platform/unique_handle.h"

namespace platform {

void ToLowerCase(std::span<char16_t> units) noexcept {
    using Locale = UniqueHandle<std::remove_pointer_t<locale_t>, ::freelocale>;
    Locale locale(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr));
    // Where the system lacks C.UTF-8, the plain C locale still maps the ASCII letters.
    if (!locale)
        locale.reset(::newlocale(LC_CTYPE_MASK, "C", nullptr));
    for (char16_t& unit : units)
        unit = static_cast<char16_t>(::towlower_l(unit, locale.get()));
}

}  // namespace platform
