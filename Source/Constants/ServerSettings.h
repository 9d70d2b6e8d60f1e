#pragma once

#include <juce_core/juce_core.h>

// The addresses of the maker's servers are settings of "settings.dat", never built in: while one
// is unset nothing is fetched from it or opened on it.

/** The setting that holds the update file server's storage folder (an http or https address). */
extern const juce::String kUpdateServerSetting;
/** The setting that holds the maker's web site (an http or https address). */
extern const juce::String kMakerWebsiteSetting;

/** The address of a file or page below the address held by the setting, joined with one "/";
    an empty URL when the setting is unset, empty or not an http or https address. */
juce::URL getServerAddress (const juce::String& setting, const juce::String& relativePath);

/** For notices to a user, while getServerAddress gives nothing for the setting, in the user's
    words (no setting or file named): "no <serverName> is set", or, for a value that is no http or
    https address, "the address set for the <serverName>, "<value>", is not a web address (...)". */
juce::String describeUnusableServer (const juce::String& setting, const juce::String& serverName);
