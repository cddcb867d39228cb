// Received bytes are read block by block through the bounded reader: a state packet or an event that
// holds its block exactly is taken, one byte short or one byte long is refused with the unpack line and
// leaves the world as it was. One row per kind of block reader (a fixed state block, the state blocks whose
// length their own count gives, and the event records read through the same reader).
#include "../EntityFixture.h"

#include "game/camp/services/WaveSpawner.h"
#include "game/camp/thrown/Mine.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/npc/description/NpcComponentParams.h"
#include "game/npc/perception/NpcPerception.h"
#include "game/npc/rewards/NpcLoot.h"
#include "net/session/NetworkSessions.h"
#include "support/LogCapture.h"

#include <bit>
#include <cstring>
#include <functional>
#include <string>

namespace
{
constexpr const char* kStateUnpackLine = "Network Event Unpack: error reading data.";

void PutLe(std::vector<uint8_t>& out, uint32_t n, int32_t nBytes)
{
    for (int32_t i = 0; i < nBytes; ++i)
        out.push_back(uint8_t(n >> (8 * i)));
}

struct SBlockCase
{
    const char* pName;
    std::function<CGameComponent*()> make;
    std::vector<uint8_t> exact; // a packet that holds exactly the component's block
    std::function<bool(const CGameComponent&)> shown; // the presentation half shows the packet
};

std::vector<SBlockCase> BlockCases()
{
    std::vector<SBlockCase> cases;
    cases.push_back({"fixed block", [] { return new CTestComponent(21, 4); }, {9, 8, 7, 6},
                     [](const CGameComponent& c) {
                         return static_cast<const CTestComponent&>(c).Draw()->m_Block ==
                                std::vector<uint8_t>{9, 8, 7, 6};
                     }});
    // A record block, the mine's: its position (3 x f32), the item (i16), two spare bytes, the damage
    // multiplier (f32).
    std::vector<uint8_t> mine;
    for (float f : {1.0f, 2.0f, 3.0f})
        PutLe(mine, std::bit_cast<uint32_t>(f), 4);
    PutLe(mine, 5, 2);
    PutLe(mine, 0, 2);
    PutLe(mine, std::bit_cast<uint32_t>(2.0f), 4);
    cases.push_back({"mine record", [] { return new CGameComponent_Mine(); }, mine, [](const CGameComponent& c) {
                         const SMineState& s = static_cast<const CGameComponent_Mine&>(c).GetDrawState();
                         return s.nItem == 5 && s.fDamageMultiplier == 2.0f && s.afPosition[2] == 3.0f;
                     }});
    // The wave spawner: a group count (i16), then 16 bytes per group.
    std::vector<uint8_t> waves;
    PutLe(waves, 1, 2);
    for (int32_t i = 0; i < CGameComponent_WaveSpawner::kGroupBytes; ++i)
        waves.push_back(uint8_t(i));
    cases.push_back({"wave groups", [] { return new CGameComponent_WaveSpawner(); }, waves,
                     [](const CGameComponent& c) {
                         return static_cast<const CGameComponent_WaveSpawner::CDrawClass*>(c.GetDraw())
                                    ->GetGroupCount() == 1;
                     }});
    // The loot: a slot count (u8), then an object (i16) and a count (i16) per slot.
    std::vector<uint8_t> loot = {2};
    for (uint32_t n : {7u, 1u, 9u, 3u})
        PutLe(loot, n, 2);
    cases.push_back({"loot slots", [] { return new CGameComponent_NpcLoot(); }, loot,
                     [](const CGameComponent& c) {
                         return static_cast<const CGameComponent_NpcLoot&>(c).GetShownSlotCount() == 2;
                     }});
    // The aggro table: a count (i8), the current entry (i8), then per entry an id (i32), an aggro (f32)
    // and a byte of detection bits.
    std::vector<uint8_t> aggro = {1, 0};
    PutLe(aggro, 4242, 4);
    PutLe(aggro, 0x3F800000u, 4);
    aggro.push_back(0x7F);
    cases.push_back({"aggro table", [] { return new CGameComponent_Aggro_SimpleCone(SNpcParams()); }, aggro,
                     [](const CGameComponent& c) {
                         return static_cast<const CGameComponent_Aggro_SimpleCone&>(c).GetReplicatedTargetId() ==
                                4242;
                     }});
    return cases;
}

class ReceivedBlockTest : public EntityLayerTest
{
protected:
    // A fresh entity of the case's component receives the first nLength bytes of the packet (its first
    // state: applied on arrival when accepted). Returns whether it shows the packet, and the log.
    bool Receive(const SBlockCase& c, const std::vector<uint8_t>& packet, int32_t nLength, std::string& log)
    {
        CTestEntity entity;
        entity.SetNetworkId(10001);
        CGameComponent* pComponent = c.make();
        entity.AddComponent(pComponent);
        log = testsupport::CaptureLog([&] { entity.NetworkRead(packet.data(), nLength, GetEngineClockTime()); });
        return c.shown(*pComponent);
    }
};

TEST_F(ReceivedBlockTest, EveryBlockIsReadAtItsExactLengthOnly)
{
    for (const SBlockCase& c : BlockCases())
    {
        std::vector<uint8_t> packet = c.exact;
        packet.push_back(0); // the byte the long case carries beyond the block
        const int32_t nExact = int32_t(c.exact.size());
        std::string log;
        EXPECT_TRUE(Receive(c, packet, nExact, log)) << c.pName << ": the exact block is shown";
        EXPECT_EQ(log.find(kStateUnpackLine), std::string::npos) << c.pName << "\n" << log;
        for (const int32_t nLength : {nExact - 1, nExact + 1})
        {
            EXPECT_FALSE(Receive(c, packet, nLength, log)) << c.pName << ": " << nLength << " bytes are not shown";
            EXPECT_NE(log.find(kStateUnpackLine), std::string::npos) << c.pName << ": " << nLength << " bytes\n"
                                                                     << log;
        }
    }
}

// An event record: a receiver made fresh for each length, and whether the event reached its world.
struct SEventCase
{
    const char* pName;
    std::vector<uint8_t> exact; // the event's payload at its record's length
    // Delivers the first nLength bytes of the payload to a fresh receiver; true when the event acted.
    std::function<bool(const std::vector<uint8_t>&, int32_t)> deliver;
};

std::vector<SEventCase> EventCases()
{
    std::vector<SEventCase> cases;
    // The weather status: the time of the last lightning, the rain type, the longest, change and current
    // times of the status, the status (rain, 3).
    std::vector<uint8_t> status;
    PutLe(status, std::bit_cast<uint32_t>(55.0f), 4);
    status.push_back(1);
    for (float f : {20.0f, 10.0f, 2.0f})
        PutLe(status, std::bit_cast<uint32_t>(f), 4);
    status.push_back(3);
    cases.push_back({"weather status", status, [](const std::vector<uint8_t>& payload, int32_t nLength) {
                         // This peer follows peer 0, which moves the weather on.
                         Network::CNetworkSessions::Get().SetRoleOwner(1, 0);
                         CFX_Meteo meteo;
                         meteo.Reset();
                         meteo.ProcessNetworkEvent(CFX_Meteo::kStatusEvent, payload.data(), nLength);
                         Network::CNetworkSessions::Get().SetRoleOwner(1, -1);
                         return meteo.m_bSynchronised && meteo.m_eStatus == CFX_Meteo::e_Rain;
                     }});
    return cases;
}

TEST_F(ReceivedBlockTest, EveryEventRecordIsReadAtItsExactLengthOnly)
{
    SetLocalPeerId(1);
    for (const SEventCase& c : EventCases())
    {
        std::vector<uint8_t> payload = c.exact;
        payload.push_back(0);
        const int32_t nExact = int32_t(c.exact.size());
        bool bActed = false;
        std::string log = testsupport::CaptureLog([&] { bActed = c.deliver(payload, nExact); });
        EXPECT_TRUE(bActed) << c.pName << ": the exact record acts\n" << log;
        EXPECT_EQ(log.find(kStateUnpackLine), std::string::npos) << c.pName << "\n" << log;
        for (const int32_t nLength : {nExact - 1, nExact + 1})
        {
            log = testsupport::CaptureLog([&] { bActed = c.deliver(payload, nLength); });
            EXPECT_FALSE(bActed) << c.pName << ": " << nLength << " bytes change nothing";
            EXPECT_NE(log.find(kStateUnpackLine), std::string::npos) << c.pName << ": " << nLength << " bytes\n"
                                                                     << log;
        }
    }
}

} // namespace
