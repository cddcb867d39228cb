// The NPCs' network events as another peer (2) sends them over the session: the entity event's record goes
// through the network's reliable event to an NPC owned and simulated here, built with every component of
// its kind from the sample data's "NpcDescription.xml" as a session builds it. The first byte picks the
// NPC's kind, the next two the event id, the fourth whether peer 2 holds every right or none; the rest is
// the payload. A few frames of the entity layer run after the event.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/entities/entity/EntityTypes.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/perception/NpcPerception.h"
#include "net/object/NetworkObject.h"
#include "net/object/ScriptedPeer.h"
#include "net/session/NetworkRights.h"
#include "tests/fuzz/game/GameDataFuzz.h"
#include "tests/game/entities/EntityFixture.h"

namespace fuzz_npc_entity_events
{
constexpr uint8_t kOtherPeer = 2;
constexpr int32_t kNpcId = 23000;
constexpr int32_t kPlayerId = 23001;
constexpr int32_t kFrames = 3;

// The entity layer's session with the sample NPC descriptions' characters in its pool, made again for
// each input (the descriptions' file is placed once).
class CNpcEvents : public EntityLayerTest
{
public:
    CNpcEvents()
    {
        const std::vector<uint8_t> text = fuzzgame::DocumentSeed(CNpcDescriptionTable::kFileName);
        m_sPath = fuzzgame::PlaceDataFile(CNpcDescriptionTable::kFileName, text.data(), text.size());
    }
    void TestBody() override {}

    // The session, peer 2, a player, and an NPC of the description (its index modulo their count) owned
    // here; false when the descriptions give no NPC.
    bool Open(int32_t nKind)
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(kOtherPeer);
        Active(kPlayerId, 0, 0);
        m_pTable = std::make_unique<CNpcDescriptionTable>(nullptr);
        m_pTable->LoadFile(m_sPath.c_str());
        const int32_t nCount = m_pTable->GetDescriptionCount();
        if (nCount <= 0)
            return false;
        const int32_t nIndex = nKind % nCount;
        m_pPool->SetLoadTimeIds(0);
        m_pDispatcher->RegisterOwner(0, kNpcId, kEntityTypeNpcFirst + nIndex);
        return m_pPool->GetOrCreateForNetworkId(kEntityTypeNpcFirst + nIndex, kNpcId) != nullptr;
    }
    void Close()
    {
        Network::CNetworkRights::Get().SetPeerRights(kOtherPeer, Network::CNetworkRights::kAllRights);
        m_pPeer.reset();
        m_pTable.reset();
        EntityLayerTest::TearDown();
    }
    // The event as peer 2 sends it: the entity event's record on the reliable event's channel.
    void SendFromOtherPeer(uint16_t nEvent, const uint8_t* pPayload, size_t nLength) const
    {
        Network::CNetworkStream stream(4096 + uint32_t(nLength));
        Network::WritePackedInt(stream, kNpcId);
        stream.Write(&nEvent, 2);
        Network::WritePackedInt(stream, int32_t(nLength));
        const float fNoStamp = -1.0f;
        stream.Write(&fNoStamp, 4);
        if (nLength)
            stream.Write(pPayload, uint32_t(nLength));
        m_pPeer->Send("ReliableEvent", stream.GetBytes());
    }
    void Frames()
    {
        for (int32_t i = 0; i < kFrames; ++i)
            m_pManager->UpdateAll();
    }

private:
    std::string m_sPath;
    std::unique_ptr<CNpcDescriptionTable> m_pTable;
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
};

CNpcEvents& Npcs()
{
    static CNpcEvents* s_pNpcs = new CNpcEvents(); // for the process's life: the layer's globals
    return *s_pNpcs;
}

template <class T> void Put(std::vector<uint8_t>& bytes, T value)
{
    uint8_t a[sizeof(T)];
    std::memcpy(a, &value, sizeof(T));
    bytes.insert(bytes.end(), a, a + sizeof(T));
}
std::vector<uint8_t> Head(uint8_t nKind, uint16_t nEvent, bool bRights)
{
    return {nKind, uint8_t(nEvent & 0xFF), uint8_t(nEvent >> 8), uint8_t(bRights ? 1 : 0)};
}
} // namespace fuzz_npc_entity_events

ROOKFIELD_FUZZ_SEEDS(NpcEntityEvents)
{
    using namespace fuzz_npc_entity_events;
    fuzzsupport::FuzzSeeds seeds;
    // Aggro toward the player (event 273), as the perception writes it.
    SAggroEvent aggro;
    aggro.bSticky = 1;
    aggro.fAmount = 5.0f;
    aggro.nEntityId = kPlayerId;
    uint8_t aWire[SAggroEvent::kWireBytes];
    aggro.Write(aWire);
    std::vector<uint8_t> toPlayer = Head(0, kNpcEventAggro, true);
    toPlayer.insert(toPlayer.end(), aWire, aWire + SAggroEvent::kWireBytes);
    seeds.push_back(toPlayer);
    // A group's next wandering target (event 270) and a player's follow order (event 283).
    std::vector<uint8_t> target = Head(1, 270, true);
    for (float f : {2400.0f, 0.0f, -150.0f})
        Put<float>(target, f);
    seeds.push_back(target);
    std::vector<uint8_t> follow = Head(0, 283, false);
    Put<int32_t>(follow, kPlayerId);
    seeds.push_back(follow);
    // An object taken from the body (event 278) and a group member's reminder (event 305).
    std::vector<uint8_t> taken = Head(2, 278, true);
    Put<int16_t>(taken, 3);
    seeds.push_back(taken);
    std::vector<uint8_t> reminder = Head(0, 305, true);
    Put<int32_t>(reminder, kNpcId);
    Put<int32_t>(reminder, 1);
    seeds.push_back(reminder);
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(NpcEntityEvents)
{
    using namespace fuzz_npc_entity_events;
    if (nSize < 4)
        return 0;
    uint16_t nEvent = 0;
    std::memcpy(&nEvent, pData + 1, 2);
    CNpcEvents& npcs = Npcs();
    if (npcs.Open(pData[0]))
    {
        Network::CNetworkRights::Get().SetPeerRights(kOtherPeer,
                                                     (pData[3] & 1) ? Network::CNetworkRights::kAllRights : 0);
        npcs.SendFromOtherPeer(nEvent, pData + 4, nSize - 4);
        npcs.Frames();
    }
    npcs.Close();
    return 0;
}
