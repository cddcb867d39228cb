#pragma once
// CMenu_HUD: the in-game head-up display of one local player, four screens at menu indices 19 to 22 (one per
// local index), stacked by the player character while its player exists. It never blocks the game. Of what
// it shows, this module holds the return-to-camp countdown: when an Elite quest ends in failure the first
// player's HUD counts 5 s of game time down in the middle of the screen, then brings the party back to the
// camp. What the HUD asks of the application shell goes through the hooks it installs. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/drawing/MenuSpriteTable.h"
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
    static constexpr float kTextSize = 25.0f;
    static constexpr uint32_t kTextColour = 0xFF808080u;
    static constexpr uint32_t kShadowColour = 0xFF000000u;
    static constexpr float kShadowOffset = 1.0f;

    // The HUD registered at the menu index (19..22) of the process-wide registry; null for any other index
    // or without a registry.
    static CMenu_HUD* Get(int32_t nMenuIndex);
    // The screen the registry holds at one of the four indices.
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenu_HUD>(); }

    // What the HUD asks of the application shell; a null hook is skipped.
    struct SShellHooks
    {
        // The default quest started for every player (the party back to the camp); false when refused.
        bool (*pfnStartDefaultQuest)() = nullptr;
        // The current raid's id, and the session connection screen opened with that target.
        int32_t (*pfnGetCurrentRaidId)() = nullptr;
        void (*pfnOpenConnection)(int32_t nTarget) = nullptr;
        // The running quest has the Elite flag (a death then ends the player's part).
        bool (*pfnIsEliteQuest)() = nullptr;
        // The controller configured for a pad (4: the keyboard).
        int32_t (*pfnGetPadController)(int32_t nPad) = nullptr;
    };
    // Installs the hooks; returns the previous ones.
    static SShellHooks SetShellHooks(const SShellHooks& hooks);
    static const SShellHooks& GetShellHooks();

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
    // The screens whose layer the HUD takes, the first one stacked: the quest tracker (27), the camp-attack
    // overlay (56), the camp objectives (28); else the first stacked HUD's (its own when it is the first),
    // so that the HUD updates with the overlays drawn over the game.
    static constexpr int32_t kFollowedScreens[] = {27, 56, 28};
    int32_t GetOwnLayer() const { return m_nOwnLayer; }

    // ---- the player's own elements ----
    static constexpr int32_t kShownBuffs = 3;
    struct SBuffView
    {
        int32_t nIcon = -1;
        float fSecondsLeft = 0.0f;
        bool bActive = false;
    };
    // What the HUD shows of its player, read once a frame.
    struct SPlayerView
    {
        // The split layout (two local players or more); its rows of the lower players stand at the bottom.
        bool IsSplit() const { return nLocalPlayers >= 2; }
        int32_t RowAlignment() const { return IsSplit() && nLocalIndex >= 2 ? 2 : 1; } // 1 top, 2 bottom
        static constexpr float kSingleStepX = 500.0f; // the single layout's offset per local index

        float fLife = 0.0f, fMaxLife = 0.0f;
        float fStamina = 1.0f;       // 0..1
        int32_t nLocalIndex = 0;
        int32_t nLocalPlayers = 1;   // the session's local players (the split layout from two)
        bool bKeyboardMouse = true;
        int32_t nPad = 0;
        bool bCanUseItems = true;    // free, or down in its first sub-states
        int32_t nPortrait = 0;       // the split layout's portrait: texture 0x103E2 + this
        // Action states (21 down, 22 dying, 23 dead), the down gauge (1 while falling, then the share of
        // time left), the death countdown (seconds) and the experience the last death cost.
        int32_t nActionState = 0, nPreviousActionState = 0;
        float fDownProgress = 0.0f;
        float fDeathCountdown = 0.0f;
        int32_t nLostExperience = 0;
        // The weapon in hands: its icon (-1: no weapon with a weapon record in hands), the loaded count (-1:
        // not shown) and the reserve count (-1: none shown); FillAmmunition sets them.
        int32_t nWeaponIcon = -1;
        int32_t nLoaded = -1;
        int32_t nReserve = -1;
        // The potion buffs: how many run, and the first three.
        int32_t nBuffCount = 0;
        SBuffView aBuffs[kShownBuffs];
        // Hunger and thirst (0..1), the warning threshold (the tuning value, 0..1) and the encumbrance.
        float afGauges[2] = {1.0f, 1.0f};
        float fGaugeWarning = 0.25f;
        float fEncumbrance = 0.0f;
        // Tutorials seen: the quest system (11) and the experience assignment (21).
        bool bQuestTutorialSeen = false;
        bool bXpTutorialSeen = false;
        // The death penalties: the camp's percent for the difficulty, the party's quest percent.
        int32_t nCampPenaltyPercent = 0;
        int32_t nQuestPenaltyPercent = 0;
        // The player's HUD shows (CPersonnage::IsHudShown): hidden in the level's first second, while the
        // player spawns, under a full-screen menu or a video and until the level has started.
        bool bShown = true;
    };
    // What the weapon in hands gives the ammunition display: the selected slot (9, 10 or 11), the weapon's
    // kind (-1: its record is no weapon), icon and stack count, the ammunition item's stack count (-1: none
    // equipped) and the count loaded in the weapon.
    struct SAmmoSource
    {
        int32_t nSlot = -1;
        int32_t nWeaponKind = -1;
        int32_t nWeaponIcon = -1;
        int32_t nWeaponCount = -1;
        int32_t nAmmoCount = -1;
        int32_t nLoaded = 0;
    };
    static void FillAmmunition(const SAmmoSource& source, SPlayerView& out);
    // The other players of the session, as the first HUD shows them.
    struct STeammateView
    {
        char szName[40] = {};
        int32_t nIcon = MenuSprites::kMateUp; // 62 up, 63 down, 64 dying or dead, 65 chatting
        bool bProjected = false;     // its head projects to a known point
        float fX = 0.0f, fY = 0.0f;  // that point in design units (y over the whole display's height)
    };
    static constexpr int32_t kMaxTeammates = 16;
    struct SPartyView
    {
        int32_t nSessionPlayers = 1;
        bool abPadUsed[4] = {true, false, false, false}; // pads a local player uses
        int32_t anPadController[4] = {};                  // the controller configured per pad (4 keyboard)
        float fDisplayHeight = 1080.0f;                   // the display's height in design units
        float fSessionTime = 0.0f;                        // seconds the game session has run in the level
        int32_t nTeammates = 0;
        STeammateView aTeammates[kMaxTeammates];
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
    static constexpr int32_t kTextQuickKey = 0x1020045;                // the pad's quick-use button
    static constexpr const char* kQuickKeyPrompt = "\xA4PC_CONFIG_20"; // the quick-use key's prompt
    static constexpr int32_t kQuickKeyPromptCapacity = 32;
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

    // The death overlay (size 25, untinted, black shadow, from the player's corner): the countdown line,
    // then in the camp the difficulty's penalty 35 below and the experience lost 60 below, elsewhere the
    // quest's penalty 75 below; in an Elite quest only its own line.
    static constexpr int32_t kTextDeathCountdown = 0x1023248;
    static constexpr int32_t kTextDeathElite = 0x1023249;
    static constexpr int32_t kTextQuestPenalty = 0x102007B;
    static constexpr int32_t kTextCampPenalty = 0x102007C;
    static constexpr int32_t kTextCampLost = 0x102007D;
    static constexpr int32_t kStateDown = 21, kStateDying = 22, kStateDead = 23;
    // The ammunition: the weapon's icon at half size tinted 0xFF808000 at (500 x local index + 98, 110),
    // two 75-wide count boxes beside it (0.4 and 0.6 of its height): the loaded count untinted on black
    // alpha 0xBE, the reserve in black on 0xBE7D5900; size 20.
    static constexpr float kAmmoX = 98.0f, kAmmoY = 110.0f, kAmmoBoxWidth = 75.0f, kAmmoTextSize = 20.0f;
    static constexpr uint32_t kAmmoIconColour = 0xFF808000u;
    static constexpr uint32_t kLoadedBoxColour = 0xBE000000u;
    static constexpr uint32_t kReserveBoxColour = 0xBE7D5900u;
    // The potion buffs: single layout from (500 x local index + 490, 55), icons 60 wide and 80 apart, their
    // time left 40 below; a "+" after the third when more run.
    static constexpr float kBuffX = 490.0f, kBuffY = 55.0f, kBuffWidth = 60.0f, kBuffStep = 80.0f;
    static constexpr float kBuffSplitWidth = 50.0f, kBuffSplitStep = 70.0f, kBuffSplitX = 375.0f;
    static constexpr uint32_t kBuffMoreColour = 0xFF7F5700u;
    // The gauges: hunger and thirst from (500 x local index + 160, 20), 75 apart, the encumbrance 150 to
    // the right of the row, scale 1.1 (menu sprites: each gauge's icon and its critical overlay). Sound 347
    // on entering a warning, 348 on entering the critical zone.
    static constexpr int32_t kSpriteHunger = MenuSprites::kGaugeHunger;
    static constexpr int32_t kSpriteHungerOverlay = MenuSprites::kGaugeHungerOverlay;
    static constexpr int32_t kSpriteThirst = MenuSprites::kGaugeThirst;
    static constexpr int32_t kSpriteThirstOverlay = MenuSprites::kGaugeThirstOverlay;
    static constexpr int32_t kSpriteEncumbrance = MenuSprites::kGaugeEncumbrance;
    static constexpr int32_t kSpriteEncumbranceOverlay = MenuSprites::kGaugeEncumbranceOverlay;
    static constexpr float kGaugeX = 160.0f, kGaugeY = 20.0f, kGaugeStep = 75.0f, kGaugeScale = 1.1f;
    static constexpr int32_t kSoundGaugeWarning = 347, kSoundGaugeCritical = 348;
    static constexpr float kGaugeShowSeconds = 3.0f, kGaugeFadeSeconds = 1.5f;
    static constexpr float kEncumbranceWarning = 0.9f;
    // The other players' markers (menu sprites) and the join hints of the free pads.
    static constexpr int32_t kSpriteMateUp = MenuSprites::kMateUp, kSpriteMateDown = MenuSprites::kMateDown;
    static constexpr int32_t kSpriteMateDead = MenuSprites::kMateDead, kSpriteMateChat = MenuSprites::kMateChat;
    static constexpr int32_t kTextJoinPad = 0x10231EA, kTextJoinKeyboard = 0x1023254;
    static constexpr int32_t kKeyboardController = 4;
    static constexpr float kJoinHintSeconds = 30.0f, kXpHintSeconds = 10.0f;
    // The experience hint in the camp once its tutorial was seen: two lines (pads, or keyboard and mouse)
    // ending at x 1881.6 from y 918, fading out over the hint's last 2.5 s.
    static constexpr int32_t kTextXpPad = 0x102382B, kTextXpPad2 = 0x102382C;
    static constexpr int32_t kTextXpKeyboard = 0x102382D, kTextXpKeyboard2 = 0x102382E;
    static constexpr float kXpHintX = 1881.6f, kXpHintY = 918.0f, kXpHintFadeSeconds = 2.5f;
    static constexpr uint32_t kJoinHintColour = 0x7F5700u;
    static constexpr int32_t kLineCapacity = 96; // glyphs of a formatted line
    static constexpr int32_t kLinePool = 24;     // formatted lines kept for a frame's drawing

    // The level's hint timers start over (the main game at each level load; the first HUD's).
    static void ResetLevelTimers();
    float GetJoinHintTime() const { return m_fJoinHintTime; }
    float GetXpHintTime() const { return m_fXpHintTime; }
    // The hint timers as a saved HUD state gives them back.
    void SetHintTimes(float fJoin, float fXp)
    {
        m_fJoinHintTime = fJoin;
        m_fXpHintTime = fXp;
    }
    // A marker's turn (radians) for a clamped point: pi at the left edge, 0 at the right one, pi / 2 at the
    // top, -pi / 2 at the bottom, 0 inside.
    static float MarkerAngle(float x, float y, float fMinX, float fMaxX, float fMinY, float fMaxY);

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
        // The session's other players, the pads in use and the display (the first HUD's markers and
        // join hints); false: nothing of the party is shown.
        bool (*pfnReadParty)(const CPersonnage* pPlayer, SPartyView& out) = nullptr;
    };
    static SPlayerSources SetPlayerSources(const SPlayerSources& sources);
    static SPlayerSources GameSources();
    // The quick list's scan of a player's inventory: every slot in use, in slot order, whose item is known,
    // not above the player's level, not in state 3 and filed under "FAST_INVENTORY".
    static int32_t ReadQuickTypes(const CPersonnage* pPlayer, int32_t* pTypes, int32_t* pHandles, int32_t nCapacity);
    // The session's other players (not local, not underground) with their names, states and projected
    // heads, and the pads the local players use.
    static bool ReadParty(const CPersonnage* pPlayer, SPartyView& out);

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
    const SPartyView& GetParty() const { return m_Party; }

private:
    void CycleQuickItem();
    void DrawLifeBar(float fFrameTime);
    void DrawStaminaBar() const;
    void DrawPortrait(const SBarPlace& place, bool bDown) const;
    void DrawQuickInventory() const;
    void DrawQuickCountAndName(const SQuickPlace& place, bool bSplit) const;
    bool DrawDeathOverlay();
    void DrawAmmunition() const;
    void DrawBuffs();
    void DrawGauges();
    void DrawGaugeIcon(int32_t nSprite, int32_t nOverlay, float x, float y, float fValue, uint32_t nTint, bool bWarning,
                       bool bCritical, float fOverlayPulse, float fTime, int32_t nPercent);
    void DrawXpHint();
    void DrawTeammateMarkers();
    void DrawJoinHints(float fFrameTime);
    // A line of the frame's pool: the text (may be null) followed by the formatted 8-bit suffix.
    const GlyphCode* FormatLine(const GlyphCode* pText, const char* pSuffix);
    void FollowLayer(const CEIHM_MenuList& menus);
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
    SPartyView m_Party;
    bool m_bHasParty = false;
    float m_fJoinHintTime = kJoinHintSeconds;
    float m_fXpHintTime = kXpHintSeconds;
    float m_fGaugePulse = 0.0f;
    float m_fEncumbrancePulse = 0.0f;
    float m_fLastEncumbrance = 0.0f;
    float m_fEncumbranceTime = 0.0f;
    float m_aLastGauge[2] = {1.0f, 1.0f};
    float m_aGaugeTime[2] = {};
    GlyphCode m_aLines[kLinePool][kLineCapacity] = {};
    int32_t m_nLines = 0;
    float m_fReturnTime = 0.0f; // seconds left of the return countdown
    int32_t m_nReturnMode = 0;  // 0 none, else the result shown (1 or 2)
    int32_t m_nOwnLayer = -1;   // the layer it opened in
};
