#pragma once
// CGameComponent_Craft (kind 30): the crafting queue of a crafting station (the camp's workbench on the camp
// entity, each workshop building, each player character). Up to 16 orders wait; the first ones craft at
// the same time in the active slots (the owner's "MaxCrafts" stat, 1..16). Times are wall-clock seconds
// (GetSystemTimeSeconds), so a loaded order keeps its start. Only the owner changes the queue, on request
// (events 289 add, 290 cancel, 291 move to the front); every change is announced (299, 300, 301 to every
// peer), flagged in the 392-byte state block and followed by event 268 (the station's save request).
// Saved as "craft". Main thread only.
#include <cstdint>

#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameComponent.h"

class CGameComponent_Craft : public CGameComponent
{
public:
    static constexpr int32_t kMaxOrders = 16;
    static constexpr int32_t kMaxRecipes = 350;
    static constexpr int32_t kMessageView = 174;            // SView, answered by the presentation half

    // One order; start -1.0 not started, duration -1.0 not set.
    struct SOrder
    {
        int32_t nRecipeId = 0;
        uint8_t aPadding[4] = {};
        double fStart = -1.0;     // wall-clock seconds
        float fDuration = -1.0f;  // seconds
        uint8_t aPadding2[4] = {};

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nRecipeId);
            Get(in, aPadding);
            Get(in, fStart);
            Get(in, fDuration);
            Get(in, aPadding2);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nRecipeId);
            Put(out, aPadding);
            Put(out, fStart);
            Put(out, fDuration);
            Put(out, aPadding2);
        }
    };
    // The queue, the network state block of both halves when the component is networked: little-endian in
    // the order of the fields (the padding travels as it is).
    struct SQueue
    {
        static constexpr int32_t kBytes = 392;
        SOrder aOrders[kMaxOrders];
        uint16_t nCount = 0;
        uint16_t nActiveSlots = 1;
        int32_t nStationId = 0;

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            for (SOrder& o : aOrders)
                o.Read(in);
            Get(in, nCount);
            Get(in, nActiveSlots);
            Get(in, nStationId);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            for (const SOrder& o : aOrders)
                o.Write(out);
            Put(out, nCount);
            Put(out, nActiveSlots);
            Put(out, nStationId);
        }
    };
    static_assert(sizeof(SOrder) == 24 && sizeof(SQueue) == 392, "the queue block's wire layout");

    // The station's recipes: hashed id and index in the game database's recipe table.
    struct SRecipeTable
    {
        struct SEntry
        {
            int32_t nId = 0;
            int32_t nIndex = -1;
        };
        SEntry aEntries[kMaxRecipes];
        int32_t nCount = 0;
        bool bFilled = false; // filled once per station
        // Fills the table once for the station (nothing while the station id is 0 or the table is filled).
        void Fill(int32_t nStationId);
        // The recipe's entry; null when the station does not offer it.
        const SEntry* Find(int32_t nRecipeId) const;
    };

    // Message 174's answer.
    struct SView
    {
        const SRecipeTable* pRecipes = nullptr;
        const SQueue* pQueue = nullptr;
        uint16_t nCount = 0;
        uint16_t nActiveSlots = 0;
    };

    // The "MaxCrafts" stat of a station's owner (installed by the player subsystem; 1 without it).
    using FMaxCrafts = float (*)(CGameEntity* pStation);
    static FMaxCrafts SetMaxCraftsSource(FMaxCrafts pfnSource);

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        CDrawClass(SRecipeTable* pRecipes, bool bNetworked);
        void Reset() override;
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        const SQueue& GetQueue() const { return m_Queue; }
        void SetQueue(const SQueue& queue) { m_Queue = queue; }

    private:
        SQueue m_Queue;
        SRecipeTable* m_pRecipes;
    };

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass(SRecipeTable* pRecipes, CDrawClass* pDraw, bool bNetworked);
        void Reset() override;
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        const SQueue& GetQueue() const { return m_Queue; }

    private:
        // Whether the sender of the event being handled may change this station's queue (logged when not).
        bool SenderMayCraft(uint16_t nEventId) const;
        void Add(double fStart, float fWantedDuration, int32_t nRecipeId);
        void Cancel(int32_t nPosition, int32_t nRecipeId);
        void MoveToFront(int32_t nPosition, int32_t nRecipeId);
        // Takes the order at the position out (Cancel's steps 1 to 4).
        void Remove(int32_t nPosition, double fNow);
        void Regroup(double fNow);
        void UpdateActiveSlots();
        float RecipeTime(int32_t nRecipeId) const;
        void Announce(uint16_t nEventId, const SOrder& order) const;
        void Changed();
        void Save(void* pPayload, int32_t nLength) const;
        void Load(void* pPayload, int32_t nLength);

        SQueue m_Queue;
        SRecipeTable* m_pRecipes;
        CDrawClass* m_pDraw;
        bool m_bNetworked;
    };

    // bNetworked: the queue is the network state block of both halves (the camp entity and the workshops);
    // otherwise the gameplay half copies it to the presentation half every frame (the player character).
    explicit CGameComponent_Craft(bool bNetworked = false);
    ~CGameComponent_Craft() override;
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
    CDrawClass* Draw() const { return static_cast<CDrawClass*>(GetDraw()); }
    const SRecipeTable& GetRecipes() const { return *m_pRecipes; }

private:
    SRecipeTable* m_pRecipes;
};
