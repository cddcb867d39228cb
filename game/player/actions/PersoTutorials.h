#pragma once
// CPersoComponent_Tutorials: which of the game's 25 tutorials the player has seen, the ones due (a queue
// without duplicates) and when to show them. Each frame it watches the player's situation (movable
// objects nearby, hunger, thirst, weight, health, a gun in hand, the workshops, an escorted NPC, the map
// and quests) and requests the tutorials that fit; the first queued one is shown on the tutorial screen
// once a second while the player is free in play and no enemy near a local player targets one. Showing it
// marks it seen for every local player. Other code requests one with message 145. Seen flags and queue are
// saved with the character as "Tutorials". Gameplay half only; each peer keeps its own players'.
#include <cstdint>

#include "game/player/character/PersoComponents.h"

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

enum ETutorial : int32_t
{
    e_Tutorial_Hunger = 0,
    e_Tutorial_Thirst = 1,
    e_Tutorial_Encumbrance = 2,
    e_Tutorial_HungerCritical = 3,
    e_Tutorial_ThirstCritical = 4,
    e_Tutorial_EncumbranceCritical = 5,
    e_Tutorial_HungerThirstZero = 6,
    e_Tutorial_Health = 7,
    e_Tutorial_Craft = 8,
    e_Tutorial_Inventory = 9,
    e_Tutorial_Map = 10,
    e_Tutorial_Quests = 11,
    e_Tutorial_WorkshopBuild = 12,
    e_Tutorial_WorkshopCraft = 13,
    e_Tutorial_WorkshopUpgrade = 14,
    e_Tutorial_WorkshopRepair = 15,
    e_Tutorial_WorkshopSkill = 16,
    e_Tutorial_Picklock = 17,
    e_Tutorial_MobileObject = 18,
    e_Tutorial_ThreatJauge = 19,
    e_Tutorial_Defenses = 20,
    e_Tutorial_XP = 21,
    e_Tutorial_Shoot = 22,
    e_Tutorial_EliteQuests = 23,
    e_Tutorial_VipFollow = 24,
    e_Tutorial_Count = 25,
};

class CPersoComponent_Tutorials : public CPersoComponent
{
public:
    static constexpr int32_t kMessageRequest = 145; // int32 tutorial
    static constexpr int32_t kMessageSetSeen = 146; // int32 tutorial
    static constexpr int32_t kMessageQuery = 147;   // {int32 tutorial in, byte seen out}, 8 bytes
    static constexpr int32_t kTuningGaugeThreshold = 127; // "Perso Jauge pourcentage commence appliquer modificateurs"
    static constexpr float kDisplayInterval = 1.0f;
    static constexpr float kFirstObjectCheck = 15.0f;
    static constexpr float kObjectCheckInterval = 3.0f;
    static constexpr float kObjectRange = 2000.0f;
    static constexpr float kEscortRange = 500.0f;
    static constexpr float kThreatRange = 2000.0f;
    static constexpr float kThreatHeight = 200.0f;
    static constexpr float kMapDelay = 10.0f; // seconds of unpaused play
    static constexpr int32_t kDrawFollow = 74;
    static constexpr const char* kElement = "Tutorials";
    static constexpr const char* kWorkshopQuest = "QUEST_ID_S01E03";
    static constexpr const char* kNames[e_Tutorial_Count] = {
        "Hunger",           "Thirst",          "Encumbrance",      "Hunger_Critical", "Thirst_Critical",
        "Encumbrance_Critical", "HungerThirst_Zero", "Health",     "Craft",           "Inventory",
        "Map",              "Quests",          "Workshop_Build",   "Workshop_Craft",  "Workshop_Upgrade",
        "Workshop_Repair",  "Workshop_Skill",  "Picklock",         "Mobile_Object",   "Threat_Jauge",
        "Defenses",         "XP",              "Shoot",            "Elite_Quests",    "VIP_Follow"};

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass() { CGameplayClass::Reset(); }
        void Reset() override;
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

        // Queues the tutorial unless it is seen or queued; numbers outside 0..24 are ignored.
        void Request(int32_t nTutorial);
        void SetSeen(int32_t nTutorial);
        bool IsSeen(int32_t nTutorial) const;
        int32_t GetQueueCount() const { return m_nQueued; }
        int32_t GetQueued(int32_t n) const { return n >= 0 && n < m_nQueued ? m_anQueue[n] : -1; }
        // The first queued tutorial shown (when not seen yet) and marked seen for every local player.
        void Display();
        void Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) const;
        void Load(const tinyxml2::XMLDocument& doc, const tinyxml2::XMLElement* pParent);

    private:
        void CheckTriggers();
        bool CanDisplay() const;

        uint8_t m_abSeen[e_Tutorial_Count] = {};
        int32_t m_anQueue[e_Tutorial_Count] = {};
        int32_t m_nQueued = 0;
        float m_fDisplayTimer = kDisplayInterval;
        float m_fObjectTimer = kFirstObjectCheck;
        float m_fEscortTimer = 1.0f;
    };

    CPersoComponent_Tutorials();
    CGameplayClass* GetTutorials() const { return static_cast<CGameplayClass*>(GetGameplay()); }
};
