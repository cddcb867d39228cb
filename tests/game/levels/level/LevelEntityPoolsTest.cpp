// The level's pools of movable objects and defences: once their makers are installed, a level's pools hold
// each type's count of entities of the right class with their components in order; after the uninstall a
// level has none. A movable object's entity stands where its presentation shows it.
#include "game/entities/entity/CommonComponents.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/levels/instances/AutoUpdateEntity.h"
#include "game/levels/objects/defences/BuildingTrap.h"
#include "game/levels/objects/props/MovableObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Walks the whole registry, so inactive entities waiting in the pool are counted too, and skips
// empty slots. The pointers are borrowed: they must not be used once CGameSession::Destroy has
// run.
std::vector<CGameEntity*> RegisteredOfType(int32_t nType)
{
    std::vector<CGameEntity*> entities;
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        if (CGameEntity* pEntity = CGameEntity::GetRegistered(i); pEntity && pEntity->GetEntityType() == nType)
            entities.push_back(pEntity);
    return entities;
}

// Installs both makers before each test, because CreateEntityPools fills a level's pools from what
// is installed when it is called.
class LevelEntityPoolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Noted before the installs, so that TearDown can tell a loader that was there already
        // from one that appeared during the test.
        m_bHadLoader = CBuildingLoader::Get() != nullptr;
        CGameComponent_MovableObject::InstallInSession();
        CGameComponent_BuildingTrap::InstallInSession();
    }
    void TearDown() override
    {
        // The session goes first, so the pooled entities are gone before their makers are removed.
        // After the first test the two uninstalls run a second time, so repeating them has to be
        // harmless.
        CGameSession::Destroy();
        CGameComponent_MovableObject::UninstallFromSession();
        CGameComponent_BuildingTrap::UninstallFromSession();
        if (!m_bHadLoader)
            CBuildingLoader::Destroy();
    }
    bool m_bHadLoader = false;
};

TEST_F(LevelEntityPoolsTest, PoolsHoldTheMovableObjectsAndTheDefences)
{
    // The counts come from the installs in SetUp; this test has not created its session yet.
    ASSERT_EQ(CGameSession::GetPooledCount(kEntityTypeMovableObject), 25);
    ASSERT_EQ(CGameSession::GetPooledCount(kEntityTypeCampTrap), 500);
    CGameSession::Create()->CreateEntityPools(false);

    const std::vector<CGameEntity*> movables = RegisteredOfType(kEntityTypeMovableObject);
    ASSERT_EQ(movables.size(), 25u);
    for (CGameEntity* pEntity : movables)
    {
        // The entity type alone does not show which class the maker built, so the cast checks it.
        EXPECT_NE(dynamic_cast<CGameEntity_AutoUpdate*>(pEntity), nullptr);
        const int32_t nTransform = pEntity->FindComponentIndex(e_ComponentKind_NetworkPos);
        const int32_t nMovable = pEntity->FindComponentIndex(e_ComponentKind_MovableObject);
        EXPECT_GT(nTransform, 0) << "after the sound component every entity starts with";
        // The movable component must follow the transform directly: a transform at index 1 puts it
        // at 2.
        EXPECT_EQ(nMovable, nTransform + 1);
        EXPECT_FALSE(pEntity->IsActive());
    }
    const std::vector<CGameEntity*> defences = RegisteredOfType(kEntityTypeCampTrap);
    ASSERT_EQ(defences.size(), 500u);
    for (CGameEntity* pEntity : defences)
    {
        EXPECT_NE(dynamic_cast<CGameEntity_Building*>(pEntity), nullptr);
        const int32_t nBuilding = pEntity->FindComponentIndex(e_ComponentKind_Building);
        EXPECT_GT(nBuilding, 0);
        // Building, life and trap must be neighbours in this order, for example at 1, 2 and 3.
        EXPECT_EQ(pEntity->FindComponentIndex(e_ComponentKind_Life), nBuilding + 1);
        EXPECT_EQ(pEntity->FindComponentIndex(e_ComponentKind_BuildingTrap), nBuilding + 2);
        EXPECT_FALSE(pEntity->IsActive());
    }
    CEntityPool* pPool = CEntityPool::Get();
    // The sum of 525 also shows that no other type added an inactive entity to this pool.
    EXPECT_EQ(pPool->GetInactiveCount(), 25 + 500) << "all of them wait in the pool";
    EXPECT_NE(pPool->FindInactiveByType(kEntityTypeMovableObject), nullptr);
    EXPECT_NE(pPool->FindInactiveByType(kEntityTypeCampTrap), nullptr);

    // The next level, after the makers are gone, has none of either.
    CGameSession::Destroy();
    EXPECT_TRUE(RegisteredOfType(kEntityTypeCampTrap).empty()) << "the pooled entities go with the session";
    // The makers are removed between the two sessions, so the second CreateEntityPools finds
    // neither of them.
    CGameComponent_MovableObject::UninstallFromSession();
    CGameComponent_BuildingTrap::UninstallFromSession();
    CGameSession::Create()->CreateEntityPools(false);
    EXPECT_TRUE(RegisteredOfType(kEntityTypeMovableObject).empty());
    EXPECT_TRUE(RegisteredOfType(kEntityTypeCampTrap).empty());
    EXPECT_EQ(CEntityPool::Get()->GetInactiveCount(), 0);
}

TEST_F(LevelEntityPoolsTest, MovableObjectEntityStandsWhereItsObjectIsShown)
{
    CGameSession::Create()->CreateEntityPools(false);
    CGameEntity* pEntity = CEntityPool::Get()->FindInactiveByType(kEntityTypeMovableObject);
    ASSERT_NE(pEntity, nullptr);
    SEntityPosition position;
    // A value other than the expected 0, so the check fails if GetPosition leaves the position
    // untouched.
    position.x = 7.0f;
    pEntity->GetPosition(&position);
    EXPECT_EQ(position.x, 0.0f) << "the origin while nothing is shown";

    // The static_cast relies on the component found under this kind being of this class.
    auto* pMovable = static_cast<CGameComponent_MovableObject*>(
        pEntity->GetComponent(pEntity->FindComponentIndex(e_ComponentKind_MovableObject)));
    SMovableObjectState state{};
    state.aPosition[0] = 10.0f;
    state.aPosition[1] = -20.0f;
    state.aPosition[2] = 30.0f;
    // The state goes straight to the presentation, and the entity is asked again with no update in
    // between. Its position must therefore follow what is shown without being activated.
    pMovable->Draw()->ReadState(&state, int32_t(sizeof(state)));
    pEntity->GetPosition(&position);
    // Three different values, one of them negative, reveal a swapped axis or a lost sign.
    EXPECT_EQ(position.x, 10.0f);
    EXPECT_EQ(position.y, -20.0f);
    EXPECT_EQ(position.z, 30.0f);
}
} // namespace
