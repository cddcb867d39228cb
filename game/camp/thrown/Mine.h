#pragma once
// Land mines (entity type 2015): a CGameEntity_Mine with its one CGameComponent_Mine, taken from the
// level's pools when a player lays a mine or the debug key asks for one. Message 197 places the mine (its
// position, its mine item and its damage multiplier travel in the replicated 20-byte state); network
// event 261 gives the mine back to the player who picks it up (event 295 to that player's owner) and
// releases the entity. The mines in play are listed in a table of 200, which answers whether a mine lies
// at a point. Where the mine is simulated it checks ten times a second for hostile characters within its
// item's detection radius, then explodes (TriggerBlast, game/camp/thrown/Explosions.h) and is released.
// Main thread only.
#include <cstdint>

#include "game/camp/thrown/ThrownPresentation.h"
#include "game/fx/trails/FxSparkBursts.h"

#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/InteractionMessages.h"
#include "game/entities/entity/GameEntity.h"

// The replicated state of a mine, the same 20 bytes in both halves, little-endian in the order of the fields.
struct SMineState
{
    static constexpr int32_t kBytes = 20;
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    int16_t nItem = 0;              // game data index of the mine item
    uint8_t aSpare[2] = {0, 0};
    float fDamageMultiplier = 1.0f; // multiplies the explosion damage

    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, afPosition), Get(in, nItem), Get(in, aSpare), Get(in, fDamageMultiplier);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, afPosition), Put(out, nItem), Put(out, aSpare), Put(out, fDamageMultiplier);
    }
};
static_assert(sizeof(SMineState) == 20, "the mine state is 20 bytes");

// Message 197's payload (20 bytes): position, item index (16 bits kept), damage multiplier.
struct SMinePlacement
{
    float afPosition[3];
    int32_t nItem;
    float fDamageMultiplier;
};
static_assert(sizeof(SMinePlacement) == 20, "message 197 carries 20 bytes");

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

class CGameComponent_Mine : public CGameComponent
{
public:
    static constexpr int32_t kMessagePlace = 197;
    static constexpr uint16_t kEventPickUp = SPickUpEvent::kId; // SPickUpEvent
    static constexpr float kCheckPeriod = 0.1f;       // seconds between two detection checks
    static constexpr float kBlastNoiseRadius = 1000.0f;
    static constexpr float kBlastNoise = 0.1f;
    static constexpr float kBlastSecondRadiusExtra = 100.0f;
    static constexpr int32_t kBlastHitKind = 42;
    static constexpr int32_t kSavedNameCapacity = 512; // the "item" text keeps at most 511 characters
    static constexpr float kFullTurn = 6.28f;

    CGameComponent_Mine();

    // The mine component of an entity, null when it has none.
    static CGameComponent_Mine* Of(CGameEntity* pEntity);
    const SMineState& GetGameplayState() const { return m_Gameplay.m_State; }
    const SMineState& GetDrawState() const { return m_Draw.m_State; }
    bool IsPlaced() const { return m_Gameplay.m_bPlaced != 0; }
    float GetCheckTimer() const { return m_Gameplay.m_fCheckTimer; }
    int32_t GetGridKey() const { return m_Draw.m_nGridKey; }
    const float* GetRotation() const { return m_Draw.m_afRotation; }
    // The blinking light's brightness, 0..1.
    float GetLightBrightness() const { return m_Draw.m_fLightBrightness; }

private:
    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass();
        void Reset() override;
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        SMineState m_State;
        uint8_t m_bPlaced = 0; // set by message 197, cleared once the entity has a network id
        float m_fCheckTimer = 0.0f; // seconds until the next detection check

    private:
        void PickUp(const void* pData, int32_t nLength);
        // True when a character that is neither a player nor of the players' team stands within the
        // radius (3D distance).
        bool DetectsHostile(float fRadius) const;
        // The blast at the mine, then the mine is released.
        void Explode(const struct SObjectRecord& item);
    };
    class CDrawClass : public CThrownObjectDraw
    {
    public:
        CDrawClass();
        void Reset() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        // A state that arrived this frame moves the entity to its position; the first known position puts
        // the entity in the entity grid. Then the mine is shown: its item's model at its position and turn
        // while the main view sees it, and its beacon's blink.
        void Update() override;
        // Leaves the entity grid.
        void Deactivate() override;
        SMineState m_State;
        float m_afRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // rows: a turn about the vertical axis
        SMineBeacon m_Beacon;         // the blinking red light
        float m_fLightBrightness = 0.0f; // of this frame's blink, 0 when dark

    private:
        void Save(void* pPayload, int32_t nLength) const;
        // The placed state: the gameplay half's where the mine is simulated, else the received one.
        const SMineState& ShownState() const;
        void Show(const SMineState& state);
    };
    // Owned by the component base; kept here by reference for the queries.
    CGameplayClass& m_Gameplay;
    CDrawClass& m_Draw;
};

class CGameEntity_Mine : public CGameEntity
{
public:
    static constexpr int32_t kTableSize = 200;
    static constexpr float kSamePlace = 0.1f; // units: a mine this near a point lies there

    CGameEntity_Mine();
    ~CGameEntity_Mine() override;
    void Reset() override;
    void Deactivate() override;
    void GetPosition(SEntityPosition* pOut) override;
    void SetPosition(const float* pPosition3);

    // The mines in play, in the order they came.
    static int32_t GetMineCount();
    static CGameEntity_Mine* GetMine(int32_t nIndex);
    // True when a listed mine lies within 0.1 units of the point.
    static bool IsMineAt(const float* pPoint3);

private:
    void LeaveTable();
    float m_afPosition[3] = {0.0f, 0.0f, 0.0f};
};

// The camp save's mines: SaveMines adds "mines" under the parent (the document itself when null) and has
// every mine of the table write its "mine" element there (draw message 130), in table order. LoadMines
// restores each "mine" of the parent's "mines" as a mine from the pools; a mine whose position is not a
// number, which lies where a mine already is, whose item is unknown or for which no pooled mine is free is
// skipped with a log line. Returns how many mines were restored.
void SaveMines(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* pParent);
int32_t LoadMines(const tinyxml2::XMLDocument& document, const tinyxml2::XMLElement* pParent);

// Installs the maker of the session's pooled mines (type 2015) from here on; Uninstall takes it away.
void InstallMinesInSession();
void UninstallMinesFromSession();
