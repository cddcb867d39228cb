// The NPC's bone and water effects: a trail follows its bone for the time the animation key gives and
// starts at the bone (not from where it was parked), a bleeding wound and a burst go on the bone, keys of
// another number or a bone the body lacks make nothing; a wading NPC splashes every 100 units it moves,
// never while it hides under water, and counts again from where it surfaced.
#include "game/npc/presentation/NpcFx.h"

#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/fx/blasts/FxBleeding.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "game/npc/meshes/NpcMeshes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// The least a character needs to carry effect components: it keeps the position it is given
// unchanged, always faces +x and has a fixed size, so distances in the tests depend only on the
// numbers they set.
class CFxTestCharacter : public CCharacterMessage
{
public:
    CFxTestCharacter() { SetEntityType(1000); }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsOwnedByWorld() const override { return false; }
};

// A body with one bone, "SK_Tail" (index 4), posed in this frame while bPosed is set.
class CFakeBody : public CGameComponent_MeshInterface
{
public:
    CFakeBody() : CGameComponent_MeshInterface(nullptr) {}
    CMorvaInstance* GetInstance() const override { return m_pInstance.get(); }
    CAnimPlayer* GetAnimPlayer() const override { return nullptr; }
    // Any other name answers -1, which is how a test gets a component whose bone the body lacks.
    int32_t FindBoneIndex(const char* pBone) const override { return std::strcmp(pBone, "SK_Tail") == 0 ? 4 : -1; }
    bool GetBoneMatrix(int32_t nBone, float* pOut12) const override
    {
        // On failure the output is left untouched, so a caller must check the result before it
        // reads the matrix.
        if (nBone != 4 || !bPosed)
            return false;
        // Three axes of three floats come first, here the identity, and the bone's position takes
        // the last three.
        const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, vBone[0], vBone[1], vBone[2]};
        std::memcpy(pOut12, m, sizeof(m));
        return true;
    }
    float GetRayCollide() const override { return 30.0f; }
    float GetHeightCollide() const override { return 180.0f; }
    bool HasRagdoll() const override { return false; }
    bool bPosed = true;
    float vBone[3] = {100.0f, 50.0f, 0.0f};
    // The body owns the instance, and a bleeding emitter keeps a plain pointer to it, so emitters
    // must be gone from the pool before the body is.
    std::unique_ptr<CMorvaInstance> m_pInstance = std::make_unique<CMorvaInstance>();
};

// The particle pool and the frame time are shared by the whole process. The fixture saves both,
// works on the static pool emptied for each test, and puts them back.
class NpcFxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPrevious = CFxParticles::GetCurrent();
        CFxParticles::SetCurrent(CFxParticles::GetStatic());
        CFxParticles::GetStatic()->Clear();
        m_fFrame = GetGameFrameTime();
        // One draw update therefore stands for 0.1 s, the unit in which the trail's time is
        // counted below.
        SetGameFrameTime(0.1f);
        // The body goes on before any effect component, so that it is already there when AddFxBone
        // resets one.
        m_pBody = new CFakeBody;
        m_Npc.AddComponent(m_pBody);
    }
    void TearDown() override
    {
        // This runs while m_Npc still exists; the pool outlives the test and must not keep
        // emitters that point into its body.
        CFxParticles::GetStatic()->Clear();
        CFxParticles::SetCurrent(m_pPrevious);
        SetGameFrameTime(m_fFrame);
    }
    // The number selects the keys the component listens to, since a key reaches all components of
    // the NPC. Reset comes after AddComponent, once the component is attached.
    CNpcComponent_FxBone* AddFxBone(int32_t nNumber, const char* pBone)
    {
        SNpcParams params;
        params.SetInt("num", nNumber);
        params.SetText("name", pBone);
        auto* p = new CNpcComponent_FxBone(params);
        m_Npc.AddComponent(p);
        p->Reset();
        return p;
    }
    static int32_t Particles() { return CFxParticles::GetStatic()->GetCount(CFxParticles::e_ListParticles); }
    static int32_t Sprites() { return CFxParticles::GetStatic()->GetCount(CFxParticles::e_ListSprites); }
    // The water columns' drops in the pool and the height of the last one.
    static int32_t ColumnDrops(float* pfHeight = nullptr)
    {
        CFxParticles* pPool = CFxParticles::GetStatic();
        int32_t nDrops = 0;
        for (int32_t n = 0; n < pPool->GetCount(CFxParticles::e_ListSprites); ++n)
            if (const SFxSprite* p = pPool->GetSprite(n); p->m_nTexture == kWaterColumnTexture)
            {
                ++nDrops;
                if (pfHeight)
                    *pfHeight = p->m_vPos[1];
            }
        return nDrops;
    }
    // The payload is copied into a 16-byte buffer, so no key may be longer than that. The length
    // passed on is the one given, which lets a test send a key cut short.
    void Key(int32_t nMessage, const void* pPayload, int32_t nBytes)
    {
        uint8_t a[16] = {};
        std::memcpy(a, pPayload, size_t(nBytes));
        m_Npc.SendDrawMessage(nMessage, a, nBytes);
    }

    CFxTestCharacter m_Npc;
    CFakeBody* m_pBody = nullptr;
    CFxParticles* m_pPrevious = nullptr;
    float m_fFrame = 0.0f;
};

// Number first, then seconds: 8 bytes in all. Sending only 4 of them gives the right number
// without a time.
struct STrailKey
{
    int32_t nNumber;
    float fSeconds;
};
} // namespace

TEST_F(NpcFxTest, TheTrailFollowsTheBoneForTheKeysTimeStartingAtTheBone)
{
    CNpcComponent_FxBone* pFx = AddFxBone(2, "SK_Tail");
    const STrailKey other{1, 1.0f};
    Key(CNpcComponent_FxBone::kMessageTrail, &other, 8);
    EXPECT_FLOAT_EQ(pFx->GetTrailTime(), 0.0f) << "another component's key";
    const STrailKey key{2, 0.45f};
    Key(CNpcComponent_FxBone::kMessageTrail, &key, 4);
    EXPECT_FLOAT_EQ(pFx->GetTrailTime(), 0.0f) << "a short key is dropped";
    Key(CNpcComponent_FxBone::kMessageTrail, &key, 8);
    EXPECT_FLOAT_EQ(pFx->GetTrailTime(), 0.45f);

    // The first update only brings the emission point from its parked place to the bone. Drawing
    // from the parked place would leave a streak of drops across the level.
    pFx->GetDraw()->Update();
    EXPECT_EQ(Particles(), 0) << "the first point is the bone itself: nothing from the parked point below";
    EXPECT_FLOAT_EQ(pFx->GetTrail().m_vEmission[1], 50.0f);
    // The bone sweeps 400 units in 0.4 s: about 0.7 drops every 20 units.
    for (int i = 0; i < 4; ++i)
    {
        m_pBody->vBone[0] += 100.0f;
        pFx->GetDraw()->Update();
    }
    // 400 units make 20 steps of 20, so about 14 drops are expected. The bounds are wide because
    // only the rough density matters.
    EXPECT_GT(Particles(), 5);
    EXPECT_LE(Particles(), 20);
    EXPECT_NEAR(pFx->GetTrail().m_vEmission[0], 500.0f, 20.0f);
    // Its time ran out: the bone moves on without drops.
    const int32_t nDrops = Particles();
    // As long a move as the whole sweep before, so a trail still running would clearly add drops.
    m_pBody->vBone[0] += 400.0f;
    pFx->GetDraw()->Update();
    EXPECT_EQ(Particles(), nDrops);
    EXPECT_LE(pFx->GetTrailTime(), 0.0f);
}

TEST_F(NpcFxTest, BloodAndBurstGoOnTheBoneAndABoneTheBodyLacksMakesNothing)
{
    CNpcComponent_FxBone* pFx = AddFxBone(3, "SK_Tail");
    CNpcComponent_FxBone* pMissing = AddFxBone(5, "SK_Wing");
    // The blood key's layout: number, time and kind, 12 bytes together.
    struct
    {
        int32_t nNumber;
        float fTime;
        int32_t nKind;
    } blood = {3, 2.0f, 1};
    Key(CNpcComponent_FxBone::kMessageBlood, &blood, 12);
    EXPECT_EQ(pFx->GetBone(), 4);
    ASSERT_EQ(Particles(), 1) << "one bleeding emitter";
    const auto* pEmitter = FxPayload<SBleedingEmitter>(CFxParticles::GetStatic()->GetParticle(0));
    // The emitter refers to the body's instance and bone index rather than to a fixed point, so it
    // can follow the bone.
    EXPECT_EQ(pEmitter->m_pOwner, m_pBody->GetInstance());
    EXPECT_EQ(pEmitter->m_nBone, 4);
    EXPECT_EQ(pEmitter->m_nKind, 1);

    const int32_t nBurst = 3;
    // With bPosed off, GetBoneMatrix fails although the bone exists. The burst is then skipped,
    // not put at an old or empty position; the same key works once the pose is back.
    m_pBody->bPosed = false;
    Key(CNpcComponent_FxBone::kMessageBurst, &nBurst, 4);
    EXPECT_EQ(Sprites(), 0) << "no burst from a pose of another frame";
    m_pBody->bPosed = true;
    Key(CNpcComponent_FxBone::kMessageBurst, &nBurst, 4);
    // The dust burst: fifty puffs of dust and one ring, 50 units above the bone.
    ASSERT_EQ(Sprites(), 50);
    // The ring lies in the list of oriented particles, so it is not among the fifty sprites
    // counted above.
    EXPECT_EQ(CFxParticles::GetStatic()->GetCount(CFxParticles::e_ListOriented), 1);
    const SFxSprite* pPuff = CFxParticles::GetStatic()->GetSprite(0);
    EXPECT_FLOAT_EQ(pPuff->m_vPos[0], m_pBody->vBone[0]);
    EXPECT_FLOAT_EQ(pPuff->m_vPos[1], m_pBody->vBone[1] + 50.0f);
    EXPECT_EQ(pPuff->m_pfnUpdate, &UpdateDustPuff);

    // Emptied so that the count at the end shows only what the component without a bone makes. All
    // three kinds of key are sent to its number, 5.
    CFxParticles::GetStatic()->Clear();
    blood.nNumber = 5;
    Key(CNpcComponent_FxBone::kMessageBlood, &blood, 12);
    const int32_t nOther = 5;
    Key(CNpcComponent_FxBone::kMessageBurst, &nOther, 4);
    const STrailKey trail{5, 1.0f};
    Key(CNpcComponent_FxBone::kMessageTrail, &trail, 8);
    // A trail emits in the update, not when its key arrives, so the check needs this call.
    pMissing->GetDraw()->Update();
    EXPECT_EQ(pMissing->GetBone(), -1);
    EXPECT_EQ(Particles(), 0);
}

TEST_F(NpcFxTest, AWadingNpcSplashesEveryHundredUnitsButNotWhileItHidesUnderWater)
{
    // The water levels are global: they are reset here and again at the end, so that no test sees
    // another's water.
    ResetWaterLevels();
    CGameLevel level;
    ASSERT_TRUE(level.InitGrid(2));
    auto pMaps = std::make_unique<CHeatMaps>(2);
    // All four cells get water, so the walk cannot leave it whatever cell it crosses.
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r)
            pMaps->SetValue(CHeatMaps::kWaterMap, c, r, 7); // water up to 30
    level.AdoptHeatMaps(std::move(pMaps));

    auto* pWater = new CGameComponent_FxWater;
    m_Npc.AddComponent(pWater);
    // At height 0 the NPC stands below the surface at 30. The position is set before Reset,
    // because the distance is counted from where the component was reset.
    const float start[3] = {-1000.0f, 0.0f, 0.0f};
    m_Npc.SetPosition(start, true);
    pWater->Reset();
    // Moves the NPC along x and runs one draw update, so each call is one step of the distance
    // count.
    auto walk = [&](float fDx) {
        float p[3];
        m_Npc.GetPosition(p);
        p[0] += fDx;
        m_Npc.SetPosition(p, true);
        pWater->GetDraw()->Update();
    };
    walk(60.0f);
    EXPECT_EQ(ColumnDrops(), 0) << "60 units from where it was attached";
    // 120 units in all, past the 100 that make a splash.
    walk(60.0f);
    float fHeight = 0.0f;
    EXPECT_EQ(ColumnDrops(&fHeight), kWaterColumnDrops) << "a water column";
    EXPECT_FLOAT_EQ(fHeight, 30.0f) << "on the surface";
    EXPECT_FLOAT_EQ(pWater->GetTracker().m_fWaterLevel, 30.0f);

    uint8_t bDiving = 1;
    m_Npc.SendDrawMessage(CGameComponent_FxWater::kMessageDiving, &bDiving, 1);
    // Three times the splash distance, so the missing drops can only come from diving.
    walk(300.0f);
    EXPECT_EQ(ColumnDrops(), kWaterColumnDrops) << "under water: nothing";
    bDiving = 0;
    m_Npc.SendDrawMessage(CGameComponent_FxWater::kMessageDiving, &bDiving, 1);
    // It surfaced at x = -580 and now stands at -500, 80 units on. If the 300 units under water
    // counted, this step would already splash.
    walk(80.0f);
    EXPECT_EQ(ColumnDrops(), kWaterColumnDrops) << "counted from where it surfaced";
    // At x = -480 exactly 100 units are covered, which is enough: the limit itself counts.
    walk(20.0f);
    EXPECT_EQ(ColumnDrops(), 2 * kWaterColumnDrops);

    // Out of the water (above the surface): no splash.
    const float dry[3] = {-500.0f, 200.0f, 0.0f};
    m_Npc.SetPosition(dry, true);
    pWater->GetDraw()->Update();
    EXPECT_EQ(ColumnDrops(), 2 * kWaterColumnDrops);
    ResetWaterLevels();
}
