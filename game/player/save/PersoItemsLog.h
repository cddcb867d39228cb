#pragma once
// CPersoComponent_ItemsLog: for every item type the player obtained, the three quests (raids, or the
// camp) in which it obtained the most of it in one play. Gains arrive as the items event (295) on the peer
// that simulates the player and are summed per item for the play; a save folds the sums into the rows
// (under the quest being played) and writes them as "itemslog"; a load reads them back. Fixed arrays
// only: nothing is allocated after construction. Main thread only.
#include <cstdint>

#include "game/player/character/PersoComponents.h"

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

struct SItemsLogPair
{
    int32_t nQuestId = 0;
    int32_t nCount = 0;
};

struct SItemsLogGain
{
    int32_t nItemId = 0;
    int32_t nCount = 0;
};

struct SItemsLogRow
{
    int32_t nItemId = 0; // HashStringId of the item, 0 in a free row
    int32_t nIndex = -1; // database index, -1 in a free row
    SItemsLogPair aPairs[3];
    int32_t nPairs = 0;
};

// Message 100's payload: the rows in row order, at most nCapacity; their number out.
struct SItemsLogList
{
    const SItemsLogRow** ppRows = nullptr;
    int32_t nCapacity = 0;
    int32_t nCount = 0;
};

class CPersoComponent_ItemsLog : public CPersoComponent
{
public:
    static constexpr int32_t kMaxRows = 1024;
    static constexpr int32_t kMessageList = 100;
    static constexpr const char* kElement = "itemslog";
    static constexpr const char* kCampQuest = "QUEST_ID_CAMP";

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass();
        // The rows, their order and the pending gains are forgotten (a load refills the rows).
        void Reset() override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

        // A gain of the item (its id): summed with the pending one of that item; the 1,025th distinct
        // item of a play is dropped.
        void AddGain(int32_t nItemId, int32_t nCount);
        // The pending sums offered to the rows under the quest: a quest's pair keeps its larger count, a
        // larger haul than a pair's takes its place (the third falls off). Items the database does not
        // know, or whose index is 1,024 or more, have no row: dropped with a debug line.
        void Fold(int32_t nQuestId);
        // The "itemslog" element under the parent (the document when none), after folding under the
        // quest (message 130: the quest being played).
        void Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent, int32_t nQuestId);
        // The quest of the level being played (the camp's when none).
        static int32_t GetPlayedQuest();
        // The first "itemslog" under the parent (the document when none): unknown items and quests are
        // skipped.
        void Load(const tinyxml2::XMLDocument& doc, const tinyxml2::XMLElement* pParent);

        int32_t GetRowCount() const { return m_nOrder; }
        // The row at that place of the row order, null outside it.
        const SItemsLogRow* GetRowAt(int32_t n) const;
        int32_t GetPendingCount() const { return m_nPending; }

    private:
        SItemsLogRow m_aRows[kMaxRows];
        uint16_t m_aOrder[kMaxRows];
        int32_t m_nOrder = 0;
        SItemsLogGain m_aPending[kMaxRows];
        int32_t m_nPending = 0;
    };

    CPersoComponent_ItemsLog();
    CGameplayClass* GetLog() const { return static_cast<CGameplayClass*>(GetGameplay()); }
};
