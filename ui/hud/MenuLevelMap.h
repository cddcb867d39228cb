#pragma once
// The level map (menu index 29): the running level's map picture under its fog of war, with the players'
// icons and the quest markers, at one of four zoom levels (the last one a corner minimap). In the camp it
// has a second mode, bunker travel: the revealed bunker entrances show as buttons on the map, and choosing
// one sends the first player there. The map turns with the game camera. What the map reads of the game
// (the first player, the camera, the level's area, the fog, the quest tracker) and what it asks of it goes
// through its sources; the game's own are installed by default, tests install theirs. Main thread only.
//
// Map space: a world coordinate c maps to (c + 32000) / 64000 (x for u, z for v).
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CMenuLevelMap final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuLevelMap;
    static constexpr int32_t kMaxMarkers = 50;
    static constexpr int32_t kMaxBunkers = 32;
    static constexpr int32_t kZoomLevels = 4;
    static constexpr int32_t kNoEntity = -2;      // a marker of no entity; also an empty slot
    static constexpr float kDefaultMarkerScale = 0.3f;
    static constexpr int32_t kCodeClose = 1000;
    static constexpr float kWorldHalf = 32000.0f; // the world spans -32000..32000 on each axis
    static constexpr float kWorldSpan = 64000.0f;
    // Tuning values: the closest zoom, the minimap's zoom and its centre.
    static constexpr int32_t kTuningZoomNear = 142;
    static constexpr int32_t kTuningZoomMinimap = 143;
    static constexpr int32_t kTuningMinimapX = 144;
    static constexpr int32_t kTuningMinimapY = 145;
    // Input actions of the map's pad: the map action closes it, the zoom action steps the zoom level.
    static constexpr int32_t kActionMap = 35;
    static constexpr int32_t kActionZoom = 37;
    // The minimap's clip zone rectangle in the design (edge values 4 and 4).
    static constexpr float kMinimapX0 = 1387.0f, kMinimapY0 = 569.0f, kMinimapX1 = 1879.0f, kMinimapY1 = 1048.0f;
    static constexpr float kZoomEasing = 8.0f;
    // Sounds: opening, closing, travelling to a bunker.
    static constexpr int32_t kSoundOpen = 261;
    static constexpr int32_t kSoundClose = 262;
    static constexpr int32_t kSoundTravel = 337;
    // Gameplay message to the first player: travel to the bunker at the position (3 floats).
    static constexpr int32_t kMsgTravelToBunker = 153;
    // Icons: menu sprite table entries for the players, the interface sprite of a building under
    // construction, the bunker button's lit mark.
    static constexpr int32_t kSpriteFirstPlayer = 54;
    static constexpr int32_t kSpritePlayer = 55;
    static constexpr int32_t kSpritePlayerDown = 56;
    static constexpr int32_t kSpritePlayerDownOrDead = 57;
    static constexpr int32_t kSpriteBunkerLit = 61;
    static constexpr int32_t kSpriteBunker = 0x103A0;
    static constexpr float kBunkerButtonSize = 96.0f;
    static constexpr uint32_t kUntintedColour = 0xFF808080u;
    static constexpr int32_t kPromptTextId = 0x102320C;
    // Main game states the map sets: menu over the running game while bunker travel is open, play after.
    static constexpr int32_t kMainStateMenu = 0;
    static constexpr int32_t kMainStatePlay = 1;
    static constexpr int32_t kActionStateDown = 21;

    enum EMode : int32_t
    {
        e_Mode_Map = 0,
        e_Mode_BunkerTravel = 1,
    };

    struct SMapMarker
    {
        int32_t nNetworkId = kNoEntity; // the entity the marker belongs to; kNoEntity for none
        float afPosition[3] = {};       // world position (x and z used)
        int32_t nSpriteId = 0;          // the icon's packed sprite id
        int32_t nObjective = -1;        // the current quest's objective it belongs to; -1 none
        float fScale = kDefaultMarkerScale;
    };

    struct SZoomLevel
    {
        float fZoom = 1.0f;      // half-size of the view in units of 100 world units
        float fCentreX = 0.5f;   // screen position of the view centre, fractions of the display
        float fCentreY = 0.5f;
        bool bFollowPlayer = true;
        int32_t nClipZone = -1;  // the clip zone of the drawing; -1 none
    };

    // What the map reads of the game and asks of it. A null entry answers "nothing" (no player, no level,
    // hidden, ...) and asks nothing.
    // A building's icon on the map: its world position and the packed sprite id of its record's map icon.
    struct SMapIcon
    {
        float afPosition[3] = {};
        int32_t nSprite = -1;
    };
    static constexpr int32_t kMaxBuildingIcons = 4096;
    // A building whose info's time (its 64-bit value, seconds of the engine clock) lies ahead shows this
    // sprite in place of its record's map icon.
    static constexpr int32_t kSpriteUnderConstruction = 0x1042D;
    // A character's icon on the map: its world position, its description's map icon ("Icon2D") and whether
    // it offers the first player a quest now (camp only: such a one shows wherever it is, with the
    // quest-available mark; the others only where the fog is revealed).
    struct SNpcIcon
    {
        float afPosition[3] = {};
        int32_t nSprite = -1;
        bool bOffersQuest = false;
    };
    static constexpr int32_t kMaxNpcIcons = 256;
    // The characters the map lists: in the camp, descriptions 0-255 with a map icon that talk or answer
    // draw message 74 with its two flags set; elsewhere, descriptions 0-999 with a map icon and both flags.
    static constexpr int32_t kCampNpcDescriptions = 256;
    static constexpr int32_t kNpcDescriptions = 1000;
    static constexpr int32_t kMsgMapFlags = 74; // draw, 8 bytes out: the first two bytes the map's flags
    static constexpr int32_t kSpriteQuestAvailable = 59;
    // The entity debug display (the network debug display's switch): every entity a small square in its
    // owner peer's colour, or, for an entity that carries an item of the game data (draw message 175), that
    // item's icon.
    struct SDebugEntity
    {
        float afPosition[3] = {};
        int32_t nOwner = -1;
        int32_t nItemIcon = -1; // the carried item's icon (a packed sprite id); -1 none
    };
    static constexpr int32_t kMsgCarriedItem = 175;  // draw, int32 out: the id of the item an entity carries
    static constexpr float kDebugItemIconSize = 24.0f; // an item's icon is drawn this wide
    static constexpr int32_t kMaxDebugEntities = 4096;
    static constexpr float kDebugSquareSize = 5.0f;
    static constexpr uint32_t kDebugSquareAlpha = 0xBF000000u;
    static constexpr uint32_t kDebugOwnerColours[7] = {0xFF808080u, 0xFF008080u, 0xFF800080u, 0xFF808000u,
                                                       0xFF800000u, 0xFF008000u, 0xFF000080u};
    static constexpr uint32_t kDebugOtherOwnerColour = 0xFF404040u;
    // The square's colour for an owner peer (alpha 0xBF).
    static uint32_t DebugOwnerColour(int32_t nOwner);

    struct SSources
    {
        // The first player's position and facing direction; false without one.
        bool (*pfnGetFirstPlayer)(float* pPosition3, float* pForward3) = nullptr;
        // The other players (index 1 on): position and icon state (0 up, 1 down, 2 down or dead); false
        // past the last.
        bool (*pfnGetOtherPlayer)(int32_t nIndex, float* pPosition3, int32_t* pState) = nullptr;
        // The game camera's right and forward vectors; false without a camera.
        bool (*pfnGetCameraAxes)(float* pRight3, float* pForward3) = nullptr;
        int32_t (*pfnGetLevelKind)() = nullptr;
        // The level map's size and centre in world units; false without a level map.
        bool (*pfnGetLevelArea)(float* pWidth, float* pHeight, float* pCentreX, float* pCentreZ) = nullptr;
        bool (*pfnIsRevealed)(const float* pPosition3) = nullptr;
        // The level's bunker entrances, at most nCapacity positions written; their number.
        int32_t (*pfnCollectBunkers)(float* pOut3, int32_t nCapacity) = nullptr;
        // The tracked quest's objective states into pStates (nCount); false without a tracker or for a
        // quest the game data does not know.
        bool (*pfnGetObjectiveStates)(int32_t* pStates, int32_t nCount) = nullptr;
        bool (*pfnEntityExists)(int32_t nNetworkId) = nullptr;
        void (*pfnTravelToBunker)(const float* pPosition3) = nullptr;
        void (*pfnSetMainGameState)(int32_t nState) = nullptr;
        // The fog map rebuilds its picture; the fog map drawn under the icons.
        void (*pfnRebuildFog)() = nullptr;
        void (*pfnDrawFog)() = nullptr;
        // The pad's input action pressed this frame.
        bool (*pfnActionPressed)(int32_t nPad, int32_t nAction) = nullptr;
        // The camp's shown buildings whose record has a map icon, then the building the first player carries
        // to place it (shown or not), at most nCapacity; their number.
        int32_t (*pfnCollectBuildingIcons)(SMapIcon* pOut, int32_t nCapacity) = nullptr;
        // The listed characters the map shows for that level kind (see SNpcIcon), at most nCapacity; their
        // number.
        int32_t (*pfnCollectNpcIcons)(bool bCamp, SNpcIcon* pOut, int32_t nCapacity) = nullptr;
        // The entity debug display is on; the active entities with their owner peers, at most nCapacity.
        bool (*pfnIsEntityDebugDisplay)() = nullptr;
        int32_t (*pfnCollectDebugEntities)(SDebugEntity* pOut, int32_t nCapacity) = nullptr;
    };
    // The first player's arrow: its heading on the ground (acos(-forward.z), negated when forward.x > 0)
    // turned with the map; radians.
    static float ArrowAngle(const float* pForward3, float fMapRotation);
    // The game's own sources (the default).
    static SSources GameSources();
    // Installs sources; returns the previous ones.
    static SSources SetSources(const SSources& sources);

    CMenuLevelMap();
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuLevelMap>(); }
    // The registered screen; null without a registry or while the slot holds another screen.
    static CMenuLevelMap* Get();

    // A marker: copied into the next slot; ignored (false) when 50 are held.
    bool AddMarker(const SMapMarker& marker);
    void ClearMarkers() { m_nMarkerCount = 0; }
    int32_t GetMarkerCount() const { return m_nMarkerCount; }
    const SMapMarker& GetMarker(int32_t n) const { return m_aMarkers[n]; }
    // The same on the registered map (nothing without it).
    static bool AddLevelMarker(const SMapMarker& marker);
    static void ClearLevelMarkers();

    // A world point on the screen (design units) with the origin in map space; with the view's centre.
    void ProjectToMap(const float* pWorld3, float fOriginU, float fOriginV, float* pX, float* pY) const;
    void ProjectToScreen(const float* pWorld3, float* pX, float* pY) const;

    // The level's bunker entrances collected at each level load: the list emptied first, then refilled
    // (camp only; at most 32).
    void CollectBunkerPositions();
    static void CollectLevelBunkers();
    int32_t GetBunkerCount() const { return m_nBunkerCount; }
    const float* GetBunkerPosition(int32_t n) const { return m_aBunkers[n]; }
    // Bunker positions the fog shows as revealed.
    int32_t CountRevealedBunkers() const;

    // What the opener sets before it pushes the map: its mode and the pad of the player that opened it.
    void SetOpening(int32_t nMode, int32_t nPad);
    int32_t GetMode() const { return m_nMode; }
    int32_t GetPad() const { return m_nPad; }
    int32_t GetZoomLevel() const { return m_nZoomLevel; }
    float GetZoom() const { return m_fZoom; }
    const SZoomLevel& GetZoomLevelRecord(int32_t n) const { return m_aZoomLevels[n]; }
    // The view window in map space: u0, v0, u1, v1.
    void GetView(float* pOut4) const;
    float GetRotation() const { return m_fRotation; }
    // The bunker button shown at the bunker; its centre on the screen.
    bool IsBunkerButtonShown(int32_t n) const { return n >= 0 && n < kMaxBunkers && m_abBunkerShown[n]; }
    void GetBunkerButtonCentre(int32_t n, float* pX, float* pY) const;

    void Update(float dt) override;
    void DrawMain() override;
    void Open() override;
    void OnClosed() override;
    void SelectMenu(int32_t nCode) override;
    void ClearData() override { m_nPad = -1; }
    bool IsBlocking() const override { return m_nMode == e_Mode_BunkerTravel; }

    // The view from the zoom level, the player and the camera.
    void UpdateView();

private:
    void LayOutZoomLevels();
    void UpdateBunkerButtons();
    void DrawMarkers();
    void DrawPlayers();
    void DrawBuildingIcons();
    void DrawNpcIcons(bool bCamp);
    void DrawDebugEntities();
    // The map stands in the first player's HUD's layer while that HUD is stacked.
    void TakeHudLayer();

    int32_t m_nPad = -1;
    int32_t m_nMode = e_Mode_Map;
    float m_fZoom = 1.0f;
    int32_t m_nSavedZoomLevel = 0;
    int32_t m_nZoomLevel = 0;
    float m_fLevelU0 = 0.0f, m_fLevelU1 = 1.0f, m_fLevelV0 = 0.0f, m_fLevelV1 = 1.0f;
    bool m_bJustOpened = false;
    int16_t m_nMarkerCount = 0;
    SMapMarker m_aMarkers[kMaxMarkers];
    float m_fViewU0 = 0.0f, m_fViewV0 = 0.0f, m_fViewU1 = 1.0f, m_fViewV1 = 1.0f;
    float m_aRotation[4] = {1.0f, 0.0f, 0.0f, 1.0f}; // rows: right, forward on the ground
    float m_fRotation = 0.0f;
    float m_fViewScale = 540.0f;
    float m_fCentreX = 960.0f, m_fCentreY = 540.0f;
    SZoomLevel m_aZoomLevels[kZoomLevels];
    int32_t m_nBunkerCount = 0;
    float m_aBunkers[kMaxBunkers][3] = {};
    bool m_abBunkerShown[kMaxBunkers] = {};
    float m_aBunkerButtons[kMaxBunkers][2] = {}; // centres on the screen
    int32_t m_nBunkerHighlight = -1;
    int32_t m_nMinimapZone = -1;
};
