#pragma once
// The character's equipment screen. Its level release runs at every level close, before the world is
// destroyed; the screen itself comes with the camp screens, until then the release counts its calls.
#include <cstdint>
#include <memory>

class CGameMenu;

class CMenuCharacterSlots
{
public:
    // Its registered screen: a stand-in that opens and closes and draws nothing yet.
    static std::unique_ptr<CGameMenu> CreateScreen();
    static void OnLevelRelease();
    static int32_t GetLevelReleases();
};
