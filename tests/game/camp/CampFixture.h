#pragma once
// The camp's components on the level's entity layer: the fixture's game data loaded (two skills, three
// recipes made at the workshop, camp level steps up to level 20), the local peer 0 holding every role, a
// wall clock the test steps, and another peer (2) whose entity events the test delivers.
#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/network/PackList.h"
#include "game/levels/level/ClickableList.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"
#include "net/object/ScriptedPeer.h"

#include <memory>
#include <string>
#include <vector>

namespace camptest
{
inline double s_fWallClock = 1000.0; // seconds, main thread
inline double WallClock()
{
    return s_fWallClock;
}

class CampLayerTest : public EntityLayerTest
{
protected:
    static constexpr uint8_t kOtherPeer = 2;

    void SetUp() override
    {
        EntityLayerTest::SetUp();
        JoinSession(0);
        m_pFolder = std::make_unique<datatest::CTempFolder>("camptest");
        SWorldDescriptionData world = datatest::FixtureWorld();
        const std::string path = m_pFolder->File("WDM2_Camp.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        s_fWallClock = 1000.0;
        m_pfnPreviousClock = SetSystemTimeSource(&WallClock);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(kOtherPeer);
    }
    void TearDown() override
    {
        Network::CNetworkRights::Get().SetPeerRights(kOtherPeer, Network::CNetworkRights::kAllRights);
        Network::CNetworkRights::Get().SetPeerRights(0, Network::CNetworkRights::kAllRights);
        m_pPeer.reset();
        SetSystemTimeSource(m_pfnPreviousClock);
        m_pData.reset();
        CDataChecksum::Reset();
        m_pFolder.reset();
        EntityLayerTest::TearDown();
    }

    // An event from this peer to the entity (delivered here when it is owned here).
    static void SendHere(int32_t nTarget, uint16_t nEvent, const std::vector<uint8_t>& payload)
    {
        Network::PackList list;
        Network::SPackField node;
        Network::PackList::Begin(&list);
        if (!payload.empty())
            Network::PackList::AddField(&list, const_cast<uint8_t*>(payload.data()), uint32_t(payload.size()), &node);
        CGameEntity::SendNetworkEvent(nTarget, nEvent, payload.empty() ? nullptr : &list, true, false);
    }
    // The same event as the other peer sent it.
    bool SendFromOtherPeer(int32_t nTarget, uint16_t nEvent, const std::vector<uint8_t>& payload) const
    {
        Network::CNetworkStream stream(4096);
        Network::WritePackedInt(stream, nTarget);
        stream.Write(&nEvent, 2);
        Network::WritePackedInt(stream, int32_t(payload.size()));
        const float fNoStamp = -1.0f;
        stream.Write(&fNoStamp, 4);
        if (!payload.empty())
            stream.Write(payload.data(), uint32_t(payload.size()));
        return m_pPeer->Send("ReliableEvent", stream.GetBytes());
    }
    template <class TRecord> static std::vector<uint8_t> Bytes(const TRecord& record)
    {
        std::vector<uint8_t> out;
        record.Write(out);
        return out;
    }

    std::unique_ptr<datatest::CTempFolder> m_pFolder;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;

private:
    FSystemTimeSource m_pfnPreviousClock = nullptr;
};
} // namespace camptest
