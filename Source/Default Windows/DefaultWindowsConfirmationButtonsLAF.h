#pragma once

#include "DialogTextButtonLook.h"

/** The look of the "Yes" and "No" buttons of the library deletion dialog (see DialogTextButtonLook). */
class DefaultWindowsConfirmationButtonsLAF final : public DialogTextButtonLook
{
public:
    DefaultWindowsConfirmationButtonsLAF();
    ~DefaultWindowsConfirmationButtonsLAF() override;

private:
    JUCE_DECLARE_NON_COPYABLE (DefaultWindowsConfirmationButtonsLAF)
};
