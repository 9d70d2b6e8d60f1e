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
    const auto file = vesk::getConfigFile();
    const auto place = "(" + setting + " in " + (file != juce::File() ? file.getFullPathName() : juce::String ("settings.dat")).quoted() + ")";
    const auto value = vesk::getConfigValue (juce::Identifier (setting)).toString().trim();

    if (value.isEmpty())
        return "no " + serverName + " is set " + place;

    return "the " + serverName + "'s address " + value.quoted() + " " + place + " is not an http or https address";
}
