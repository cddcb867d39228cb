/*
 * Runs the entity layer frame by frame without a game around it. A test derives from
 * EntityLayerTest, puts entities in with Pooled or Active, and calls Step, which moves the clock
 * and updates the parts in a fixed order. Components built from the test halves log the messages,
 * events and states that reach them, and ReliableEntityEvents decodes what went out to another
 * peer. Much of the layer lives in process-wide objects, so SetUp saves or clears them before
 * building the parts and TearDown undoes this in reverse.
 */
#pragma once
// A level's entity layer for tests: the pool, the active table, the dispatcher, the owner table and the
// timed queue, with the engine clock, the game frame time, the local peer, the session number and the
// session's players under the test's control; everything is put back afterwards.
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/core/PerfTime.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/network/EntityReplication.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/session/SessionPlayers.h"
#include "net/object/NetworkChannels.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>
#include "tests/game/entities/session/MainGameValuesBase.h"
#include "tests/game/entities/session/SessionPlayersBase.h"

// A gameplay and a presentation half with a block of nBlock bytes, recording what reaches them.
struct SHalfLog
{
    std::vector<int32_t> messages;
    std::vector<uint16_t> events;
    std::vector<std::vector<uint8_t>> eventPayloads;
    // Filled together with events and eventPayloads, so the same index in the three lists
    // describes one event.
    std::vector<uint8_t> eventSenders; // the delivery sender of each event
    int32_t nUpdates = 0;
    int32_t nEnters = 0;
    int32_t nResets = 0;
    int32_t nStates = 0; // states applied (presentation)
};

// One body serves both halves: Base is the gameplay or the draw interface, and the log and block
// work alike in either.
template <class Base> class CTestHalf : public Base
{
public:
    explicit CTestHalf(int32_t nBlock)
    {
        // The block is sized before its address is handed over as network data. Resizing m_Block
        // later could move it and leave the base with a stale pointer. A size of 0 registers
        // nothing.
        m_Block.assign(size_t(nBlock), 0);
        if (nBlock)
            this->SetNetworkData(m_Block.data(), nBlock);
    }
    void Update() override { ++log.nUpdates; }
    void Enter() override { ++log.nEnters; }
    void Reset() override { ++log.nResets; }
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        log.events.push_back(nEventId);
        const uint8_t* p = static_cast<const uint8_t*>(pData);
        // The bytes are copied, so the log stays valid after the caller's buffer is gone.
        log.eventPayloads.emplace_back(p, p + nLength);
        // The sender is not an argument but shared state of the delivery, so it has to be read
        // during this call.
        log.eventSenders.push_back(CNetworkEntityEvent::GetDeliverySender());
    }
    void HandleMessage(int32_t nId, void*, int32_t, bool* pContinue) override
    {
        // Logged before the stop test, so the message that stops the chain is in the log too.
        // pContinue is left alone for the other messages.
        log.messages.push_back(nId);
        if (nId == nStopAt)
            *pContinue = false;
    }
    void OnNetworkDataReceived() override {}
    std::vector<uint8_t> m_Block;
    SHalfLog log;
    int32_t nStopAt = -1;
};

class CTestDrawHalf : public CTestHalf<CGC_DrawInterface>
{
public:
    using CTestHalf::CTestHalf;
    int32_t ReadState(const void* pSrc, int32_t nLeft) override
    {
        // Counted before the base reads the data, so the count does not depend on what the base
        // returns.
        ++log.nStates;
        return CGC_DrawInterface::ReadState(pSrc, nLeft);
    }
    int32_t ReceiveTimedState(const void* pSrc, int32_t nLeft, float fTimeStamp) override
    {
        // With bReject set, -1 is returned and the base never sees the state.
        return bReject ? -1 : CGC_DrawInterface::ReceiveTimedState(pSrc, nLeft, fTimeStamp);
    }
    bool bReject = false;
};
using CTestGameplayHalf = CTestHalf<CGC_GameplayInterface>;

class CTestComponent : public CGameComponent
{
public:
    // The two halves get separate blocks of nBlock bytes. A flag set to false leaves that half
    // null, and Gameplay() or Draw() then returns null.
    CTestComponent(int32_t nKind, int32_t nBlock, bool bGameplay = true, bool bDraw = true)
        : CGameComponent(nKind, bGameplay ? new CTestGameplayHalf(nBlock) : nullptr,
                         bDraw ? new CTestDrawHalf(nBlock) : nullptr)
    {
    }
    // The casts hold because the constructor creates no other kind of half.
    CTestGameplayHalf* Gameplay() const { return static_cast<CTestGameplayHalf*>(GetGameplay()); }
    CTestDrawHalf* Draw() const { return static_cast<CTestDrawHalf*>(GetDraw()); }
};

class CTestEntity : public CGameEntity
{
public:
    explicit CTestEntity(int32_t nType = 2001) { SetEntityType(nType); }
    void GetPosition(SEntityPosition* pOut) override { *pOut = position; }
    float GetRecyclePriority() override { return fPriority; }
    bool IsNetworkSynchronised() override { return true; }
    void Update() override
    {
        // The hook runs after the base update, so it acts on an entity already updated this frame.
        // As a plain function pointer it accepts a lambda without captures only.
        CGameEntity::Update();
        if (pOnUpdate)
            pOnUpdate(this);
    }
    SEntityPosition position;
    float fPriority = -1.0f;
    void (*pOnUpdate)(CTestEntity*) = nullptr;
};

// The session's player characters for the entity layer.
class CTestPlayers : public CSessionPlayersBase
{
public:
    int32_t GetPlayerCount() const override { return int32_t(players.size()); }
    CGameEntity* GetPlayer(int32_t n) const override
    {
        return n >= 0 && n < GetPlayerCount() ? players[size_t(n)].first : nullptr;
    }
    // Unlike GetPlayer this does not check n, so callers must keep it between 0 and
    // GetPlayerCount() - 1.
    uint8_t GetPlayerOwner(int32_t n) const override { return players[size_t(n)].second; }
    std::vector<std::pair<CGameEntity*, uint8_t>> players;
};

class CTestValues : public CMainGameValuesBase
{
public:
    bool IsLevelRunning() const override { return bRunning; }
    bool IsLoading() const override { return bLoading; }
    int32_t GetLevelKind() const override { return nKind; }
    bool IsClosing() const override { return false; }
    bool IsMenuInStack(int32_t) const override { return false; }
    // The text id is kept in errors for the test to check, and nothing is displayed.
    void ShowStartMenuError(uint32_t nTextId) override { errors.push_back(nTextId); }
    bool IsNetworkDebugDisplay() const override { return false; }
    int32_t GetState() const override { return nState; }
    bool bRunning = true;
    int32_t nState = 0; // 1 in play
    bool bLoading = false;
    int32_t nKind = 2;
    std::vector<uint32_t> errors;
};

class EntityLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bMessageBoxes = AreMessageBoxesEnabled();
        // An open message box would hold up an unattended run.
        SetMessageBoxesEnabled(false);
        m_fClock = GetEngineClockTime();
        m_fFrame = GetGameFrameTime();
        m_nPeer = GetLocalPeerId();
        // The session object is copied whole, so JoinSession may change its number and roles
        // freely and TearDown assigns the copy back.
        m_Sessions = Network::CNetworkSessions::Get();
        m_pPreviousPlayers = SetSessionPlayers(&m_Players);
        m_pPreviousValues = SetMainGameValues(&m_Values);
        // A fixed start and frame length make timing repeatable: after 60 steps the clock reads
        // about 101.
        SetEngineClockTime(100.0f);
        SetGameFrameTime(1.0f / 60.0f);
        CNetworkEntityEvent::Get().RegisterEntityEvent();
        CEntity_NetworkReliable::Get().RegisterShared();
        CEntity_NetworkUnreliable::Get().RegisterShared();
        // These queues outlive a test, so leftovers from an earlier one would be delivered into
        // this one.
        CEntity_NetworkReliable::Get().ClearQueue();
        CEntity_NetworkUnreliable::Get().ClearQueue();
        CEntityLoopback::Get().Clear();
        Network::ClearChannelMessages();
        m_pPool = std::make_unique<CEntityPool>();
        m_pManager = std::make_unique<CGameEntityManager>();
        m_pDispatcher = std::make_unique<CGameEntity_Dispatcher>();
        m_pOwner = std::make_unique<CGameEntity_Owner>();
        m_pTimed = std::make_unique<CTimedEntityEvents>();
    }
    void TearDown() override
    {
        // The parts go in the reverse of the order they were built. The entities follow after the
        // pool, which was given raw pointers to them.
        m_pTimed.reset();
        m_pOwner.reset();
        m_pDispatcher.reset();
        m_pManager.reset();
        m_pPool.reset();
        m_Entities.clear();
        DestroyInstanceEvent();
        CEntity_NetworkReliable::Get().ClearQueue();
        CEntity_NetworkUnreliable::Get().ClearQueue();
        CEntityLoopback::Get().Clear();
        Network::ClearChannelMessages();
        // m_Values and m_Players are members, so the global pointers must be moved off them before
        // the fixture is destroyed.
        SetMainGameValues(m_pPreviousValues);
        SetSessionPlayers(m_pPreviousPlayers);
        Network::CNetworkSessions::Get() = m_Sessions;
        SetLocalPeerId(m_nPeer);
        SetGameFrameTime(m_fFrame);
        SetEngineClockTime(m_fClock);
        SetMessageBoxesEnabled(m_bMessageBoxes);
    }

    // A network session numbered 1 with the local peer nPeer holding every role.
    void JoinSession(uint8_t nPeer)
    {
        // Call this before the steps that need a network session; SetUp does not open one. Every
        // role goes to nPeer, so no other peer holds any.
        SetLocalPeerId(nPeer);
        Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
        sessions.SetLocalSessionNumber(1);
        for (int32_t role = 0; role < Network::CNetworkSessions::kRoles; ++role)
            sessions.SetRoleOwner(role, nPeer);
    }

    // An entity of the type put in the pool (owned by the fixture).
    CTestEntity* Pooled(int32_t nType = 2001)
    {
        // The vector holds pointers, so its growth does not move the entities and the raw pointers
        // given to the pool and the test stay valid.
        m_Entities.push_back(std::make_unique<CTestEntity>(nType));
        m_pPool->AddEntity(m_Entities.back().get());
        return m_Entities.back().get();
    }
    // An active entity with that id, owned by nOwner.
    CTestEntity* Active(int32_t nId, uint8_t nOwner, int32_t nType = 2001)
    {
        // The order matters: a spare entity of the type goes into the pool and the owner is
        // registered for the id, then the pool is asked for the entity under that id. On failure
        // the check reports it and null is returned, so a caller should not go on with the result
        // unchecked.
        Pooled(nType);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(nOwner, nId, nType);
        CGameEntity* pEntity = m_pPool->GetOrCreateForNetworkId(nType, nId);
        EXPECT_NE(pEntity, nullptr);
        return static_cast<CTestEntity*>(pEntity); // the pool holds test entities only
    }
    void Step(int nFrames = 1)
    {
        for (int i = 0; i < nFrames; ++i)
        {
            // The clock moves first, so the whole frame sees the new time. Timed events and entity
            // updates come next, then owner, dispatcher and loopback. Network objects are written
            // last, after the changes made by this frame's updates.
            SetEngineClockTime(GetEngineClockTime() + GetGameFrameTime());
            m_pTimed->Update();
            m_pManager->UpdateAll();
            m_pOwner->Update();
            m_pDispatcher->Update(false);
            CEntityLoopback::Get().Update();
            Network::WriteNetworkObjects();
        }
    }

    CTestPlayers m_Players;
    CTestValues m_Values;
    std::unique_ptr<CEntityPool> m_pPool;
    std::unique_ptr<CGameEntityManager> m_pManager;
    std::unique_ptr<CGameEntity_Dispatcher> m_pDispatcher;
    std::unique_ptr<CGameEntity_Owner> m_pOwner;
    std::unique_ptr<CTimedEntityEvents> m_pTimed;
    std::vector<std::unique_ptr<CTestEntity>> m_Entities;

private:
    bool m_bMessageBoxes = true;
    float m_fClock = 0.0f;
    float m_fFrame = 0.0f;
    uint8_t m_nPeer = 255;
    Network::CNetworkSessions m_Sessions;
    ISessionPlayers* m_pPreviousPlayers = nullptr;
    IMainGameValues* m_pPreviousValues = nullptr;
};

// An entity event as another peer received it on the reliable event channel: target, number and payload.
struct SReceivedEntityEvent
{
    int32_t nTarget = -1;
    uint16_t nEvent = 0;
    std::vector<uint8_t> payload;
};

// The entity events among a peer's received channel messages, in the order they came.
inline std::vector<SReceivedEntityEvent> ReliableEntityEvents(const std::vector<Network::SChannelMessage>& messages)
{
    // Messages that are not entity events, or are cut short, are skipped without a report, so a
    // test should check the size of the result before indexing it.
    std::vector<SReceivedEntityEvent> events;
    for (const Network::SChannelMessage& m : messages)
    {
        Network::CNetworkStream stream(uint32_t(m.Bytes.size()));
        stream.SetBytes(m.Bytes);
        SReceivedEntityEvent e;
        int32_t nLength = 0;
        float fStamp = 0.0f;
        // The reads follow the wire order: target, event number, length, time stamp. The name is
        // tested first, so other messages are not decoded. The negative length test must precede
        // the cast, which would turn -1 into a huge unsigned number.
        if (m.sObject != "ReliableEvent" || !Network::ReadPackedInt(stream, &e.nTarget) ||
            !Network::ReadValue(stream, e.nEvent) || !Network::ReadPackedInt(stream, &nLength) ||
            !Network::ReadValue(stream, fStamp) || nLength < 0 || uint32_t(nLength) > stream.GetUnreadBytes())
            continue;
        // The payload starts where the header reads stopped. In a message of 20 bytes with 8
        // unread it starts at 20 - 8 = 12, and a length of 8 takes bytes 12 to 19. The length was
        // checked against the unread bytes, so the copy stays inside the message.
        const size_t nAt = m.Bytes.size() - stream.GetUnreadBytes();
        e.payload.assign(m.Bytes.begin() + long(nAt), m.Bytes.begin() + long(nAt) + nLength);
        events.push_back(std::move(e));
    }
    return events;
}
