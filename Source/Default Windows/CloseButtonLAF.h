#pragma once

#include "DialogTextButtonLook.h"

/** The look of the "OK" button of the Corpusmaker-missing dialog (see DialogTextButtonLook). */
class CloseButtonLAF final : public DialogTextButtonLook
{
public:
    CloseButtonLAF();
    ~CloseButtonLAF() override;

private:
    JUCE_DECLARE_NON_COPYABLE (CloseButtonLAF)
};
