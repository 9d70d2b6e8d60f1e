#include "ProductVersion.h"

#ifndef SONAPLEX_VERSION_TEXT
#error "The build passes the project's version as SONAPLEX_VERSION_TEXT"
#endif

const juce::String kVersionText (SONAPLEX_VERSION_TEXT);
