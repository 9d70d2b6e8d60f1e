#include "DefaultWindowsConfirmationButtonsLAF.h"

DefaultWindowsConfirmationButtonsLAF::DefaultWindowsConfirmationButtonsLAF() = default;

DefaultWindowsConfirmationButtonsLAF::~DefaultWindowsConfirmationButtonsLAF() = default;
