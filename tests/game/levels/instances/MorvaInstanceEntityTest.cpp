// The engine instance of an entity: which animation events reach the entity's components, as what, and
// what happens with events the components cannot take.
#include "game/levels/instances/MorvaInstanceEntity.h"

#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// One message as it arrived; the payload is a copy because the sender's buffer is overwritten
// right after.
struct SReceived
{
    int32_t nId;
    std::vector<uint8_t> payload;
};

// A half that records what reaches it and scribbles over the payload it was given.
template <class Base> class CRecordingHalf : public Base
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // The copy has to come before the overwrite. A null payload is stored as an empty vector,
        // which is what the cases with a payload of 0 bytes compare with.
        const uint8_t* p = static_cast<const uint8_t*>(pPayload);
        received.push_back({nId, p ? std::vector<uint8_t>(p, p + nLength) : std::vector<uint8_t>{}});
        if (pPayload)
            std::memset(pPayload, 0xEE, size_t(nLength));
    }
    std::vector<SReceived> received;
};

// An entity with its two halves in separate components, so a test can tell which one a message
// reached. The member initialisers create both halves before the constructor body uses them,
// although they are declared below it.
class CShownEntity : public CGameEntity
{
public:
    CShownEntity()
    {
        AddComponent(new CGameComponent(e_ComponentKind_Generic, pGameplay, nullptr));
        AddComponent(new CGameComponent(e_ComponentKind_Generic, nullptr, pDraw));
    }
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition{}; }
    CRecordingHalf<CGC_GameplayInterface>* pGameplay = new CRecordingHalf<CGC_GameplayInterface>;
    CRecordingHalf<CGC_DrawInterface>* pDraw = new CRecordingHalf<CGC_DrawInterface>;
};

class MorvaInstanceEntityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_entity.SetNetworkId(10000);
        ASSERT_TRUE(m_manager.Add(&m_entity));
        // The instance is given only the id, so the entity must be registered with the manager
        // under the same 10000 to be found.
        m_instance.SetEntityNetworkId(10000);
        // The bytes run from 1 to 64, so none equals the 0xEE that the halves write.
        for (size_t i = 0; i < sizeof(m_aData); ++i)
            m_aData[i] = uint8_t(i + 1);
    }
    void Fire(int32_t nKind, int32_t nDataBytes)
    {
        // nDataBytes is the length the key claims; the buffer stays 64 bytes, so a test can claim
        // less without another buffer.
        m_instance.OnCustomKey(SAnimCustomKey{0, 0.5f, nKind, m_aData, nDataBytes}, 0);
    }

    CGameEntityManager m_manager;
    CShownEntity m_entity;
    CMorvaInstanceEntity m_instance;
    uint8_t m_aData[64] = {};
};

TEST_F(MorvaInstanceEntityTest, KindsForTheComponentsBecomeTheirMessagesWithACopyOfTheData)
{
    EXPECT_EQ(*m_instance.GetTypeWord(), 12u);
    struct Case
    {
        int32_t nKind;
        bool bGameplay;
        int32_t nMessage;
        // Bytes expected to arrive. Each key offers 64, so the size follows from the kind: kind 12
        // reaches the draw half as message 188 with the first 8 bytes only.
        size_t nPayload;
    } cases[] = {{8, false, 187, 48}, {10, true, 185, 0}, {11, true, 186, 0}, {12, false, 188, 8},
                 {13, false, 189, 12}, {14, true, 190, 4}, {15, true, 191, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.nKind);
        m_entity.pGameplay->received.clear();
        m_entity.pDraw->received.clear();
        Fire(c.nKind, int32_t(sizeof(m_aData)));
        // The feedback record (187) also sets off the sound component's own messages; only the forwarded
        // message counts here.
        auto reached = c.bGameplay ? m_entity.pGameplay->received : m_entity.pDraw->received;
        const auto& other = c.bGameplay ? m_entity.pDraw->received : m_entity.pGameplay->received;
        // The filter works on a copy, while the other half is checked unfiltered: it must have
        // received nothing whatever.
        std::erase_if(reached, [&](const auto& r) { return r.nId != c.nMessage; });
        ASSERT_EQ(reached.size(), 1u);
        EXPECT_TRUE(other.empty());
        EXPECT_EQ(reached[0].nId, c.nMessage);
        EXPECT_EQ(reached[0].payload, std::vector<uint8_t>(m_aData, m_aData + c.nPayload));
        EXPECT_EQ(m_aData[0], 1) << "a handler writing into its payload leaves the animation's data alone";
    }
}

TEST_F(MorvaInstanceEntityTest, OtherKindsShortDataAndUnknownIdsReachNoComponent)
{
    // These keys carry the full 64 bytes, so it is the kind that stops them and not a lack of
    // data.
    for (int32_t nKind : {0, 1, 2, 6, 7, 9, 16})
        Fire(nKind, int32_t(sizeof(m_aData)));
    Fire(8, 47);  // one byte short of the 48-byte record
    Fire(12, 0);
    // Kind 12 with its full 8 bytes would be delivered, so only the unknown id can stop it.
    m_instance.SetEntityNetworkId(10001);
    Fire(12, 8);
    m_instance.SetEntityNetworkId(-1);
    // Kind 10 needs no data, which leaves the id of -1 as the only reason to drop it.
    Fire(10, 0);
    EXPECT_TRUE(m_entity.pGameplay->received.empty());
    EXPECT_TRUE(m_entity.pDraw->received.empty());
}
} // namespace
