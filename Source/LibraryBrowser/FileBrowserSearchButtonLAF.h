#pragma once

#include "SearchButtonLAF.h"

/** The file browser's SEARCH/CLOSE button: drawn exactly as the library bottom bar's. */
class FileBrowserSearchButtonLAF : public SearchButtonLAF
{
public:
    FileBrowserSearchButtonLAF() = default;

private:
    JUCE_DECLARE_NON_COPYABLE (FileBrowserSearchButtonLAF)
};
