/*
 * Holds the process-wide stick dead zone and tells which device types count as surfaces.
 */
#include "engine/foundation/input/InputDevice.h"

#include <cmath>

namespace
{
float s_fDeadZone = 0.15f; // main thread
}

bool CDevice::IsSurfaceTypeDevice(int32_t eType)
{
    return eType == e_Type_Surface || eType == e_Type_Surface2 || eType == e_Type_Surface3;
}

void SetDeadZone(float fDeadZone)
{
    s_fDeadZone = fDeadZone;
}

float GetDeadZone()
{
    return s_fDeadZone;
}

float ApplyDeadZone(float x)
{
    // Values are not rescaled: with 0.15, an input of 0.1 gives 0 and 0.2 stays 0.2.
    return std::fabs(x) >= s_fDeadZone ? x : 0.0f;
}
