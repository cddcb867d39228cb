#pragma once
// The character's equipment screen. Its level release runs at every level close, before the world is
// destroyed; the screen itself comes with the camp screens, until then the release counts its calls.
#include <cstdint>

class CMenuCharacterSlots
{
public:
    static void OnLevelRelease();
    static int32_t GetLevelReleases();
};
