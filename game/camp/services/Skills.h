#pragma once
// CGameComponent_Skills (kind 37): one {step, progress} entry per skill of the game database, growing in
// steps of four on the entity's owner and only by request (event 311 with the values the requester saw);
// the owner sends the whole table to every peer (event 313) after each request. On the camp entity it
// holds the camp's skills, on a player character and on each workshop building their own. Saved as
// "Skills_Info". Gameplay half only. Main thread only.
#include <cstdint>
#include <vector>

#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameComponent.h"

class CGameComponent_Skills : public CGameComponent
{
public:
    static constexpr int32_t kStepsPerLevel = 4;
    static constexpr int32_t kHighestStep = 255;      // the step byte never wraps
    static constexpr int32_t kMaxListed = 512;        // entries a received table is read into
    static constexpr int32_t kMessageEntries = 123;   // fills 2 bytes {step, progress} per skill
    static constexpr int32_t kMessageStepGained = 124; // to the own entity after an accepted step

    struct SEntry
    {
        uint8_t nStep = 0;
        uint8_t nProgress = 0;
    };

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        void Reset() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;

        int32_t GetCount() const { return int32_t(m_Entries.size()); }
        // The entry of a skill; {0, 0} outside the table.
        SEntry GetEntry(int32_t nSkill) const;
        // Sets an entry (the table's size stays); false outside the table.
        bool SetEntry(int32_t nSkill, SEntry entry);
        // Event 313 to every peer with every entry that is not {0, 0}.
        void SendTable() const;

    private:
        friend class CGameComponent_Skills;
        void StepRequest(const void* pData, int32_t nLength);
        void ReceiveTable(const void* pData, int32_t nLength);
        void Save(void* pPayload, int32_t nLength) const;
        void Load(void* pPayload, int32_t nLength);

        std::vector<SEntry> m_Entries;
    };

    // The table takes one entry per skill of the game database loaded now.
    CGameComponent_Skills();
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
};
