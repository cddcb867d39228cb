// The building information screen over a scripted building: its upgrade and repair costs with the stock
// of the player's and the chests' inventories, the level notices, the requests it queues, the rights it
// asks, and the destruction that closes the whole layer.
#include "ui/camp/craft/MenuBuildingInfo.h"

#include "game/camp/containers/CraftMultiChest.h"
#include "game/data/camp/BuildingRecords.h"
#include "ui/TestMenuList.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/StandInMenu.h"
#include "net/session/NetworkRights.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace building_info_test
{
// Opaque handles the scripted sources answer for (never dereferenced).
alignas(8) char s_aBuilding[8];
// Only the addresses matter: index 0 stands for the player's own inventory, and a higher index for
// a chest.
alignas(8) char s_aInventories[3][8];
CGameEntity* Building()
{
    return reinterpret_cast<CGameEntity*>(s_aBuilding);
}
CGameComponent_Inventory* Inventory(int n)
{
    return reinterpret_cast<CGameComponent_Inventory*>(s_aInventories[n]);
}

// The state behind the scripted sources. A test changes it between frames to play a changing camp,
// then reads back what the screen asked for.
struct SScriptedCamp
{
    CMenuBuildingInfo::SBuildingReading reading;
    SBuildingRecord record;
    int32_t nCampLevel = 10;
    std::set<int32_t> rights = {Network::kRightDestroyBuildings, Network::kRightLevelUpBuildings};
    // inventory index → object → first stack count
    std::map<int, std::map<int32_t, int32_t>> stock;
    std::vector<SCraftMultiChestRequest> requests;
    std::vector<int32_t> asked;
    // The callback of the latest question, kept so that a test can answer it later: 0 confirms, 1
    // declines.
    void (*pfnAnswer)(int32_t) = nullptr;
    std::vector<int32_t> destroyed;
    double fClock = 0.0;
};
// The source lambdas capture nothing, since they are stored as plain functions, so they reach the
// running test's camp through this pointer. It is valid only between SetUp and TearDown.
SScriptedCamp* s_pCamp = nullptr;

// An unknown pointer gives -1, which the sources below treat as neither a chest nor the player's
// inventory.
int IndexOf(const CGameComponent_Inventory* p)
{
    for (int n = 0; n < 3; ++n)
        if (p == Inventory(n))
            return n;
    return -1;
}

CMenuBuildingInfo::SSources ScriptedSources()
{
    CMenuBuildingInfo::SSources s;
    // The reading is copied out for any handle; the return value alone tells whether the building
    // is known.
    s.pfnReadBuilding = [](CGameEntity* p, CMenuBuildingInfo::SBuildingReading* pOut) {
        *pOut = s_pCamp->reading;
        return p == Building();
    };
    // One record exists, so any other id gives null. The cast gives both branches of the
    // conditional the same const pointer type.
    s.pfnFindRecord = [](int32_t nId) {
        return nId == int32_t(s_pCamp->record.nId) ? &s_pCamp->record : static_cast<const SBuildingRecord*>(nullptr);
    };
    s.pfnGetCampLevel = [] { return s_pCamp->nCampLevel; };
    s.pfnHasRight = [](int32_t n) { return s_pCamp->rights.count(n) > 0; };
    // An inventory with no stock gets an empty entry in the outer map, while the object is looked
    // up first, so a missing one counts 0 and is not added.
    s.pfnFirstStackCount = [](const CGameComponent_Inventory* p, int32_t nObject) {
        auto& stock = s_pCamp->stock[IndexOf(p)];
        return stock.count(nObject) ? stock[nObject] : 0;
    };
    s.pfnIsChest = [](const CGameComponent_Inventory* p) { return IndexOf(p) > 0; };
    // The building's handle doubles as the player entity, as the tests only compare the pointer.
    s.pfnPlayerOf = [](const CGameComponent_Inventory* p) { return IndexOf(p) == 0 ? Building() : nullptr; };
    // The request is accepted but never carried out: the building's level changes only when a test
    // edits the reading.
    s.pfnQueueRequest = [](const SCraftMultiChestRequest& r) {
        s_pCamp->requests.push_back(r);
        return true;
    };
    s.pfnAskConfirmation = [](int32_t nText, void (*pfn)(int32_t)) {
        s_pCamp->asked.push_back(nText);
        s_pCamp->pfnAnswer = pfn;
    };
    s.pfnDestroy = [](CGameEntity*, int32_t nId) { s_pCamp->destroyed.push_back(nId); };
    s.pfnClock = [] { return s_pCamp->fClock; };
    s.pfnNetworkIdOf = [](const CGameEntity*) { return s_pCamp->reading.nNetworkId; };
    return s;
}

// Both level bounds are inclusive, so Range(1, 2, ...) covers levels 1 and 2.
SUpgradeLevel Range(int32_t nMin, int32_t nMax, std::vector<SCostEntry> upgrade, std::vector<SRepairCostEntry> repair)
{
    SUpgradeLevel range;
    range.levels.min.Set(nMin);
    range.levels.max.Set(nMax);
    range.upgradeCosts = std::move(upgrade);
    range.repairCosts = std::move(repair);
    return range;
}

// A cost with bConsumed false must be in stock for the upgrade but is left out of the queued
// ingredients.
SCostEntry Cost(int32_t nObject, int32_t nCount, bool bConsumed = true)
{
    SCostEntry cost;
    cost.nObjectIndex = nObject;
    cost.nCount = nCount;
    cost.bConsumed = bConsumed;
    return cost;
}

SRepairCostEntry Repair(int32_t nObject, int32_t nDurability)
{
    SRepairCostEntry cost;
    cost.nObjectIndex = nObject;
    cost.nCount = 1;
    cost.nDurabilityPerObject = nDurability;
    return cost;
}

// Each test gets a fresh camp and menu list. The sources are shared by the whole class under test,
// so the fixture swaps them in and puts the earlier ones back.
class MenuBuildingInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_pCamp = &m_camp;
        m_previous = CMenuBuildingInfo::SetSources(ScriptedSources());
        m_camp.record.nId = 0x1234;
        m_camp.record.sId = "ID_WORKSHOP";
        // Levels 1-2 then 3-5; the top is 5.
        m_camp.record.upgrades = {Range(1, 2, {Cost(7, 4), Cost(8, 2, false)}, {Repair(7, 10), Repair(9, 5)}),
                                  Range(3, 5, {Cost(7, 10)}, {Repair(7, 20)})};
        // Network id 42, record 0x1234, level 1, and 50 of 100 life, so both upgrade and repair
        // start out possible.
        m_camp.reading = {42, 0x1234, 1, 50.0f, 100.0f};
        // With the chest below, object 7 totals 3 + 2 = 5 against a cost of 4, and object 8 comes
        // from the chest alone, 5 against 2.
        m_camp.stock[0] = {{7, 3}, {9, 1}};
        m_camp.stock[1] = {{7, 2}, {8, 5}};
        ASSERT_TRUE(m_menus.Register(CMenuBuildingInfo::kMenuIndex, CMenuBuildingInfo::CreateScreen()));
    }
    void TearDown() override
    {
        // The earlier sources return before the pointer is cleared, so no scripted lambda can run
        // on a null camp while the menus are destroyed.
        CMenuBuildingInfo::SetSources(m_previous);
        s_pCamp = nullptr;
    }
    static CMenuBuildingInfo& Menu() { return *CMenuBuildingInfo::Get(); }
    // The data is set before the push, so the screen has its building from its first frame. Twenty
    // frames move the clock by 0.4 s before a test looks at the result.
    void Open()
    {
        CGameComponent_Inventory* apOthers[] = {Inventory(1)};
        Menu().SetData(Building(), Inventory(0), apOthers, 1, true);
        m_menus.PushMenu(CMenuBuildingInfo::kMenuIndex, 1, 1);
        Frames(20);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // The scripted clock moves by the same step the menus receive, so time read from
            // either source agrees.
            m_camp.fClock += 0.02;
            m_menus.Update(0.02f);
        }
    }

    SScriptedCamp m_camp;
    CMenuBuildingInfo::SSources m_previous;
    menutest::CTestMenuList m_menus;
};

TEST_F(MenuBuildingInfoTest, CostsCountTheFirstStacksOfPlayerAndChests)
{
    Open();
    const CMenuBuildingInfo::SCostSlot& wood = Menu().GetUpgradeSlot(0);
    ASSERT_TRUE(wood.bShown);
    EXPECT_EQ(wood.nObject, 7);
    EXPECT_EQ(wood.nOwn, 3);
    EXPECT_EQ(wood.nChest, 2);
    // Two slots at a pitch of 105 with a 15 gap span 195, so the first starts at 400 - 97.5 =
    // 302.5.
    EXPECT_FLOAT_EQ(wood.fX, 400.0f - (105.0f * 2.0f - 15.0f) / 2.0f) << "two slots centred on 400";
    EXPECT_TRUE(Menu().GetUpgradeSlot(1).bShown);
    EXPECT_FALSE(Menu().GetUpgradeSlot(2).bShown);
    EXPECT_EQ(Menu().GetUpgradeState(), CMenuBuildingInfo::e_Action_Normal) << "5 of 4 and 5 of 2: affordable";
    // Repair below full life: the range of the current level, its durability summed.
    EXPECT_TRUE(Menu().IsRepairPossible());
    // Level 1 lies in the first range, whose repair entries give 10 + 5 = 15; the second range
    // would give 20.
    EXPECT_EQ(Menu().GetRepairAmount(), 15);
    EXPECT_EQ(Menu().GetRepairState(), CMenuBuildingInfo::e_Action_Normal);
    // Too little wood: the upgrade button dims.
    m_camp.stock[1][7] = 0;
    // Only the player's 3 of object 7 remain against the 4 needed.
    Frames(15);
    EXPECT_EQ(Menu().GetUpgradeState(), CMenuBuildingInfo::e_Action_Disabled);
}

TEST_F(MenuBuildingInfoTest, FullLifeDisablesRepairAndTheTopLevelShowsItsNotice)
{
    m_camp.reading.fLife = 100.0f;
    Open();
    EXPECT_FALSE(Menu().IsRepairPossible());
    EXPECT_EQ(Menu().GetRepairState(), CMenuBuildingInfo::e_Action_Disabled);
    Menu().SelectMenu(CMenuBuildingInfo::kCodeRepair);
    EXPECT_EQ(m_camp.requests.size(), 1u) << "the request still goes: the owner decides";
    m_camp.requests.clear();

    m_camp.reading.nLevel = 5;
    Frames(15);
    EXPECT_EQ(Menu().GetLevelNotice(), CMenuBuildingInfo::kTextTopLevel);
    EXPECT_EQ(Menu().GetUpgradeState(), CMenuBuildingInfo::e_Action_Hidden);
    EXPECT_FALSE(Menu().GetUpgradeSlot(0).bShown) << "no upgrade costs at the top";
}

TEST_F(MenuBuildingInfoTest, TheCampLevelGatesTheUpgrade)
{
    // Reaching level 2 asks for camp level 6, while the camp is at 4.
    m_camp.record.customLevelUps = {{2, 6}};
    m_camp.nCampLevel = 4;
    Open();
    EXPECT_EQ(Menu().GetRequiredCampLevel(), 6);
    EXPECT_EQ(Menu().GetLevelNotice(), CMenuBuildingInfo::kTextCampLevelRequired);
    EXPECT_EQ(Menu().GetUpgradeState(), CMenuBuildingInfo::e_Action_Disabled);
    Menu().SelectMenu(CMenuBuildingInfo::kCodeUpgrade);
    EXPECT_TRUE(m_camp.requests.empty());
    // A level missing from the requirement list: the next level cannot be reached.
    m_camp.record.customLevelUps = {{3, 1}};
    // The building at level 1 needs an entry for level 2, but the list now holds only level 3, so
    // the requirement reads -1 and the notice is the top level's.
    Frames(15);
    EXPECT_EQ(Menu().GetRequiredCampLevel(), -1);
    EXPECT_EQ(Menu().GetLevelNotice(), CMenuBuildingInfo::kTextTopLevel);
}

TEST_F(MenuBuildingInfoTest, UpgradeQueuesTheConsumedCostsOnceAndNeedsItsRight)
{
    m_camp.rights.erase(Network::kRightLevelUpBuildings);
    Open();
    Menu().SelectMenu(CMenuBuildingInfo::kCodeUpgrade);
    EXPECT_TRUE(m_camp.requests.empty()) << "without right 9 the button only explains";
    EXPECT_TRUE(Menu().IsUpgradeRightMissing());
    m_camp.rights.insert(Network::kRightLevelUpBuildings);
    Frames(1);
    Menu().SelectMenu(CMenuBuildingInfo::kCodeUpgrade);
    ASSERT_EQ(m_camp.requests.size(), 1u);
    const SCraftMultiChestRequest& r = m_camp.requests[0];
    EXPECT_EQ(r.nKind, SCraftMultiChestRequest::e_KindUpgrade);
    EXPECT_EQ(r.nTarget, 42);
    // The parameter is the level asked for, one above the current 1.
    EXPECT_EQ(r.nParameter, 2);
    ASSERT_EQ(r.nIngredients, 1) << "only consumed costs";
    EXPECT_EQ(r.aIngredients[0].nItem, 7);
    EXPECT_EQ(r.aIngredients[0].nQuantity, 4);
    EXPECT_EQ(r.pPlayer, Building()) << "the player owning the first inventory";
    Frames(15);
    EXPECT_EQ(Menu().GetUpgradeState(), CMenuBuildingInfo::e_Action_Disabled)
        << "disabled until the building reaches the requested level";
    m_camp.reading.nLevel = 2;
    Frames(15);
    // The request is no longer pending, but level 3 falls in the second range: 10 of object 7
    // against 5 held. The first range's cost of 4 would have left the button enabled.
    EXPECT_EQ(Menu().GetUpgradeState(), CMenuBuildingInfo::e_Action_Disabled) << "level 3 costs 10 wood";
}

TEST_F(MenuBuildingInfoTest, DestroyAsksThenClosesEveryScreenOfTheLayer)
{
    ASSERT_TRUE(m_menus.Register(9, std::make_unique<CStandInMenu>("CMenuCategory", true)));
    m_menus.PushMenu(9, 1, 1);
    Open();
    Menu().SetLayer(m_menus.GetMenu(9)->GetLayer());
    m_camp.rights.erase(Network::kRightDestroyBuildings);
    Menu().SelectMenu(CMenuBuildingInfo::kCodeDestroy);
    EXPECT_TRUE(m_camp.asked.empty()) << "right 4 is needed";
    m_camp.rights.insert(Network::kRightDestroyBuildings);
    Menu().SelectMenu(CMenuBuildingInfo::kCodeDestroy);
    ASSERT_EQ(m_camp.asked, (std::vector<int32_t>{CMenuBuildingInfo::kTextDestroyQuestion}));
    m_camp.pfnAnswer(1);
    EXPECT_TRUE(m_camp.destroyed.empty()) << "declined";
    // The declined question is spent, so the button has to ask again before the answer 0 can
    // destroy.
    Menu().SelectMenu(CMenuBuildingInfo::kCodeDestroy);
    m_camp.pfnAnswer(0);
    EXPECT_EQ(m_camp.destroyed, (std::vector<int32_t>{42}));
    Frames(30);
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuBuildingInfo::kMenuIndex));
    EXPECT_FALSE(m_menus.IsMenuInStack(9)) << "the category bar of the same layer closed too";
}

TEST_F(MenuBuildingInfoTest, ABuildingTheGameDataDoesNotKnowLeavesTheScreenEmpty)
{
    // The reading itself still succeeds; it is the record lookup that fails, as 0x9999 is not
    // 0x1234.
    m_camp.reading.nBuildingId = 0x9999;
    Open();
    EXPECT_FALSE(Menu().HasBuilding());
    Menu().SelectMenu(CMenuBuildingInfo::kCodeUpgrade);
    Menu().SelectMenu(CMenuBuildingInfo::kCodeRepair);
    EXPECT_TRUE(m_camp.requests.empty());
    EXPECT_FALSE(Menu().GetUpgradeSlot(0).bShown);
    // Back must still work without a building, or the player would be stuck on an empty screen.
    Menu().SelectMenu(kMenuCodeBack);
    Frames(20);
    EXPECT_FALSE(m_menus.IsMenuInStack(CMenuBuildingInfo::kMenuIndex));
}
} // namespace building_info_test
