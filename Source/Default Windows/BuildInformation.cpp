#include "BuildInformation.h"

#include <Source/Constants/ProductVersion.h>

#ifndef SONAPLEX_BUILD_TAG
#error "The build passes the sources' tag as SONAPLEX_BUILD_TAG"
#endif

BuildInformation getBuildInformation()
{
    return {kVersionText + "-" + SONAPLEX_BUILD_TAG, __DATE__, __TIME__};
}
