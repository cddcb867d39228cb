#pragma once
// CMenu_HUD: the in-game head-up display of one local player, four screens at menu indices 19 to 22 (one per
// local index), stacked by the player character while its player exists. It never blocks the game. Of what
// it shows, this module holds the return-to-camp countdown: when an Elite quest ends in failure the first
// player's HUD counts 5 s of game time down in the middle of the screen, then brings the party back to the
// camp. What the HUD asks of the application shell goes through the hooks it installs. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"

class CEIHM_MenuList;
class CPersonnage;

class CMenu_HUD final : public CGameMenu
{
public:
    static constexpr int32_t kFirstMenuIndex = 19;
    static constexpr int32_t kHudCount = 4;

    // The return countdown: its length (seconds of game time), its two results and their texts.
    static constexpr float kReturnSeconds = 5.0f;
    static constexpr int32_t kReturnFailed = 1;         // the quest failed
    static constexpr int32_t kReturnNpcDied = 2;        // the quest failed because a quest NPC died
    static constexpr int32_t kTextReturnTitleFailed = 0x1023886;
    static constexpr int32_t kTextReturnLineFailed = 0x1023887;
    static constexpr int32_t kTextReturnTitleNpcDied = 0x1023FC0;
    static constexpr int32_t kTextReturnLineNpcDied = 0x1023FC1;
    // Its drawing in the 1920 x 1080 design space: the title centred at (960, 490), the line with the
    // seconds left (" %0.0fs") centred at (960, 540); size 25, untinted, over a black shadow one unit lower
    // right.
    static constexpr float kReturnX = 960.0f;
    static constexpr float kReturnTitleY = 490.0f;
    static constexpr float kReturnLineY = 540.0f;
    static constexpr uint32_t kFont = 0x1030000u;
    static constexpr float kTextSize = 25.0f;
    static constexpr uint32_t kTextColour = 0xFF808080u;
    static constexpr uint32_t kShadowColour = 0xFF000000u;
    static constexpr float kShadowOffset = 1.0f;

    // The HUD registered at the menu index (19..22) of the process-wide registry; null for any other index
    // or without a registry.
    static CMenu_HUD* Get(int32_t nMenuIndex);
    // The screen the registry holds at one of the four indices.
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenu_HUD>(); }

    // At each level load, on the first player's HUD (index 19): the join hints show for 30 s again and the
    // experience hint for 10 s.
    static constexpr float kJoinHintSeconds = 30.0f;
    static constexpr float kXpHintSeconds = 10.0f;
    static void ResetLevelTimers();
    float GetJoinHintTime() const { return m_fJoinHintTime; }
    float GetXpHintTime() const { return m_fXpHintTime; }

    // What the HUD asks of the application shell; a null hook is skipped.
    struct SShellHooks
    {
        // The default quest started for every player (the party back to the camp); false when refused.
        bool (*pfnStartDefaultQuest)() = nullptr;
        // The current raid's id, and the session connection screen opened with that target.
        int32_t (*pfnGetCurrentRaidId)() = nullptr;
        void (*pfnOpenConnection)(int32_t nTarget) = nullptr;
    };
    // Installs the hooks; returns the previous ones.
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    // The screen was pushed: the return countdown is cleared.
    void Open() override;
    // The HUD never blocks the game.
    bool IsBlocking() const override { return false; }
    // The registry's main draw: DrawMain below with the game's frame time.
    void DrawMain() override;
    // The countdown starts over at 5 s with the result it shows; results other than 1 and 2 are refused
    // with a log line.
    void StartReturnCountdown(int32_t nResult);
    bool IsReturnCountdownRunning() const { return m_nReturnMode != 0; }
    float GetReturnTime() const { return m_fReturnTime; }
    int32_t GetReturnMode() const { return m_nReturnMode; }

    // The screen's drawing of the frame: the countdown runs by the game's frame time (when it goes below 0
    // the default quest starts and, once started, the connection screen opens for the current raid), then,
    // unless the game view is covered (a front-end level, a state other than play, a blocking screen), the
    // countdown's texts.
    void DrawMain(const CEIHM_MenuList& menus, float fFrameTime);
    // The countdown cleared without opening the screen.
    void ClearReturnCountdown();

    // ---- the player's own elements ----
    // What the HUD shows of its player, read once a frame.
    struct SPlayerView
    {
        float fLife = 0.0f, fMaxLife = 0.0f;
        float fStamina = 1.0f;       // 0..1
        int32_t nLocalIndex = 0;
        int32_t nLocalPlayers = 1;   // the session's local players (the split layout from two)
        bool bKeyboardMouse = true;
        int32_t nPad = 0;
        bool bCanUseItems = true;    // free, or down in its first sub-states
        int32_t nPortrait = 0;       // the split layout's portrait: texture 0x103E2 + this
    };
    static constexpr int32_t kQuickCapacity = 2048;
    static constexpr int32_t kGoalQuickNext = 31;
    static constexpr int32_t kGoalQuickPrevious = 32;
    static constexpr int32_t kSoundQuickChange = 509;
    static constexpr float kItemNameSeconds = 3.0f;
    static constexpr float kLifeBarWidth = 300.0f, kLifeBarHeight = 14.0f;
    static constexpr float kLifeFillWidth = 292.0f, kLifeFillHeight = 6.0f;
    static constexpr float kStaminaBarWidth = 200.0f, kStaminaBarHeight = 12.0f;
    static constexpr float kStaminaFillWidth = 192.0f, kStaminaFillHeight = 4.0f;
    static constexpr uint32_t kPanelColour = 0x80000000u;
    static constexpr uint32_t kLifeDamageColour = 0xFF800000u;
    static constexpr uint32_t kStaminaColour = 0xFF2D7400u;
    static constexpr float kDamageFlashSeconds = 0.2f;
    // The portrait at the life bar's start: single layout 0x103EE (0x10390 while down) at half size, split
    // 0x103E2 + the portrait index (0x103F1 while down) at 0.375; while down the red overlay 0x103F2
    // (0x103F3 split) pulses over it.
    static constexpr int32_t kPortraitSingle = 0x103EE, kPortraitSingleDown = 0x10390;
    static constexpr int32_t kPortraitSplitFirst = 0x103E2, kPortraitSplitDown = 0x103F1;
    static constexpr int32_t kPortraitOverlaySingle = 0x103F2, kPortraitOverlaySplit = 0x103F3;
    static constexpr float kPortraitScaleSingle = 0.5f, kPortraitScaleSplit = 0.375f;
    // The quick-inventory strip: single layout at (500 x local index + 236, 961), bottom-aligned, the
    // previous, current and next entries 90 apart, 80 wide; split layout only the current entry, beside the
    // corner. A change slides the strip for 0.25 s.
    static constexpr float kQuickX = 236.0f, kQuickY = 961.0f, kQuickStep = 90.0f, kQuickIconWidth = 80.0f;
    static constexpr float kQuickSlideSeconds = 0.25f;
    static constexpr int32_t kTextQuickKey = 0x1020045;
    // Around the strip: the arrows 48 to each side at 0.75 (the right one turned by pi); an entry the player
    // cannot use now under the unavailable mark; the current entry's stack count (above 1) right of its
    // icon and its name 47 under the strip (at least 20 from the left edge) for the name's time, fading
    // over its last 1.5 s; texts at size 25.
    static constexpr float kQuickArrowOffset = 48.0f, kQuickArrowScale = 0.75f;
    static constexpr float kQuickTextSize = 25.0f, kItemNameBelow = 47.0f, kItemNameMinX = 20.0f;
    static constexpr float kItemNameFadeSeconds = 1.5f;
    struct SQuickPlace
    {
        float x = 0.0f, y = 0.0f;
        int32_t nAlignment = 1; // 1 top, 2 bottom
    };
    static SQuickPlace PlaceQuickInventory(const SPlayerView& view);
    // Per channel (alpha, red, green, blue) a + (b - a) x t, truncated.
    static uint32_t LerpColour(uint32_t a, uint32_t b, float t);
    // The screen corner of a local index (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
    static void GetCorner(int32_t nLocalIndex, float& fX, float& fY);
    // Where a bar starts and which way it grows (+1 right, -1 left) for the view: the single layout hangs
    // from the top-left, offset by 500 x the local index; the split one from the player's corner.
    struct SBarPlace
    {
        float x = 0.0f, y = 0.0f, fDirection = 1.0f;
    };
    static SBarPlace PlaceLifeBar(const SPlayerView& view);
    static SBarPlace PlaceStaminaBar(const SPlayerView& view);

    // The player shown (the character pushing its HUD sets it); null: nothing of its own is drawn.
    void SetPlayer(CPersonnage* pPlayer) { m_pPlayer = pPlayer; }
    CPersonnage* GetPlayer() const { return m_pPlayer; }
    // The player's view and quick-inventory list are read through these (the shell's defaults read the
    // character; tests install their own). Returns the previous ones.
    struct SPlayerSources
    {
        bool (*pfnReadView)(const CPersonnage* pPlayer, SPlayerView& out) = nullptr;
        // The quick-inventory entries: item types (database indices) and inventory handles (pHandles may be
        // null) in slot order, at most nCapacity.
        int32_t (*pfnReadQuickTypes)(const CPersonnage* pPlayer, int32_t* pTypes, int32_t* pHandles,
                                     int32_t nCapacity) = nullptr;
        int32_t (*pfnGetQuickType)(const CPersonnage* pPlayer) = nullptr;
        void (*pfnSetQuickType)(CPersonnage* pPlayer, int32_t nType) = nullptr;
        bool (*pfnIsGoalJustPressed)(int32_t nPad, int32_t nGoal) = nullptr;
        bool (*pfnIsGameplayBlocked)() = nullptr;
        // The icon of an item type: a packed texture id (the plain texture for an item without one).
        int32_t (*pfnGetItemIcon)(int32_t nType) = nullptr;
        // The player may use the entry's stack now (without the hook every entry is usable).
        bool (*pfnIsQuickUsable)(const CPersonnage* pPlayer, int32_t nHandle) = nullptr;
        // The entry's stack count (-1 unknown).
        int32_t (*pfnGetStackCount)(const CPersonnage* pPlayer, int32_t nHandle) = nullptr;
        // The name of an item type; null when its record names none.
        const GlyphCode* (*pfnGetItemName)(int32_t nType) = nullptr;
    };
    static SPlayerSources SetPlayerSources(const SPlayerSources& sources);
    static SPlayerSources GameSources();
    // The quick list's scan of a player's inventory: every slot in use, in slot order, whose item is known,
    // not above the player's level, not in state 3 and filed under "FAST_INVENTORY".
    static int32_t ReadQuickTypes(const CPersonnage* pPlayer, int32_t* pTypes, int32_t* pHandles, int32_t nCapacity);

    // Once a frame, at the start of the HUD's drawing (the HUDs lie under the feed, so the registry does
    // not update them): the player's view and quick list read, the quick item cycled by the player's
    // actions 31 (next) and 32 (previous), the item name's time run down.
    void StepPlayer(float fFrameTime);
    int32_t GetQuickCount() const { return m_nQuickCount; }
    int32_t GetQuickType(int32_t n) const { return n >= 0 && n < m_nQuickCount ? m_aQuickTypes[n] : -1; }
    int32_t GetQuickHandle(int32_t n) const { return n >= 0 && n < m_nQuickCount ? m_aQuickHandles[n] : -1; }
    float GetItemNameTime() const { return m_fItemNameTime; }
    float GetDamageFlash() const { return m_fDamageFlash; }
    // The selected quick entry's position in the list (-1 none) and the strip's slide offset (entries).
    int32_t GetQuickSelection() const { return m_nQuickAt; }
    float GetQuickSlide() const;
    const SPlayerView& GetView() const { return m_View; }

private:
    void CycleQuickItem();
    void DrawLifeBar(float fFrameTime);
    void DrawStaminaBar() const;
    void DrawPortrait(const SBarPlace& place, bool bDown) const;
    void DrawQuickInventory() const;
    void DrawQuickCountAndName(const SQuickPlace& place, bool bSplit) const;
    void ReturnCountdownTick(float fFrameTime);
    void DrawReturnCountdown() const;

    CPersonnage* m_pPlayer = nullptr;
    SPlayerView m_View;
    bool m_bHasView = false;
    int32_t m_aQuickTypes[kQuickCapacity] = {};
    int32_t m_aQuickHandles[kQuickCapacity] = {};
    int32_t m_nQuickCount = 0;
    float m_fItemNameTime = 0.0f;
    int32_t m_nQuickAt = -1;           // the selected entry's position in the list
    float m_fQuickChangeAge = 1.0f;    // seconds since the last change
    float m_fQuickChangeDirection = 0.0f; // +1 after a change to the next entry, -1 to the previous
    float m_fClock = 0.0f;             // seconds of game time the HUD has drawn, for its pulses
    float m_fLastLife = -1.0f;
    float m_fDamageFlash = 1.0f;
    float m_fJoinHintTime = kJoinHintSeconds; // seconds the join hints still show
    float m_fXpHintTime = 0.0f;                // seconds the experience hint still shows
    float m_fReturnTime = 0.0f; // seconds left of the return countdown
    int32_t m_nReturnMode = 0;  // 0 none, else the result shown (1 or 2)
};
