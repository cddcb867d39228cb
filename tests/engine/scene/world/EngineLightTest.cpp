/*
 * Checks a light's start state, its on/off switch and its place in the object list. The switch
 * works with two values, the intensity GetIntensity reports and the saved one, so the order of
 * SetIntensity, SwitchOff and SwitchOn decides the result. An instance light is both a light and a
 * world instance, and calls made through its light base have to reach the instance's position.
 */
#include "engine/scene/world/EngineLight.h"

#include "engine/foundation/memory/MixedAllocator.h"

#include <gtest/gtest.h>

TEST(EngineLight, ConstructedSwitchedOnWithDefaults)
{
    CMorvaBaseLight light;
    float up[4];
    light.GetUpVector(up);
    EXPECT_EQ(up[1], 1.0f);
    EXPECT_EQ(up[0] + up[2] + up[3], 0.0f);
    EXPECT_EQ(light.GetProjectedTexture(), -1);
    EXPECT_FALSE(light.IsSwitchedOff());
    EXPECT_EQ(light.m_fSavedIntensity, 0.0f);
}

TEST(EngineLight, SwitchSequencesKeepTheIntensitySetWhileOff)
{
    struct SCase
    {
        const char* pName;
        void (*pRun)(CMorvaBaseLight&);
        float fExpected;
    };
    // Each case starts lit at 0.5. A 2 set while off stays dark until SwitchOn brings it back; a
    // second SwitchOff, or SwitchOn while already on, ends at 0, the value the saved intensity
    // starts with.
    const SCase cases[] = {
        {"off, set 2, on", [](CMorvaBaseLight& l) { l.SwitchOff(); l.SetIntensity(2.0f); l.SwitchOn(); }, 2.0f},
        {"set 2, off, on", [](CMorvaBaseLight& l) { l.SetIntensity(2.0f); l.SwitchOff(); l.SwitchOn(); }, 2.0f},
        {"set 2, off twice, on", [](CMorvaBaseLight& l) { l.SetIntensity(2.0f); l.SwitchOff(); l.SwitchOff(); l.SwitchOn(); }, 0.0f},
        {"set 3, on while on", [](CMorvaBaseLight& l) { l.SetIntensity(3.0f); l.SwitchOn(); }, 0.0f},
        {"off, set 2: dark", [](CMorvaBaseLight& l) { l.SwitchOff(); l.SetIntensity(2.0f); }, 0.0f},
    };
    for (const SCase& c : cases)
    {
        CMorvaBaseLight light;
        light.m_fIntensity = 0.5f;
        c.pRun(light);
        EXPECT_EQ(light.GetIntensity(), c.fExpected) << c.pName;
    }
}

TEST(EngineLight, InstanceLightMovesItsInstancePosition)
{
    CMorvaInstanceLight light;
    EXPECT_EQ(light.CKelvarInstance::GetKind(), e_InstanceKind_Light);
    const float p[4] = {1.0f, -2.0f, 3.5f, 1.0f};
    CMorvaBaseLight* pBase = &light;
    pBase->SetPosition(p);
    EXPECT_EQ(light.m_vPosition, SVec3(1.0f, -2.0f, 3.5f));
    float out[4];
    pBase->GetPosition(out);
    EXPECT_EQ(out[3], 1.0f);
}

TEST(EngineLight, ObjectListOwnsAndDeletesLights)
{
    ObjectListClear();
    if (MorvaEngine::GetLevelArena() == nullptr)
    {
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    }
    // The list becomes the owner once the add succeeds, so there is no delete here.
    auto* pLight = new CMorvaInstanceLight;
    ASSERT_EQ(ObjectListAdd(pLight, 0), 0);
    EXPECT_EQ(ObjectListGet(0), static_cast<MorvaEngine::ILightInfoObject*>(pLight));
    ObjectListClear(); // deletes through the virtual destructor (ASan checks the instance part)
}
