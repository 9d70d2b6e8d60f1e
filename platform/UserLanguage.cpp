#include "UserLanguage.h"

#include <langinfo.h>
#include <locale.h>

namespace sonaplex::platform
{
juce::String getUserDisplayLanguage()
{
    // JUCE reads these names by switching the whole process to the environment's locale, and
    // leaves it switched (it restores the name setlocale returned for the new locale): a host
    // would then write its numbers with the user's decimal comma. A locale object of our own
    // reads the same names and changes nothing else.
    const auto locale = ::newlocale (LC_ALL_MASK, "", static_cast<locale_t> (nullptr));
    if (locale == static_cast<locale_t> (nullptr))
        return {};
    auto language = juce::String::fromUTF8 (::nl_langinfo_l (_NL_IDENTIFICATION_LANGUAGE, locale));
    const auto region = juce::String::fromUTF8 (::nl_langinfo_l (_NL_IDENTIFICATION_TERRITORY, locale));
    ::freelocale (locale);
    if (region.isNotEmpty())
        language << "-" << region;
    return language;
}
} // namespace sonaplex::platform
