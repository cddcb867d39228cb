// What a peer of the session sends to the entity layer's network objects: entity events (the reliable event
// channel), instance events, and the reliable and unreliable entity states. The first byte chooses the
// object, the rest is the message, delivered from peer 2 to a session that holds a player and an active
// entity; a frame of the entity layer then runs.
#include <memory>

#include "game/entities/network/NetworkInstance.h"
#include "net/object/ScriptedPeer.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/game/entities/EntityFixture.h"

namespace fuzz_replication
{
const char* const kObjects[] = {"ReliableEvent", "CNetworkInstanceEvent", "CEntity_NetworkReliable",
                                "CEntity_NetworkUnreliable"};
constexpr uint8_t kObjectCount = uint8_t(sizeof(kObjects) / sizeof(kObjects[0]));

// The entity layer's test session, made once for the process: this peer (0) holds every role, peer 2 is a
// scripted peer whose player stands near the active entity 10000.
class CSession : public EntityLayerTest
{
public:
    CSession()
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(2);
        m_pPlayer = std::make_unique<CTestEntity>(0);
        m_pPlayer->SetNetworkId(1);
        m_Players.players = {{m_pPlayer.get(), 2}};
        m_pEntity = Active(10000, 2);
        m_pEntity->AddComponent(new CTestComponent(21, 4));
        m_pInstance = std::make_unique<CNetworkInstance>();
    }
    void TestBody() override {}
    void Deliver(uint8_t nObject, const uint8_t* pData, size_t nSize)
    {
        m_pPeer->Send(kObjects[nObject % kObjectCount], std::vector<uint8_t>(pData, pData + nSize));
        Step();
        m_pPeer->Receive();
    }
    // The messages this peer's objects wrote for peer 2 after a few frames in which the entity's state
    // changed, each with its object's number in front.
    fuzzsupport::FuzzSeeds Written()
    {
        m_pEntity->Reset();
        CEntity_NetworkReliable::Get().Queue("ABCD", 4, m_pEntity, 0xFFFFFFFFu, false);
        CNetworkInstance::SendEvent(m_pInstance->GetNetworkInstanceId(), 3, nullptr);
        fuzzsupport::FuzzSeeds seeds;
        for (int nFrame = 0; nFrame < 4; ++nFrame)
        {
            Step();
            for (const Network::SChannelMessage& message : m_pPeer->Receive())
                for (uint8_t n = 0; n < kObjectCount; ++n)
                    if (message.sObject == kObjects[n] && seeds.size() < 8)
                    {
                        std::vector<uint8_t> seed = {n};
                        seed.insert(seed.end(), message.Bytes.begin(), message.Bytes.end());
                        seeds.push_back(seed);
                    }
        }
        return seeds;
    }

private:
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::unique_ptr<CTestEntity> m_pPlayer;
    std::unique_ptr<CNetworkInstance> m_pInstance;
    CTestEntity* m_pEntity = nullptr;
};

CSession& Session()
{
    static CSession* s_pSession = new CSession(); // for the process's life: the layer's globals point into it
    return *s_pSession;
}
} // namespace fuzz_replication

ROOKFIELD_FUZZ_SEEDS(Replication)
{
    fuzzsupport::FuzzSeeds seeds = fuzz_replication::Session().Written();
    // Plausible heads for each object: a count of one, the active entity's id, an instance.
    for (uint8_t n = 0; n < fuzz_replication::kObjectCount; ++n)
        seeds.push_back({n, 1, 0x10, 0x27, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, 0xD1, 0x07, 1, 2, 3, 4});
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(Replication)
{
    if (nSize == 0)
        return 0;
    fuzz_replication::Session().Deliver(pData[0], pData + 1, nSize - 1);
    return 0;
}
