#pragma once

#include <juce_core/juce_core.h>

/** What the build stamps into the plug-in, as the about window shows it. */
struct BuildInformation
{
    /** The version and the build's tag: "v1.1.4-5e7a1b2c". */
    juce::String versionAndTag;
    /** The build date: "Jan 15 2026". */
    juce::String date;
    /** The build time, 24-hour: "18:58:35". */
    juce::String time;
};

/** This build's information: the version text, the tag of the sources it was built from (the
    commit's short hash, "local" outside a repository), and when it was compiled. */
BuildInformation getBuildInformation();
