#pragma once
// CCraftMultiChestManager: a craft, a building upgrade or a repair paid from the player's own inventory and
// from the camp's chest buildings, as one network transaction. The requesting peer takes what it can from
// the player, asks the chests' owner for the rest (event 336) and finishes when the answer (337) comes;
// the owner checks that the chests hold enough, performs the upgrade or repair, removes the items from
// the chests and answers. One transaction is in flight at a time and at most 10 requests wait; a request
// whose answer does not come within 30 s, or whose chests' owner leaves, fails. Made right after the camp
// manager, one per game session. Main thread only.
#include <cstdint>

#include "game/entities/network/EventRecord.h"

class CGameEntity;

// One request, as the crafting and building screens fill it.
struct SCraftMultiChestRequest
{
    static constexpr int32_t kMaxIngredients = 10;
    enum EKind : int32_t
    {
        e_KindCraft = 0,
        e_KindUpgrade = 1,
        e_KindRepair = 2,
    };
    struct SIngredient
    {
        int32_t nItem = -1; // the item's definition index
        int32_t nQuantity = 0;
    };
    SIngredient aIngredients[kMaxIngredients];
    int32_t nIngredients = 0;
    CGameEntity* pPlayer = nullptr;
    int32_t nKind = e_KindCraft;
    void (*pfnDone)(bool bSuccess, void* pContext) = nullptr;
    void* pContext = nullptr;
    // Network id of the building to upgrade or repair; for a craft, of the crafting station whose own stock
    // (a cancelled order's ingredients, say) is used before the chests', -1 none.
    int32_t nTarget = -1;
    int16_t nParameter = 0; // the level an upgrade asks for
};

// 336: what the requester lacks, to the chests' owner (97 bytes).
struct SCraftMultiChestTry
{
    static constexpr uint16_t kId = 336;
    static constexpr int32_t kBytes = 97;
    static constexpr const char* kName = "e_NetworkEvent_CraftMultiChests_Try";
    int32_t nTarget = -1;
    int16_t nParameter = 0;
    uint8_t nKind = 0;
    int16_t nRequest = 0;
    int32_t nRequester = -1;
    SCraftMultiChestRequest::SIngredient aMissing[SCraftMultiChestRequest::kMaxIngredients];
    int32_t nMissing = 0;
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;
};

// 337: the owner's answer (3 bytes).
struct SCraftMultiChestAnswer
{
    static constexpr uint16_t kId = 337;
    static constexpr int32_t kBytes = 3;
    static constexpr const char* kName = "CraftMultiChestAnswer";
    uint8_t bSuccess = 0;
    int16_t nRequest = 0;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, bSuccess), NetworkRecord::Get(in, nRequest); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, bSuccess), NetworkRecord::Put(out, nRequest); }
};

class CCraftMultiChestManager
{
public:
    static constexpr int32_t kMaxRequests = 10;
    static constexpr int32_t kMaxChests = 128;
    static constexpr double kAnswerTimeOut = 30.0; // seconds of game clock
    static constexpr int32_t kMessageUpgrade = 94;     // {int32 level, uint8 answer}
    static constexpr int32_t kMessageRepair = 95;      // {uint8 answer}
    static constexpr uint16_t kEventTry = SCraftMultiChestTry::kId;
    static constexpr uint16_t kEventAnswer = SCraftMultiChestAnswer::kId;
    enum EState : int32_t
    {
        e_StateEmpty = 0,
        e_StateWaiting = 1,
        e_StateSent = 2,
    };

    CCraftMultiChestManager();
    ~CCraftMultiChestManager();
    CCraftMultiChestManager(const CCraftMultiChestManager&) = delete;
    CCraftMultiChestManager& operator=(const CCraftMultiChestManager&) = delete;
    static CCraftMultiChestManager* Get();

    // Queues the request and dispatches; false (logged) when 10 are queued: its callback is never called.
    bool Enqueue(const SCraftMultiChestRequest& request);
    // Event 336 on the owner of the receiving entity; the sender needs the right to take from chests.
    void NetworkMessageReceive(const void* pData, int32_t nLength);
    // Event 337 on the requester.
    void NetworkAnswerReceive(const void* pData, int32_t nLength);
    void OnAnswer(int32_t nRequest, bool bSuccess);
    // Fails the transaction in flight once its chests' owner has left or 30 s have passed without answer.
    void Update();

    int32_t GetCount() const { return m_nCount; }
    int32_t GetState(int32_t nIndex) const { return nIndex >= 0 && nIndex < m_nCount ? m_aEntries[nIndex].nState : 0; }

private:
    struct SEntry
    {
        SCraftMultiChestRequest request;
        SCraftMultiChestRequest::SIngredient aMissing[SCraftMultiChestRequest::kMaxIngredients];
        int32_t nMissing = 0;
        SCraftMultiChestRequest::SIngredient aPlayerPart[SCraftMultiChestRequest::kMaxIngredients];
        int32_t nRequest = -1;
        double fQueued = 0.0;
        double fSent = 0.0;
        int32_t nDestination = -1;
        uint8_t nDestinationOwner = 0xFF;
        int32_t nState = e_StateEmpty;
    };
    static void ReceiveAtChest(const void* pData, int32_t nLength);
    void Dispatch();
    void Send(SEntry& entry);
    void Answer(int32_t nTarget, int32_t nRequest, bool bSuccess) const;
    int32_t FindEntry(int32_t nRequest) const;

    SEntry m_aEntries[kMaxRequests];
    CGameEntity* m_apSources[kMaxChests + 1] = {}; // a craft's station, then the chests (scratch)
    int32_t m_nCount = 0;
    int32_t m_nCounter = 0;
};
