#pragma once
// The developer's NPC spawning (menu index 63), reached from the pause menu's "Spawn Npc" while the
// developer cheat mode is unlocked: a scrolling list of the game data's NPC descriptions by name (1024 at
// most; the rest left out with one log line). Choosing one places an NPC of that description on the ground
// 210 units in front of the first player, facing its way, in group -3, recorded by the main game among the
// spawned entities; play then resumes. Backing out opens the pause menu again. The rows are CButtonCrafting
// buttons of matrix 0 (1024 x 1), clipped to the list and scrolled by the wheel, the stick or a drag; the pad
// and the keys move the lit row. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuSpawnNpc final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuSpawnNpc;
    static constexpr int32_t kMaxRows = 1024;
    static constexpr int32_t kNameCapacity = 64;
    static constexpr float kSpawnDistance = 210.0f;
    static constexpr float kSpawnRaise = 150.0f;
    static constexpr int32_t kSpawnGroupId = -3;
    static constexpr int32_t kMsgGroupId = 69;
    // The list: 300 x 50 rows from (810, 200), clipped above the design's bottom by 30.
    static constexpr float kRowX = 810.0f, kRowY = 200.0f, kRowWidth = 300.0f, kRowHeight = 50.0f;
    static constexpr float kListBottom = 1080.0f - 30.0f;
    static constexpr float kCaptionSize = 30.0f;
    static constexpr float kListFeather = 10.0f;
    static constexpr float kWheelSpeed = 3000.0f, kDragSpeed = 300.0f, kStickSpeed = 1200.0f;

    // What the screen asks of the game; a null hook is skipped.
    struct SShellHooks
    {
        void (*pfnReturnToPlay)() = nullptr;
        void (*pfnOpenPauseMenu)() = nullptr;
        // The game data's NPC descriptions' names, in order.
        void (*pfnListDescriptions)(std::vector<std::string>& out) = nullptr;
        // An NPC of the description placed before the first player; its network id, -1 when no entity of
        // its type could be had.
        int32_t (*pfnSpawn)(int32_t nDescription) = nullptr;
        // The main game's record of the spawned entity.
        void (*pfnRegisterSpawned)(int32_t nNetworkId) = nullptr;
    };
    // The game's own hooks without the shell's (return to play, pause menu, record).
    static SShellHooks GameHooks();
    static SShellHooks SetShellHooks(const SShellHooks& hooks);
    // The game's spawning: an entity of type 1000 + n from the pools (one recycled when none is free, once),
    // placed on the ground 210 ahead of the first player and turned its way, in group -3.
    static int32_t SpawnBeforeFirstPlayer(int32_t nDescription);

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuSpawnNpc>(); }
    static CMenuSpawnNpc* Get();
    CMenuSpawnNpc();

    // The base opening; the list rebuilt from the game data.
    void Open() override;
    // The pad moves the highlight and confirms it, the mouse clicks a row, back closes.
    void Update(float dt) override;
    // A row's index or back: the screen closes with it.
    void SelectMenu(int32_t nCode) override;
    // Back (or a code outside the list) opens the pause menu again; a row spawns its NPC and play resumes.
    void OnClosed() override;
    void DrawMain() override;

    int32_t GetRowCount() const { return int32_t(m_Names.size()); }
    const std::string& GetRowName(int32_t n) const { return m_Names[size_t(n)]; }
    int32_t GetHighlight() const { return m_nHighlight; }
    // The row under the design point (with the list's scroll); -1 none.
    int32_t RowAt(float fX, float fY) const;
    // The list's scroll: how far its rows moved up, in design units.
    float GetScroll() const;
    class CButtonCrafting* GetRowButton(int32_t n) const { return n >= 0 && n < kMaxRows ? m_apRows[n] : nullptr; }

private:
    void KeepHighlightInView();
    // The lit row's button lit, the others at rest.
    void ShowHighlight();

    std::vector<std::string> m_Names;
    GlyphCode m_aaCaptions[kMaxRows][kNameCapacity] = {};
    class CButtonCrafting* m_apRows[kMaxRows] = {}; // owned by matrix 0
    int32_t m_nHighlight = 0;
    int32_t m_nCode = -100; // the code the screen closes with; -100 none
};
