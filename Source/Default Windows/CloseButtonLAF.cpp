#include "CloseButtonLAF.h"

CloseButtonLAF::CloseButtonLAF() = default;

CloseButtonLAF::~CloseButtonLAF() = default;
