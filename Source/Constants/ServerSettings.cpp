#include "ServerSettings.h"

#include <vesk_plugin/store/GlobalConfig.h>

const juce::String kUpdateServerSetting ("update_server_url");
const juce::String kMakerWebsiteSetting ("maker_website_url");

juce::URL getServerAddress (const juce::String& setting, const juce::String& relativePath)
{
    const auto base = vesk::getConfigValue (juce::Identifier (setting)).toString().trim();

    // The address reaches the opener and the HTTP client as it stands: only web addresses, so a
    // setting can neither name a local program nor pass an option to the opener.
    if (!(base.startsWithIgnoreCase ("http://") || base.startsWithIgnoreCase ("https://")))
        return {};

    const auto folder = base.endsWithChar ('/') ? base : base + "/";
    return juce::URL (folder + relativePath.trimCharactersAtStart ("/"));
}

juce::String describeUnusableServer (const juce::String& setting, const juce::String& serverName)
{
    // Said to a user, who need not know where settings are kept nor what they are called: what
    // is missing, and, for an address that cannot be used, the address as it was given.
    const auto value = vesk::getConfigValue (juce::Identifier (setting)).toString().trim();

    if (value.isEmpty())
        return "no " + serverName + " is set";

    return "the address set for the " + serverName + ", " + value.quoted() + ", is not a web address (one beginning with http:// or https://)";
}
