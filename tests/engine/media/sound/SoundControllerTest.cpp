// Default sound controller: per-listener ranking by distance, records following world instances,
// hidden instances muting their sounds, and released sounds clearing their script variable.
#include "../script/ScriptTestUtil.h"

#include "engine/media/script/ScriptPostMessage.h"
#include "engine/media/sound/SoundController.h"
#include "engine/media/sound/SoundManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The controller sees this as an opaque pointer and reads it back through the two callbacks below,
// so a test changes a field in place and the next update picks it up.
struct SFakeInstance
{
    float m_vPosition[3];
    bool m_bEnabled;
};

// Casts without a check, so a pointer that reaches this callback has to be an SFakeInstance.
bool FakePosition(const void* p, float v[3])
{
    const SFakeInstance* pInstance = static_cast<const SFakeInstance*>(p);
    for (int k = 0; k < 3; ++k)
        v[k] = pInstance->m_vPosition[k];
    return true;
}

bool FakeEnabled(const void* p)
{
    return static_cast<const SFakeInstance*>(p)->m_bEnabled;
}

class SoundControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pManager = std::make_unique<CSoundManager>();
        ASSERT_TRUE(m_pManager->Init(150, 4));
        m_pController = std::make_unique<CKelvarDefaultSoundController>(-1);
        // The accessors are set through a free function and outlive this fixture's objects, which
        // is why TearDown sets them back to null before it destroys the controller and then the
        // manager.
        SetSoundInstanceAccess(FakePosition, FakeEnabled);
        ResetScriptPostRecord();
    }
    void TearDown() override
    {
        SetSoundInstanceAccess(nullptr, nullptr);
        m_pController.reset();
        m_pManager.reset();
    }
    // Runs a record through the whole set-up and hands it back owned by the controller. The order
    // matters: SoundSetPosition leaves mask 1 on a fresh record, so the wanted mask is written
    // after it.
    SoundInstance* Submit(SFakeInstance* pFollowed, uint32_t nMask, int nOwner = -1)
    {
        SoundInstance* s = m_pManager->AllocSound();
        EXPECT_NE(s, nullptr);
        const float vOrigin[3] = {0, 0, 0};
        SoundSetPosition(s, vOrigin);
        SoundSetListenerMask(s, nMask);
        // A base key of 1 for all four listeners makes the resulting key equal to the squared
        // distance, so the expected numbers can be worked out by hand.
        for (int i = 0; i < 4; ++i)
            SoundSetKey(s, i, 1.0f);
        AttachSound(s, m_pController.get());
        EXPECT_TRUE(m_pController->SubmitSound(s, pFollowed, nOwner));
        return s;
    }

    std::unique_ptr<CSoundManager> m_pManager;
    std::unique_ptr<CKelvarDefaultSoundController> m_pController;
};
} // namespace

TEST_F(SoundControllerTest, EachListenerRanksItsNearestSoundFirst)
{
    EXPECT_EQ(m_pController->m_nSlotCount, 150);
    SFakeInstance instances[3] = {{{0, 0, 0}, true}, {{1000, 0, 0}, true}, {{0, 2000, 0}, true}};
    SoundInstance* sounds[3];
    for (int i = 0; i < 3; ++i)
    {
        SSoundListener* pListener = m_pManager->GetListener(i);
        // Each listener stands 10 units off its own instance on every axis, a squared distance of
        // 300. Listener 1 at (1010, 10, 10) gets 1010 x 1010 + 200 = 1020300 for the first sound,
        // so the ranking has a wide margin.
        for (int k = 0; k < 3; ++k)
            pListener->m_vPosition[k] = instances[i].m_vPosition[k] + 10.0f;
        pListener->m_bPresent = true;
        sounds[i] = Submit(&instances[i], 0x7);
    }
    for (SoundInstance* s : sounds)
        m_pController->UpdateSound(s);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(sounds[i]->m_vPosition[0], instances[i].m_vPosition[0]); // follows its instance
        EXPECT_FLOAT_EQ(sounds[i]->m_vPosition[1], instances[i].m_vPosition[1]);
        // The lowest key ranks first, so the search keeps the smallest one for this listener.
        int nBest = -1;
        for (int r = 0; r < 3; ++r)
            if (nBest < 0 || sounds[r]->m_Listeners[i].m_fKey < sounds[nBest]->m_Listeners[i].m_fKey)
                nBest = r;
        EXPECT_EQ(nBest, i) << "listener " << i;
    }
    // Listener 0 at (10, 10, 10), the third sound at (0, 2000, 0): key = squared distance x base key 1.
    EXPECT_FLOAT_EQ(sounds[2]->m_Listeners[0].m_fKey, 100.0f + 1990.0f * 1990.0f + 100.0f);
    // A listener's scale and offset move only its own keys.
    m_pController->SetListenerScaleOffset(1, 2.0f, 5.0f);
    // The new scale and offset reach the key when the sound is updated again: 300 x 2 + 5 = 605.
    m_pController->UpdateSound(sounds[1]);
    EXPECT_FLOAT_EQ(sounds[1]->m_Listeners[1].m_fKey, 300.0f * 2.0f + 5.0f);
}

TEST_F(SoundControllerTest, HiddenInstanceMutesAndResumesItsSound)
{
    SFakeInstance shown{{0, 0, 0}, true};
    SFakeInstance hidden{{0, 0, 0}, true};
    SoundInstance* a = Submit(&shown, 1);
    SoundInstance* b = Submit(&hidden, 1);
    SoundInstance* free = Submit(nullptr, 1); // follows nothing: never switched
    for (SoundInstance* s : {a, b, free})
        ActivateSound(s);
    hidden.m_bEnabled = false;
    // With -1 one call is enough to reach the changed slot, whatever its index.
    m_pController->UpdateVisibility(-1);
    EXPECT_TRUE(a->m_bActive);
    EXPECT_FALSE(b->m_bActive);
    EXPECT_TRUE(free->m_bActive);
    hidden.m_bEnabled = true;
    m_pController->UpdateVisibility(-1);
    EXPECT_TRUE(b->m_bActive);

    // One slot per call: every slot is reached within a full turn, one at a time.
    shown.m_bEnabled = hidden.m_bEnabled = false;
    int nChanges = 0;
    bool bWasA = true, bWasB = true;
    for (int i = 0; i < m_pController->m_nSlotCount; ++i)
    {
        m_pController->UpdateVisibility(1);
        // Adds up state changes against the previous step. Both instances stay hidden, so each
        // sound may switch once; a total above 2 would mean that one was switched back on.
        nChanges += (a->m_bActive != bWasA) + (b->m_bActive != bWasB);
        EXPECT_LE(nChanges, 2);
        bWasA = a->m_bActive;
        bWasB = b->m_bActive;
    }
    EXPECT_FALSE(a->m_bActive);
    EXPECT_FALSE(b->m_bActive);
}

TEST_F(SoundControllerTest, ReleasedSoundClearsItsScriptVariable)
{
    scripttest::CBoxCatcher boxes;
    CScriptAssembler asm_;
    // Six variables give indexes 0 to 5, so variable 5, the owner used below, is the last one that
    // exists.
    for (int i = 0; i < 6; ++i)
        asm_.AddVariable(0);
    CScriptProgramData data;
    ASSERT_TRUE(asm_.Finish(data));
    ScriptNetReset();
    ScriptSetProgram(data.GetProgram());
    ScriptInit();

    SFakeInstance followed{{0, 0, 0}, true};
    SoundInstance* s = Submit(&followed, 1, 5);
    ScriptPostMessage(5, 1234); // the script keeps the sound in variable 5
    EXPECT_EQ(ScriptGetVariable(5), 1234);
    // Releasing frees the record, gives up its controller slot and posts 0 to the owner's
    // variable, so the script is not left holding a value for a sound that is gone.
    m_pController->ReleaseSound(s);
    EXPECT_TRUE(s->m_bFree);
    EXPECT_EQ(ScriptGetVariable(5), 0);
    EXPECT_EQ(GetScriptPostRecord().m_nLastVariable, 5);
    EXPECT_EQ(m_pController->GetSlot(s), nullptr);

    // Without an owner nothing is posted.
    const uint32_t nPosts = GetScriptPostRecord().m_nCount;
    SoundInstance* t = Submit(nullptr, 1);
    m_pController->ReleaseSound(t);
    EXPECT_EQ(GetScriptPostRecord().m_nCount, nPosts);

    // Undoes the set-up in reverse. The program pointer is cleared while the data that holds the
    // program is still in scope.
    ScriptFree();
    ScriptSetProgram(nullptr);
    ScriptNetFree();
}
