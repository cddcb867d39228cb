#pragma once
// CGameComponent_GlobalLevel (kind 43): a level that grows in steps of four, on the entity's owner and only
// by request (event 325 with the level and progression the requester saw), on the camp entity (the camp
// level) and on each player character (its own level). Both halves hold a 2-byte block, the network state:
// level and progression, each kept XOR-masked. A replicated block never lowers what the gameplay half holds.
// The level is saved as "globalLevel" in the camp or character save. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"

class CGameComponent_GlobalLevel : public CGameComponent
{
public:
    static constexpr uint8_t kMask = 0xA7;            // both bytes, in memory and on the wire
    static constexpr int32_t kStepsPerLevel = 4;
    static constexpr int32_t kHighestLevel = 255;      // the level byte never wraps
    static constexpr int32_t kMessageQueryLevel = 125; // {int32 level, int32 progression}, unmasked
    static constexpr int32_t kMessageStepGained = 126; // to the own entity after an accepted step

    // The 8-byte answer of message 125.
    struct SLevelQuery
    {
        int32_t nLevel = 1;
        int32_t nProgression = 0;
    };

    // The network block, masked.
    // The replicated block: the level, then the progression.
    struct SBlock
    {
        static constexpr int32_t kBytes = 2;
        uint8_t nLevel;
        uint8_t nProgression;

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nLevel);
            Get(in, nProgression);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nLevel);
            Put(out, nProgression);
        }
    };

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        CDrawClass();
        void Reset() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void SetBlock(const SBlock& block) { m_Block = block; }
        int32_t GetLevel() const;
        int32_t GetProgression() const;

    private:
        SBlock m_Block;
    };

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        explicit CGameplayClass(CDrawClass* pDraw);
        void Reset() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        // Takes the other half's block only when it is as long as this one's and not below it.
        void CopyStateFrom(const CGC_GenericInterface* pOther) override;
        int32_t GetLevel() const;
        int32_t GetProgression() const;
        void Set(int32_t nLevel, int32_t nProgression);

    private:
        void LevelUpRequest(const void* pData, int32_t nLength);
        void Save(void* pPayload, int32_t nLength);
        void Load(void* pPayload, int32_t nLength);
        // The highest level the entity may reach: the game data's highest camp level on the camp entity.
        int32_t GetLevelCap() const;

        SBlock m_Block;
        CDrawClass* m_pDraw;
    };

    CGameComponent_GlobalLevel();
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
    CDrawClass* Draw() const { return static_cast<CDrawClass*>(GetDraw()); }
};
