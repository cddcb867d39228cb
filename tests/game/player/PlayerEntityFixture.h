#pragma once
// The entity layer of a level with player characters in it: players active under network ids, owned by
// this peer (peer 0, holding every role of session 1), a scripted peer 2 of the session that sends entity
// events as bytes, and the player shell replaced for the test.
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "net/object/ScriptedPeer.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace playertest
{
// The values as a record's payload, four bytes each in the machine's order.
inline std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// The entity event's wire form: target id, event id, payload length, no time stamp, payload.
inline std::vector<uint8_t> EntityEventBytes(int32_t nTarget, uint16_t nEvent, const std::vector<uint8_t>& payload)
{
    Network::CNetworkStream stream(4096);
    Network::WritePackedInt(stream, nTarget);
    Network::WriteValue(stream, nEvent);
    Network::WritePackedInt(stream, int32_t(payload.size()));
    Network::WriteValue(stream, -1.0f);
    stream.Write(payload.data(), uint32_t(payload.size()));
    return stream.GetBytes();
}

template <class Shell> class CPlayerEntityTest : public EntityLayerTest
{
protected:
    static constexpr uint8_t kPeer = 2;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(kPeer);
        m_pPreviousShell = SetPersoShell(&m_Shell);
    }
    void TearDown() override
    {
        SetPersoShell(m_pPreviousShell);
        m_pPeer.reset();
        m_Players.clear();
        EntityLayerTest::TearDown();
    }
    // A player character active with that id, owned by nOwner.
    CPersonnage* Player(int32_t nId, uint8_t nOwner = 0)
    {
        m_Players.push_back(std::make_unique<CPersonnage>());
        CPersonnage* pPlayer = m_Players.back().get();
        m_pPool->AddEntity(pPlayer);
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(nOwner, nId, kEntityTypePlayer);
        EXPECT_EQ(m_pPool->GetOrCreateForNetworkId(kEntityTypePlayer, nId), pPlayer);
        pPlayer->SetOwner(nOwner);
        return pPlayer;
    }
    bool Send(int32_t nTarget, uint16_t nEvent, const std::vector<uint8_t>& payload)
    {
        return m_pPeer->Send("ReliableEvent", EntityEventBytes(nTarget, nEvent, payload));
    }

    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::vector<std::unique_ptr<CPersonnage>> m_Players;
    Shell m_Shell;
    IPersoShell* m_pPreviousShell = nullptr;
};
} // namespace playertest
