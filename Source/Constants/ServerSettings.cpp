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
