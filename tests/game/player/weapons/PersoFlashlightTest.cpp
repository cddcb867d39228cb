// The flashlight: the owner switches it on in the dark (21:00 to 6:00, a dark weather) and off again,
// telling every peer through event 14 only when the state changes; a player without the item switches
// it off once; every peer's lights follow the byte it received, the spot's shoulder turning with the strafe.
#include "game/player/character/Personnage.h"

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/player/presentation/PersoAttachments.h"
#include "net/object/ScriptedPeer.h"
#include "../PlayerItemsFixture.h"
#include "../PlayerPadKeys.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int32_t kPlayerId = 10200;

class PersoFlashlight : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        m_bOwnArena = MorvaEngine::GetLevelArena() == nullptr;
        if (m_bOwnArena)
        {
            ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
        }
        ObjectListClear();
        LightsManager::GetInstance();
        CFxLightPool::Init(4, 2);
        CDayNightCycle::Create(); // the level's clock and weather
        CFX_Meteo::Create();

        SWorldDescriptionData world;
        world.items = {SItemData{"ID_TOOL_FLASHLIGHT", "", "Light"}};
        const std::string path = m_Folder.File("WDM2_Test.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world) && m_Data.LoadWorldDescription(path.c_str()));

        JoinSession(0);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(2);
        m_pPlayer = std::make_unique<CPersonnage>();
        m_pPlayer->SetOwner(0);
        m_pPlayer->SetNetworkId(kPlayerId);
        m_pDispatcher->RegisterOwner(0, kPlayerId, kEntityTypePlayer);
        ASSERT_TRUE(m_pManager->Add(m_pPlayer.get()));
        m_nTorch = m_pPlayer->GetInventory()->GetInventory().Add(
            MakeItemStack(m_Data.FindObjectIndexByName("ID_TOOL_FLASHLIGHT"), 1, e_StackPlain), false);
        ASSERT_GE(m_nTorch, 0);
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        m_pPeer.reset();
        CDayNightCycle::Destroy();
        CFX_Meteo::Destroy();
        CFxLightPool::Free();
        ObjectListClear();
        LightsManager::DestroyInstance();
        if (m_bOwnArena)
            MorvaEngine::DestroyGlobalArenas();
        EntityLayerTest::TearDown();
    }
    // The flashlight events peer 2 received since the last call: their bytes. Every received byte is
    // applied to the player, as its network-event component does.
    std::vector<int> Sent()
    {
        std::vector<int> bytes;
        for (const auto& message : m_pPeer->Receive())
            if (message.sObject == "ReliableEvent" && message.Bytes.size() >= 6 && message.Bytes[3] == 14 &&
                message.Bytes[4] == 0)
            {
                bytes.push_back(message.Bytes.back());
                m_pPlayer->ReceiveFlashlightByte(message.Bytes.back());
            }
        return bytes;
    }
    void At(float fHour)
    {
        CDayNightCycle::Get()->m_fStartHour = fHour; // the clock at 0
        CDayNightCycle::Get()->m_bRunning = false;
        m_pPlayer->LateUpdate();
    }

    testsupport::CTempRunFolder m_Folder;
    CGameDataXML m_Data;
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    std::unique_ptr<CPersonnage> m_pPlayer;
    int32_t m_nTorch = -1;
    bool m_bOwnArena = false;
};

TEST_F(PersoFlashlight, TheHoursOfTheNightSwitchItOnceEachWay)
{
    At(20.9f);
    EXPECT_TRUE(Sent().empty());
    At(21.0f);
    EXPECT_EQ(Sent(), std::vector<int>{1}) << "21:00 is dark";
    At(23.0f);
    At(3.0f);
    EXPECT_TRUE(Sent().empty()) << "only a change is sent";
    const CMorvaInstanceLight* pSpot = m_pPlayer->GetFlashlight().pSpot->m_pLight;
    EXPECT_FLOAT_EQ(pSpot->m_fRange, 1500.0f) << "the spot follows the byte";
    At(6.0f);
    EXPECT_EQ(Sent(), std::vector<int>{0}) << "6:00 is light";
    m_pPlayer->LateUpdate();
    EXPECT_FLOAT_EQ(pSpot->m_fRange, 0.0f);

    // A dark weather at noon.
    CFX_Meteo::Get()->m_fLuminosityLevelReturnValue = 0.6f;
    At(12.0f);
    EXPECT_EQ(Sent(), std::vector<int>{1});
}

// The local player's spot light is its lamp in the game session, which the effects read: lit at night,
// and gone from the session once the flashlight is released.
TEST_F(PersoFlashlight, TheLocalPlayersSpotIsItsSessionLampUntilReleased)
{
    ASSERT_EQ(CGameSession::Get(), nullptr);
    CGameSession* pSession = CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    ASSERT_TRUE(pSession->SetLocalPlayerCount(1));
    m_pPlayer->SetLocalIndex(0);
    At(22.0f);
    Sent();
    m_pPlayer->LateUpdate();
    ASSERT_NE(m_pPlayer->GetFlashlight().pSpot, nullptr);
    const CMorvaInstanceLight* pSpot = m_pPlayer->GetFlashlight().pSpot->m_pLight;
    EXPECT_EQ(pSession->GetLocalPlayerLamp(0), pSpot);
    EXPECT_GT(pSession->GetLocalPlayerLamp(0)->GetIntensity(), 0.0f) << "lit at night";
    m_pPlayer->ReleaseFlashlight();
    EXPECT_EQ(pSession->GetLocalPlayerLamp(0), nullptr);
    m_pPlayer.reset(); // before the session it played in
    CGameSession::Destroy();
}

TEST_F(PersoFlashlight, OnlyTheFreeStateSwitchesAndALostItemSwitchesOffOnce)
{
    m_pPlayer->SetActionState(e_PersoState_Picklock);
    At(22.0f);
    EXPECT_TRUE(Sent().empty()) << "busy: no switch";
    m_pPlayer->SetActionState(e_PersoState_Free);
    At(22.0f);
    EXPECT_EQ(Sent(), std::vector<int>{1});

    m_pPlayer->GetInventory()->RemoveItem(m_nTorch, 1);
    At(22.0f);
    EXPECT_EQ(Sent(), std::vector<int>{0}) << "the item is gone";
    At(22.0f);
    At(12.0f);
    EXPECT_TRUE(Sent().empty()) << "without the item and the byte clear, nothing more";
}

// The shadow slot is the light view drawing the spot's shadow casters, only while the spot is lit and has a
// shadow map; the player's items, placed like its character, leave that view with it.
TEST_F(PersoFlashlight, TheShadowSlotIsTheLitSpotsShadowView)
{
    At(22.0f);
    Sent();
    At(22.0f);
    const SFxLightEntry* pSpot = m_pPlayer->GetFlashlight().pSpot;
    ASSERT_NE(pSpot, nullptr);
    LightsManagerLight* pRecord = LightsManager::GetInstance()->GetLight(pSpot->m_nLightIndex);
    ASSERT_NE(pRecord, nullptr);
    RenderTargetPoolEntry shadowMap{};
    const struct
    {
        bool m_bShadowMap;
        int32_t m_nView;
        float m_fHour;
        int32_t m_nSlot;
    } kCases[] = {{true, 13, 22.0f, 13}, {false, 13, 22.0f, -1}, {true, 13, 12.0f, -1}, {true, 40, 22.0f, -1},
                  {true, 10, 23.0f, 10}};
    for (const auto& c : kCases)
    {
        pRecord->m_pShadowMap = c.m_bShadowMap ? &shadowMap : nullptr;
        pRecord->m_nViewIndex = c.m_nView;
        At(c.m_fHour);
        Sent();
        At(c.m_fHour); // the byte received switches the lights
        m_pPlayer->UpdateFlashlightShadow();
        EXPECT_EQ(m_pPlayer->GetFlashlightShadowIndex(), c.m_nSlot)
            << "shadow map " << c.m_bShadowMap << " view " << c.m_nView << " at " << c.m_fHour;
    }
    pRecord->m_pShadowMap = nullptr;

    CMorvaInstance character, item;
    character.SetLightMaskBit(13, false);
    PlaceLikeTarget(item, character);
    EXPECT_EQ(item.m_nLightMask, ~(1u << 13));
}

TEST_F(PersoFlashlight, TheShoulderTurnsWithTheStrafe)
{
    constexpr int kKeyRight = 0x20;
    playertest::CPadKeys keys{{3, kKeyRight}};
    m_pPlayer->SetPadIndex(0);
    const float aFacing[3] = {0.0f, 0.0f, 1.0f};
    m_pPlayer->SetDirection(aFacing);
    const auto shoulder = [&] {
        m_pPlayer->UpdateFlashlight();
        const float* p = m_pPlayer->GetFlashlight().pSpot->m_pLight->m_aPosition;
        return SVec3(p[0], p[1], p[2]) - m_pPlayer->GetLogicalPosition() - SVec3(0.0f, 150.0f, 0.0f);
    };
    const SVec3 vStill = shoulder();
    EXPECT_NEAR(std::fabs(vStill.x), 30.0f, 1e-3f) << "across the facing";
    EXPECT_NEAR(vStill.z, 0.0f, 1e-3f);

    // A full-speed strafe sideways turns the shoulder by a quarter turn: the offset lies along the facing.
    CPersoMover& mover = m_pPlayer->GetMover();
    mover.SetStrafe(true);
    keys.Down(kKeyRight);
    for (int i = 0; i < 60; ++i)
    {
        keys.Hold();
        mover.UpdateStrafe();
    }
    const float fValue = mover.GetStrafeValue();
    EXPECT_NEAR(std::fabs(fValue), 1.0f, 1e-3f) << "moving straight sideways at the strafe's top speed";
    const SVec3 vStrafing = shoulder();
    EXPECT_NEAR(std::fabs(vStrafing.z), 30.0f, 0.1f);
    EXPECT_NEAR(vStrafing.x, 0.0f, 0.1f);

    mover.SetStrafe(false);
    EXPECT_FLOAT_EQ(mover.GetStrafeValue(), 0.0f);
    EXPECT_NEAR(shoulder().x, vStill.x, 1e-3f) << "back across the facing";
}
} // namespace
