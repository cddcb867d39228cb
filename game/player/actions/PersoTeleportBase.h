#pragma once
// CPersoComponent_TeleportBase: the trips between the level's paired locators. It watches for the base's
// door ("POS_BUNKER_IN" outside, "POS_BUNKER_OUT" inside; in game modes 1 and 3 only, the way in once the
// quest "QUEST_ID_S01E02" is completed) or one of seven teleporter pairs within 100 units of the player,
// tells the interaction prompt what it found (message 151), and on message 152 (the use action) or 153
// (fast travel from the map) performs the trip behind a fade: 0.5 s to black, 0.2 s black with the move in
// it, 0.5 s back. Every locally simulated player goes (the first exactly to the far end, the others spread
// within 150 units), and so do the NPCs that follow them. The base position (where the door leads back)
// is saved with the character as "TeleportBarskBasePos". Gameplay half only. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/player/character/PersoComponents.h"

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

// Message 151's answer: the flags in bytes 0 to 2, then the in and out points (28 bytes).
struct STeleportQuery
{
    uint8_t bCanGoIn = 0;
    uint8_t bCanGoOut = 0;
    uint8_t bNearDoor = 0;
    uint8_t nPad = 0;
    float afIn[3] = {};
    float afOut[3] = {};
};
static_assert(sizeof(STeleportQuery) == 28);

class CPersoComponent_TeleportBase : public CPersoComponent
{
public:
    static constexpr int32_t kMessageQuery = 151;
    static constexpr int32_t kMessageStart = 152;
    static constexpr int32_t kMessageFastTravel = 153;
    static constexpr int32_t kMessageBasePosition = 154;
    static constexpr int32_t kMessageTeleported = 156;
    static constexpr int32_t kMessagePosition = 12;
    static constexpr int32_t kDrawFollow = 74;
    static constexpr uint16_t kEventFollowerMove = 281;
    static constexpr int32_t kPairs = 7;
    static constexpr int32_t kMaxTravellers = 10;
    static constexpr int32_t kMaxFollowers = 32;
    static constexpr float kNearRange2 = 10000.0f; // 100 units
    static constexpr float kSpreadRadius = 150.0f;
    static constexpr float kFadeTime = 0.5f;
    static constexpr float kBlackTime = 0.2f;
    static constexpr float kMoveTime = 0.1f; // the move happens when the black time passes this
    static constexpr float kImmunity = 2.0f;
    static constexpr int32_t kUndergroundTrophy = 35;
    static constexpr const char* kBunkerIn = "POS_BUNKER_IN";
    static constexpr const char* kBunkerOut = "POS_BUNKER_OUT";
    static constexpr const char* kBunkerQuest = "QUEST_ID_S01E02";
    static constexpr const char* kBaseSoundEnvironment = "SOUND_ENVIRONMENT_BASE";
    static constexpr const char* kElement = "TeleportBarskBasePos";
    // The entry and exit locators of the teleporter pairs, in the order they are looked for.
    static constexpr const char* kPairNames[kPairs][2] = {
        {"POS_ENTRY_TELEPORT_LAB", "POS_EXIT_TELEPORT_LAB"}, {"POS_ENTRY_TELEPORT_A", "POS_EXIT_TELEPORT_A"},
        {"POS_ENTRY_TELEPORT_B", "POS_EXIT_TELEPORT_B"},     {"POS_ENTRY_TELEPORT_C", "POS_EXIT_TELEPORT_C"},
        {"POS_ENTRY_TELEPORT_D", "POS_EXIT_TELEPORT_D"},     {"POS_ENTRY_TELEPORT_E", "POS_EXIT_TELEPORT_E"},
        {"POS_ENTRY_TELEPORT_F", "POS_EXIT_TELEPORT_F"}};

    enum EPhase : int32_t
    {
        e_Phase_Watching = 0,
        e_Phase_FadingOut = 1,
        e_Phase_Travelling = 2,
        e_Phase_FadingIn = 3,
    };

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass() { CGameplayClass::Reset(); }
        void Reset() override;
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

        // The locators near the player: the base's door in modes 1 and 3, else the first teleporter pair.
        void Scan();
        void StartTeleport();
        // The moves of the trip: out (when can go out) then in (when can go in).
        void Travel();
        void Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) const;
        void Load(const tinyxml2::XMLDocument& doc, const tinyxml2::XMLElement* pParent);

        const SVec3& GetBasePosition() const { return m_vBase; }
        bool CanGoIn() const { return m_bCanGoIn != 0; }
        bool CanGoOut() const { return m_bCanGoOut != 0; }
        bool IsNearDoor() const { return m_bNearDoor != 0; }
        bool IsBaseUnlocked() const { return m_bBaseUnlocked != 0; }
        int32_t GetPairIndex() const { return m_nPair; }
        int32_t GetPhase() const { return m_nPhase; }
        float GetPhaseTimer() const { return m_fTimer; }
        const SVec3& GetInPoint() const { return m_vIn; }
        const SVec3& GetOutPoint() const { return m_vOut; }

    private:
        // Everyone to the destination: the travellers (the first exactly there, the handed position to the
        // others) and the NPCs following them.
        void Move(const SVec3& vDestination, const SVec3* pHandOver);
        // The near test of a pair of locator names.
        bool FindNearPair(const char* pEntry, const char* pExit);

        SVec3 m_vBase;
        SVec3 m_vIn;
        SVec3 m_vOut;
        uint8_t m_bCanGoIn = 0;
        uint8_t m_bCanGoOut = 0;
        uint8_t m_bNearDoor = 0;
        uint8_t m_bBaseUnlocked = 0;
        int32_t m_nPair = -1;
        int32_t m_nPhase = e_Phase_Watching;
        float m_fTimer = 0.0f;
    };

    static constexpr float kDefaultBase[3] = {-651.0f, 0.0f, 9914.0f};

    CPersoComponent_TeleportBase();
    CGameplayClass* GetTeleport() const { return static_cast<CGameplayClass*>(GetGameplay()); }
};
