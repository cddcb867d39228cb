// The level's hazards: toxic clouds that wound the local players standing in them, gas containers that
// leak and explode, switch destructibles, carcasses lying on the ground and the wrong places players must
// not stand in.
#include "game/levels/objects/props/SwitchDestructible.h"
#include "game/levels/objects/hazards/TaintedMeal.h"
#include "game/levels/objects/hazards/ToxicCloud.h"
#include "game/levels/objects/hazards/WrongPlace.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/media/script/ScriptPostMessage.h"
#include "engine/render/effects/VolumeFogMap.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "engine/scene/camera/Polyline.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/entities/hits/HitQueue.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/material/Semantic.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "support/LogCapture.h"
#include "game/levels/objects/PhysicsTestBodies.h"
#include "tests/engine/scene/instance/InstanceSkinFixture.h"
#include "tests/engine/scene/world/WorldFixture.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>
#include "tests/game/entities/session/SessionPlayersBase.h"

namespace
{
// A box volume of half size 10 around the skin's origin.
SSkinData* VolumeSkin()
{
    SSkinData* pSkin = MakeBoxSkin({{{0, 0, 0}, {10, 10, 10}}});
    // Without this list the skin would have a box but no volume to be inside of.
    pSkin->m_nScriptVolumeCount = 1;
    pSkin->m_pScriptVolumeBones = new int32_t[1]{1};
    return pSkin;
}

class CWalker : public CCharacterMessage
{
public:
    // Walkers stand on the x axis, so a single number decides which volumes they are in.
    explicit CWalker(float x) { m_vPosition = {x, 0.0f, 0.0f}; }
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1, pOut[1] = 0, pOut[2] = 0; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
};

// The session's players: the walkers, local or not.
class CWalkers : public CSessionPlayersBase
{
public:
    int32_t GetPlayerCount() const override { return int32_t(walkers.size()); }
    CGameEntity* GetPlayer(int32_t n) const override { return walkers[size_t(n)].first->AsEntity(); }
    uint8_t GetPlayerOwner(int32_t) const override { return 0; }
    // A walker is not a CPersonnage. The cast result serves only as an identity here, compared by
    // address in IsLocalCharacter, and must not be used to reach members.
    CPersonnage* AsPlayer(CGameEntity* pEntity) const override { return reinterpret_cast<CPersonnage*>(pEntity); }
    bool IsLocalCharacter(const CPersonnage* p) const override
    {
        for (const auto& w : walkers)
            if (reinterpret_cast<const CPersonnage*>(w.first->AsEntity()) == p)
                return w.second;
        // A character that is not in the list counts as remote.
        return false;
    }
    // The position in this list is the player's index; the flag tells whether the player is local.
    std::vector<std::pair<CWalker*, bool>> walkers;
};

class HazardObjectsTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        SetSessionPlayers(&m_walkers);
        // The record of script posts is shared state, and the gas test counts posts from zero.
        ResetScriptPostRecord();
    }
    void TearDown() override
    {
        // Props go first, while the bodies attached to them still exist.
        m_props.clear();
        CNetworkInstance::ResetIds();
        // The callbacks installed by the gas test write to that test's static record, so they must
        // not stay in place for the next one.
        SetGasEffects(SGasEffects());
        EntityLayerTest::TearDown();
    }
    CToxicCloud* Cloud(float x, float fScale)
    {
        m_clouds.push_back(std::make_unique<CToxicCloud>());
        CToxicCloud* p = m_clouds.back().get();
        p->Reset();
        PlaceInstance(*p, VolumeSkin(), {x, 0, 0});
        // Scales the half size of 10, so a factor of 20 gives a cloud reaching 200 each way. Set
        // after placement, it counts from the pose of the next frame.
        p->m_vScale[0] = p->m_vScale[1] = p->m_vScale[2] = fScale;
        return p;
    }
    // Runs one frame in the order the clouds depend on: the clock moves, then the rasterizer
    // brings the poses up to date, then each cloud tests the players against both.
    void Frame()
    {
        SetEngineClockTime(GetEngineClockTime() + 0.25f);
        m_raster.AdvanceFrame(0.25f, 0.25f);
        for (auto& p : m_clouds)
            p->Update();
    }

    // Members are destroyed in reverse order, so the rasterizer outlives the clouds and the bodies
    // outlive the props attached to them.
    CRasterizer m_raster{2048};
    CWalkers m_walkers;
    std::vector<std::unique_ptr<CToxicCloud>> m_clouds;
    std::vector<std::unique_ptr<levelstest::CMemoryBodies>> m_bodies;
    std::vector<std::unique_ptr<CPhysicInstance>> m_props;
};

TEST_F(HazardObjectsTest, ToxicCloudsHitLocalPlayersInsideAtMostEveryThirdOfASecond)
{
    // The clouds are never handed this queue, yet their hits arrive in it, so it has to exist
    // before the first frame.
    CHitEventQueue queue;
    CWalker inside(0.0f), away(1000.0f), remote(10.0f);
    // The remote player stands inside both clouds and is listed first, so a hit on it, or an index
    // that counted remote players, would show up below.
    m_walkers.walkers = {{&remote, false}, {&inside, true}, {&away, true}};
    // Two overlapping clouds (half sizes 200 and 300) around the player inside.
    Cloud(0.0f, 20.0f);
    Cloud(50.0f, 30.0f);
    std::vector<float> hitTimes;
    // After a hit, the next frame is 0.25 s later, under a third of a second, and the one after is
    // 0.5 s later, over it. Frames 1, 3, 5 and 7 therefore hit, four in all.
    for (int i = 0; i < 8; ++i)
    {
        const int32_t nBefore = queue.GetCount();
        Frame();
        if (queue.GetCount() > nBefore)
            hitTimes.push_back(GetEngineClockTime());
        EXPECT_LE(queue.GetCount() - nBefore, 1) << "shared hit times: one hit for both clouds";
    }
    // Frames every 0.25 s: a hit every other frame, the first at once.
    ASSERT_EQ(hitTimes.size(), 4u);
    for (size_t i = 1; i < hitTimes.size(); ++i)
        EXPECT_FLOAT_EQ(hitTimes[i] - hitTimes[i - 1], 0.5f);
    const HitInfo* pHit = queue.GetEntry(0);
    EXPECT_EQ(pHit->m_nHitKind, e_HitKind_ToxicCloud);
    EXPECT_FLOAT_EQ(pHit->m_fDamage, 1.0f);
    EXPECT_FLOAT_EQ(CToxicCloud::GetLastHitTime(0), hitTimes.back()) << "the first local player";
    // -100 is the value of a player never hit, far enough back for a first hit to land at once.
    EXPECT_FLOAT_EQ(CToxicCloud::GetLastHitTime(1), -100.0f) << "the local player away from the clouds";

    // A client decides nothing.
    JoinSession(3);
    const int32_t nBefore = queue.GetCount();
    // Four frames last one second, long enough for a host to hit again.
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(queue.GetCount(), nBefore);
}

TEST_F(HazardObjectsTest, APlayerWhereTheTopDownVolumeMapReads80OrMoreIsNotHit)
{
    // The renderer's top-down volume map, its read-back fed by hand (no device draws it here).
    ASSERT_TRUE(InitBitmapTable(8));
    ASSERT_TRUE(InitTextureHandleTable(8));
    RenderTargetPool pool;
    VolumeFogMap* pMap = VolumeFogMap::Create(&pool, "");
    ASSERT_NE(pMap, nullptr);
    // The copy that would fill the small target is replaced by one that does nothing, so it holds
    // only what the test writes.
    VolumeFogMap::SetDownscaleCopy([](int32_t, int32_t) {});
    CHitEventQueue queue;
    CWalker inside(0.0f);
    m_walkers.walkers = {{&inside, true}};
    Cloud(0.0f, 20.0f);
    // The limit lies between 79, still hit, and 80, spared.
    const struct
    {
        uint8_t nFog;
        bool bHit;
    } aCases[] = {{0, true}, {79, true}, {80, false}, {255, false}};
    for (const auto& k : aCases)
    {
        CBitmap* pSmall = BitmapGet(pMap->GetSmallTargetBitmap());
        ASSERT_NE(pSmall, nullptr);
        // Every texel gets the same value, so the result does not depend on where the player's
        // feet fall on the map.
        pSmall->m_aTexels.assign(size_t(VolumeFogMap::kSmallSize) * VolumeFogMap::kSmallSize, k.nFog);
        // Sample is expected to return the new value only after this read-back of the texels.
        pMap->ReadBack();
        const float aFeet[3] = {0.0f, 0.0f, 0.0f};
        ASSERT_EQ(pMap->Sample(aFeet), k.nFog);
        const int32_t nBefore = queue.GetCount();
        Frame();
        Frame(); // past the 0.3 s between hits
        // The player is inside the cloud and a hit is due in each case, so the map's value alone
        // decides.
        EXPECT_EQ(queue.GetCount() > nBefore, k.bHit) << "volume map " << int(k.nFog);
    }
    // The map goes before the pool's bitmaps it draws to, and the handle table goes last.
    VolumeFogMap::SetDownscaleCopy(nullptr);
    VolumeFogMap::Destroy();
    for (int i = 0; i < pool.GetCount(); ++i)
        BitmapRelease(pool.GetEntry(i)->m_nBitmap);
    ReleaseTextureHandleTable();
}

TEST_F(HazardObjectsTest, GasContainersLeakOnEachSurvivedBlastAndExplodeOnce)
{
    struct SJets
    {
        // Keeps the addresses of the stop flags, not their values, so the test can see a running
        // jet being told to stop later.
        std::vector<const int32_t*> stops;
        std::vector<std::array<float, 3>> directions;
        std::vector<std::array<float, 3>> explosions;
        std::set<int32_t> particleBodies;
        int32_t nParticles = 0;
    };
    // Static, so the callbacks can reach it without a capture; the next line clears what an
    // earlier run left.
    static SJets jets;
    jets = SJets();
    SGasEffects effects;
    effects.pfnGasJet = [](const float*, const float* d, const int32_t* pStop) {
        jets.stops.push_back(pStop);
        jets.directions.push_back({d[0], d[1], d[2]});
    };
    effects.pfnExplosion = [](const float* p) { jets.explosions.push_back({p[0], p[1], p[2]}); };
    effects.pfnBodyParticles = [](MorvaEngine::CPhysicsMeshData*, int32_t nBody, int32_t) {
        jets.particleBodies.insert(nBody);
        ++jets.nParticles;
    };
    SetGasEffects(effects);

    auto gas = std::make_unique<CGazContainer>();
    gas->Reset();
    gas->m_vPosition = {0.0f, 0.0f, 0.0f};
    gas->m_nFloorZone = 0;
    m_bodies.push_back(std::make_unique<levelstest::CMemoryBodies>(4));
    gas->AttachBodySets(m_bodies.back().get(), nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(gas->GetLife(), 0.0f) << "the level script gives the life";
    SWorldEvent life;
    life.m_nId = CPhysicInstance::e_MsgLife;
    life.m_nArgCount = 2;
    // Arguments start at index 1 and the count includes index 0, so one real argument gives a
    // count of 2. The life becomes 3.
    life.m_aArgs[1] = 3;
    gas->HandleMessage(&life);
    gas->SetSwitch(12, 0.0f);
    float raised[3];
    gas->CopyPosition(raised);
    // The copied position is 200 above m_vPosition, whose y is 0.
    EXPECT_FLOAT_EQ(raised[1], 200.0f);

    // A plain prop nearby, pushed by the explosion.
    m_props.push_back(std::make_unique<CPhysicInstance>());
    CPhysicInstance* pProp = m_props.back().get();
    pProp->Reset();
    pProp->m_vPosition = {300.0f, 0.0f, 0.0f};
    pProp->m_nFloorZone = 0;
    m_bodies.push_back(std::make_unique<levelstest::CMemoryBodies>(1));
    // The body is put where the prop stands, so the push can be worked out from a matching place.
    m_bodies.back()->position[0] = {300, 0, 0};
    pProp->AttachBodySets(m_bodies.back().get(), nullptr, nullptr, nullptr);

    SPhysicBlast blast;
    blast.m_vCentre[0] = 100.0f;
    blast.m_vCentre[1] = 50.0f;
    // Three blasts of 1.25 against a life of 3 leave 1.75, then 0.5, then go below zero: two are
    // survived and the third is fatal.
    blast.m_fDamage = 1.25f;
    gas->OnNearbyBlast(blast);
    gas->OnNearbyBlast(blast);
    ASSERT_EQ(jets.stops.size(), 2u) << "one jet per blast it survives";
    // The container is at x 0 and the blast at x 100, y 50. The height difference is dropped,
    // which leaves (1, 0, 0).
    EXPECT_FLOAT_EQ(jets.directions[0][0], 1.0f) << "horizontal, toward the blast";
    EXPECT_FLOAT_EQ(jets.directions[0][1], 0.0f);
    // Zero means the jet may go on; the explosion sets the flag.
    EXPECT_EQ(*jets.stops[0], 0);
    EXPECT_EQ(GetScriptPostRecord().m_nCount, 0u);

    gas->OnNearbyBlast(blast);
    EXPECT_TRUE(gas->HasExploded());
    EXPECT_EQ(jets.stops.size(), 2u) << "the fatal blast starts no jet";
    for (const int32_t* pStop : jets.stops)
        EXPECT_NE(*pStop, 0) << "every jet stops";
    ASSERT_EQ(jets.explosions.size(), 1u);
    // The explosion is centred 150 above the container's position, not at the 200 that
    // CopyPosition gives.
    EXPECT_FLOAT_EQ(jets.explosions[0][1], 150.0f);
    // Of the container's four bodies only 1 and 3 emit particles, with four calls between them.
    EXPECT_EQ(jets.particleBodies, (std::set<int32_t>{1, 3}));
    EXPECT_EQ(jets.nParticles, 4);
    EXPECT_EQ(GetScriptPostRecord().m_nLastVariable, 12) << "the switch";
    EXPECT_EQ(GetScriptPostRecord().m_nLastValue, 1u);
    // The last bodies added are the prop's. It stands at x 300 and the explosion at x 0, so the
    // push is toward positive x.
    EXPECT_GT(m_bodies.back()->linear[0][0], 0.0f) << "the prop is pushed away";
    EXPECT_FLOAT_EQ(pProp->GetLife(), 1.0f) << "the explosion's blast does no damage";

    // Without life given it explodes on the first damaging blast, never leaking; with no script object
    // set nothing is posted.
    auto bare = std::make_unique<CGazContainer>();
    bare->Reset();
    // No life message is sent, so the life stays 0 and the first blast is enough.
    bare->m_nFloorZone = 0;
    bare->OnNearbyBlast(blast);
    EXPECT_TRUE(bare->HasExploded());
    EXPECT_EQ(jets.stops.size(), 2u);
    // Still the single post made by the first container.
    EXPECT_EQ(GetScriptPostRecord().m_nCount, 1u);
    gas.reset();
    bare.reset();
}

TEST_F(HazardObjectsTest, CarcassesLieOnTheGroundWithTheirStainsAround)
{
    CKelvarWorld world{nullptr};
    CWorldBuilder builder({-2000, -100, -2000}, {2000, 1000, 2000}, 1, 1, 1);
    builder.AddFloor(30, -2000, 2000, -2000, 2000);
    ASSERT_TRUE(world.LoadFromData(builder.Build(), "carcass"));
    CTaintedMeal placed;
    // Set before Reset, because Reset is what drops the carcass to the floor at 30.
    placed.m_vPosition = {120.0f, 500.0f, -40.0f};
    placed.Reset();
    EXPECT_FLOAT_EQ(placed.m_vPosition.x, 120.0f);
    EXPECT_FLOAT_EQ(placed.m_vPosition.y, 30.0f) << "dropped to the ground";
    EXPECT_FLOAT_EQ(placed.m_vPosition.z, -40.0f);
    // The middle element of the 3 x 3 orientation is the y part of the up axis, 1 when nothing is
    // tilted.
    EXPECT_FLOAT_EQ(placed.m_mOrientation[4], 1.0f) << "upright";
    for (int i = 0; i < CTaintedMeal::kStains; ++i)
    {
        const SGroundDecal& s = placed.GetStain(i);
        // Horizontal distance from the carcass at x 120, z -40, hence the + 40. The extra 0.001
        // allows for rounding.
        EXPECT_LE(std::hypot(s.vPosition[0] - 120.0f, s.vPosition[2] + 40.0f), 50.001f);
        EXPECT_FLOAT_EQ(s.vNormal[1], -1.0f);
        EXPECT_TRUE(s.fSize >= 50.0f && s.fSize <= 90.0f);
        EXPECT_TRUE(s.nTexture == 0x10009 || (s.nTexture >= 0x10012 && s.nTexture <= 0x10015));
    }

    // The first field is not a coordinate; x, y and z follow, so the points are (500, 200, 500)
    // and (-700, 300, 100).
    std::vector<SPolylinePoint> points = {{0, 500, 200, 500}, {0, -700, 300, 100}};
    SPolyline line;
    line.m_nPointCount = 2;
    line.m_pPoints = points.data();
    CTaintedMeal onPath;
    onPath.m_pPolyline = &line;
    onPath.Reset();
    // Either point may be picked, but x and z must come from the same one. The height comes from
    // the floor, not from the point's 200 or 300.
    EXPECT_TRUE((onPath.m_vPosition.x == 500.0f && onPath.m_vPosition.z == 500.0f) ||
                (onPath.m_vPosition.x == -700.0f && onPath.m_vPosition.z == 100.0f));
    EXPECT_FLOAT_EQ(onPath.m_vPosition.y, 30.0f);
    // The world does not own these two locals, so they leave its cells before they are destroyed.
    placed.UnlinkFromCell();
    onPath.UnlinkFromCell();
}

TEST_F(HazardObjectsTest, ACarcassGivesItsEngineInstanceRenderValue2ForEngineSemantic9)
{
    // Another test may have left an arena in place. Only one created here is destroyed at the end.
    const bool bOwnArena = MorvaEngine::GetLevelArena() == nullptr;
    if (bOwnArena)
    {
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    }
    CMorvaInstanceTable::Create().Init();
    CTaintedMeal carcass;
    // Given before Reset, which is where the carcass stores its render value for this handle.
    carcass.SetEngineHandle(0x1000007);
    testsupport::CaptureLog([&] { carcass.Reset(); }); // its mesh is not in this test's data
    const void* pValue = GetInstanceSemanticValue(EngineSemantic(9), 0x1000007);
    ASSERT_NE(pValue, nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(pValue), 2);
    // 8 is the slot next to the handle's 7, and it must stay without a value.
    EXPECT_EQ(GetInstanceSemanticValue(EngineSemantic(9), 8), nullptr) << "only its own slot";
    carcass.UnlinkFromCell();
    // The table goes before the arena, the reverse of the order they were created in.
    CMorvaInstanceTable::Destroy();
    if (bOwnArena)
        MorvaEngine::DestroyGlobalArenas();
}

TEST_F(HazardObjectsTest, WrongPlacesAnswerForPointsInsideTheirVolume)
{
    EXPECT_FALSE(CWrongPlace::IsInWrongPlace({0, 0, 0})) << "a level without wrong places";
    CWrongPlace a, b;
    a.Reset();
    b.Reset();
    PlaceInstance(a, VolumeSkin(), {0, 0, 0});
    PlaceInstance(b, VolumeSkin(), {1000, 0, 0});
    // The half size becomes 100, so b covers x from 900 to 1100: 1090 is inside, while 500 is
    // outside both places.
    b.m_vScale[0] = b.m_vScale[1] = b.m_vScale[2] = 10.0f;
    m_raster.AdvanceFrame(0.25f, 0.25f);
    EXPECT_TRUE(CWrongPlace::IsInWrongPlace({5, 5, 5}));
    EXPECT_TRUE(CWrongPlace::IsInWrongPlace({1090, 0, 0}));
    EXPECT_FALSE(CWrongPlace::IsInWrongPlace({500, 0, 0}));
    // Moved places answer from the next frame's pose.
    a.m_vPosition = SVec3(-500, 0, 0);
    m_raster.AdvanceFrame(0.25f, 0.25f);
    // Place a now covers x from -510 to -490, so its old spot is free and -505 is inside.
    EXPECT_FALSE(CWrongPlace::IsInWrongPlace({5, 5, 5}));
    EXPECT_TRUE(CWrongPlace::IsInWrongPlace({-505, 0, 0}));
}
} // namespace
