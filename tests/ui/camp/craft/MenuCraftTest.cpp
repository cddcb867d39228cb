// The crafting screen over scripted stock: recipes in their groups (craftable, missing materials, locked by
// the owner's level), what the player and the chests hold with and without the right to take from chests,
// counts clamped for display, and the craft requests it queues or refuses.
#include "ui/camp/craft/MenuCraft.h"

#include "game/player/save/PersoItemsLog.h"
#include "ui/camp/craft/ButtonMaterial.h"
#include "ui/framework/buttons/PopUpObject.h"

#include "game/camp/containers/CraftMultiChest.h"
#include "game/data/camp/RecipeRecords.h"
#include "game/entities/items/InventoryComponent.h"
#include "ui/TestMenuList.h"
#include "ui/framework/buttons/Button.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/menus/MenuCodes.h"
#include "net/session/NetworkRights.h"
#include "game/camp/services/CampEventRecords.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace craft_test
{
// Opaque handles the scripted sources answer for (never dereferenced): 0 the player, 1 a chest, 2 the camp.
alignas(8) char s_aEntities[3][8];
alignas(8) char s_aInventories[3][8];
CGameEntity* Entity(int n)
{
    return reinterpret_cast<CGameEntity*>(s_aEntities[n]);
}
CGameComponent_Inventory* Inventory(int n)
{
    return reinterpret_cast<CGameComponent_Inventory*>(s_aInventories[n]);
}
template <typename T> int IndexOf(const T* p, char (&a)[3][8])
{
    for (int n = 0; n < 3; ++n)
        if (reinterpret_cast<const char*>(p) == a[n])
            return n;
    return -1;
}

struct SScripted
{
    std::vector<SRecipeRecord> recipes;
    std::vector<int32_t> known;
    int32_t nLevel = 1;
    std::set<int32_t> rights = {Network::kRightTakeItemsFromChest};
    std::map<int, std::map<int32_t, int64_t>> stock; // inventory → object → count
    bool bFull = false;
    std::vector<SCraftMultiChestRequest> requests;
    std::vector<int32_t> errors;
    struct SSent
    {
        int32_t nTo;
        uint16_t nEvent;
        int32_t nItem, nCount;
        bool bOwnerOnly;
        bool operator==(const SSent&) const = default;
    };
    std::vector<SSent> sent;
    std::vector<uint32_t> achievements; // recipe ids
    std::vector<int32_t> waiting;       // by list position
    std::vector<std::pair<int32_t, int32_t>> orders; // timed orders asked: station, recipe id
    bool bQueueRefuses = false;
    std::vector<int32_t> queue; // the owner's queue: recipe ids in queue order
    int32_t nActive = 1;
    int32_t nCraftIcon = -1; // the owner's building's own craft-button sprite
    struct SChange
    {
        int32_t nStation;
        uint16_t nEvent;
        int32_t nPosition, nRecipe;
        bool operator==(const SChange&) const = default;
    };
    std::vector<SChange> changes; // 290 / 291 asked of the station's owner
};
SScripted* s_p = nullptr;

CMenuCraft::SSources Sources()
{
    CMenuCraft::SSources s;
    s.pfnLevel = [](CGameEntity*) { return s_p->nLevel; };
    s.pfnKnownRecipes = [](CGameEntity*, int32_t* p, int32_t n) {
        int32_t c = 0;
        for (int32_t i : s_p->known)
            if (c < n)
                p[c++] = i;
        return c;
    };
    s.pfnRecipe = [](int32_t n) -> const SRecipeRecord* {
        return n >= 0 && n < int32_t(s_p->recipes.size()) ? &s_p->recipes[size_t(n)] : nullptr;
    };
    s.pfnStock = [](const CGameComponent_Inventory* p, int32_t nObject) -> int64_t {
        auto& inv = s_p->stock[IndexOf(p, s_aInventories)];
        auto it = inv.find(nObject);
        return it == inv.end() ? 0 : it->second;
    };
    s.pfnOwnerOf = [](const CGameComponent_Inventory* p) -> CGameEntity* { return Entity(IndexOf(p, s_aInventories)); };
    s.pfnEntityType = [](const CGameEntity* p) {
        const int n = IndexOf(p, s_aEntities);
        return n == 0 ? 0 : n == 1 ? 2010 : 2006;
    };
    s.pfnInventoryOf = [](CGameEntity* p) { return Inventory(IndexOf(p, s_aEntities)); };
    s.pfnHasRight = [](int32_t n) { return s_p->rights.count(n) > 0; };
    s.pfnInventoryFull = [](const CGameComponent_Inventory*) { return s_p->bFull; };
    s.pfnQueueRequest = [](const SCraftMultiChestRequest& r) {
        s_p->requests.push_back(r);
        return true;
    };
    s.pfnShowError = [](int32_t n) { s_p->errors.push_back(n); };
    s.pfnClock = [] { return 0.0; };
    s.pfnNetworkId = [](const CGameEntity* p) { return 100 + IndexOf(p, s_aEntities); };
    s.pfnSendEvent = [](int32_t nTo, uint16_t nEvent, const SItemTransferEvent* pItems, bool bOwnerOnly) {
        s_p->sent.push_back({nTo, nEvent, pItems ? pItems->nId : -1, pItems ? pItems->nCount : 0, bOwnerOnly});
        return true;
    };
    s.pfnCraftAchievements = [](const SRecipeRecord& r) { s_p->achievements.push_back(r.nId); };
    s.pfnQueueOrder = [](int32_t nStation, int32_t nRecipe) {
        if (s_p->bQueueRefuses)
            return false;
        s_p->orders.push_back({nStation, nRecipe});
        return true;
    };
    s.pfnQueueOrders = [](CGameEntity*, int32_t* p, int32_t n, int32_t* pActive) {
        *pActive = s_p->nActive;
        int32_t c = 0;
        for (int32_t id : s_p->queue)
            if (c < n)
                p[c++] = id;
        return c;
    };
    s.pfnChangeOrder = [](int32_t nStation, uint16_t nEvent, int32_t nPosition, int32_t nRecipe) {
        s_p->changes.push_back({nStation, nEvent, nPosition, nRecipe});
        return true;
    };
    s.pfnCraftIcon = [](CGameEntity*) { return s_p->nCraftIcon; };
    s.pfnWaitingCrafts = [](CGameEntity*, int32_t* p, int32_t n) {
        int32_t c = 0;
        for (int32_t w : s_p->waiting)
            if (c < n)
                p[c++] = w;
        return c;
    };
    return s;
}

SRecipeRecord Recipe(const char* szId, int32_t nLevel, std::vector<std::pair<int32_t, int32_t>> ingredients,
                     int32_t nProduct = 50)
{
    SRecipeRecord r;
    r.sId = szId;
    r.nWorkshopLevelNeeded = nLevel;
    for (auto [nObject, nCount] : ingredients)
    {
        SRecipeIngredient in;
        in.nObjectIndex = nObject;
        in.nCount = nCount;
        in.bConsumed = true;
        r.ingredients.push_back(in);
    }
    SRecipeResult out;
    out.nObjectIndex = nProduct;
    out.nCount = 1;
    r.results.push_back(out);
    return r;
}

class MenuCraftTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_p = &m_s;
        m_previous = CMenuCraft::SetSources(Sources());
        ASSERT_TRUE(m_menus.Register(CMenuCraft::kMenuIndex, CMenuCraft::CreateScreen()));
    }
    void TearDown() override
    {
        // Requests the test left unanswered are answered, so no craft stays waiting.
        for (const SCraftMultiChestRequest& r : std::vector<SCraftMultiChestRequest>(m_s.requests))
            r.pfnDone(false, r.pContext);
        CMenuCraft::SetSources(m_previous);
        s_p = nullptr;
    }
    CMenuCraft& Menu() { return *static_cast<CMenuCraft*>(m_menus.GetMenu(CMenuCraft::kMenuIndex)); }
    void Fill(int nOwner)
    {
        CGameEntity* apOthers[] = {Entity(1), Entity(0)};
        Menu().SetData(Entity(nOwner), apOthers, nOwner == 0 ? 1 : 2, nullptr, 0);
    }
    std::vector<std::string> Names(int16_t nGroup)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Menu().GetRowCount(); ++i)
            if (Menu().GetRow(i)->nGroup == nGroup)
                out.push_back(m_s.recipes[Menu().GetRow(i)->nRecipe].sId);
        return out;
    }

    SScripted m_s;
    CMenuCraft::SSources m_previous;
    menutest::CTestMenuList m_menus;
};

TEST_F(MenuCraftTest, RecipesFallIntoCraftableMissingAndLockedGroupsInThatOrder)
{
    m_s.nLevel = 2;
    m_s.recipes = {Recipe("missing", 1, {{7, 9}}), Recipe("ok", 2, {{7, 2}}), Recipe("none", 1, {}),
                   Recipe("zero", 1, {{7, 0}}), Recipe("locked3", 3, {{7, 1}}), Recipe("alsoLocked3", 3, {}),
                   Recipe("beyond", 4, {{7, 1}}), Recipe("after", 1, {{7, 1}})};
    m_s.known = {0, 1, 2, 3, 4, 5, 6, 7};
    m_s.stock[0] = {{7, 3}};
    Fill(0);
    EXPECT_EQ(Names(CMenuCraft::e_GroupCraftable), (std::vector<std::string>{"ok"}));
    // A recipe without ingredients, or with a quantity of 0, is never craftable.
    EXPECT_EQ(Names(CMenuCraft::e_GroupMissing), (std::vector<std::string>{"missing", "none", "zero"}));
    // The first level above the owner's locks its recipes; a higher one ends the list.
    EXPECT_EQ(Names(CMenuCraft::e_GroupLocked), (std::vector<std::string>{"locked3", "alsoLocked3"}));
    EXPECT_EQ(Menu().GetRowCount(), 6);
    EXPECT_FLOAT_EQ(Menu().GetContentHeight(), 185.0f * 6 + 255.0f);
}

TEST_F(MenuCraftTest, ChestStockCountsOnlyWithTheRightAndCountsAreClamped)
{
    m_s.recipes = {Recipe("plank", 1, {{7, 5}, {8, 1}})};
    m_s.known = {0};
    m_s.stock[0] = {{7, 1}, {8, 5000}};
    m_s.stock[1] = {{7, 4}, {50, 2}};
    struct SCase
    {
        bool bRight;
        int16_t nGroup;
        bool bExcluded;
    };
    for (const SCase& c : {SCase{true, CMenuCraft::e_GroupCraftable, false}, SCase{false, CMenuCraft::e_GroupMissing, true}})
    {
        SCOPED_TRACE(c.bRight);
        m_s.rights.clear();
        if (c.bRight)
            m_s.rights.insert(Network::kRightTakeItemsFromChest);
        Fill(0);
        ASSERT_EQ(Menu().GetRowCount(), 1);
        const CMenuCraft::SCraftRow& row = *Menu().GetRow(0);
        EXPECT_EQ(row.nGroup, c.nGroup);
        EXPECT_EQ(Menu().AreChestItemsExcluded(), c.bExcluded);
        EXPECT_EQ(row.aIngredients[0].nOwn, 1);
        EXPECT_EQ(row.aIngredients[0].nChest, 4);
        EXPECT_EQ(row.aIngredients[0].nQuantity, 5);
        EXPECT_EQ(row.aIngredients[1].nOwn, CMenuCraft::kMaxShownCount) << "5000 shows as 999";
        EXPECT_FALSE(row.aIngredients[2].bShown);
        EXPECT_TRUE(row.aProducts[0].bShown);
        EXPECT_EQ(row.aProducts[0].nChest, 2);
    }
}

// The rows' slots are buttons of the matrix: an ingredient's needed quantity and what the player holds on
// themself and in the chests (chest counts shown only with the right to take from chests), orange while
// short; a product's quantity made and its tooltip's item; the columns past the recipe's, and the rows
// past the list, hidden.
TEST_F(MenuCraftTest, TheSlotButtonsShowTheRowsCountsAndHideThePastColumnsAndRows)
{
    m_s.recipes = {Recipe("plank", 1, {{7, 5}, {8, 1}}, 50), Recipe("nail", 1, {{8, 2}}, 51)};
    m_s.recipes[0].ingredients[0].nSpriteId = 0x10000;
    m_s.recipes[0].results[0].nCount = 3;
    m_s.known = {0, 1};
    m_s.stock[0] = {{7, 1}, {8, 5000}};
    m_s.stock[1] = {{7, 3}};
    struct SCase
    {
        bool bRight;
        bool bShowChest;
    };
    for (const SCase& c : {SCase{true, true}, SCase{false, false}})
    {
        SCOPED_TRACE(c.bRight);
        m_s.rights.clear();
        if (c.bRight)
            m_s.rights.insert(Network::kRightTakeItemsFromChest);
        Fill(0);
        ASSERT_EQ(Menu().GetRowCount(), 2);
        const int32_t nPlank = Menu().GetRow(0)->nRecipe == 0 ? 0 : 1;
        const CButtonMaterial* pWood = Menu().GetMaterialButton(nPlank, 0);
        ASSERT_NE(pWood, nullptr);
        EXPECT_TRUE(pWood->IsVisible());
        EXPECT_TRUE(pWood->IsActive());
        EXPECT_FALSE(pWood->IsProduct());
        EXPECT_EQ(pWood->ShowsChestCount(), c.bShowChest);
        EXPECT_STREQ(pWood->GetOwnText(), "1");
        EXPECT_STREQ(pWood->GetChestText(), "3");
        EXPECT_STREQ(pWood->GetQuantityText(), " / 5");
        EXPECT_TRUE(pWood->IsShort()) << "1 + 3 of 5";
        EXPECT_EQ(pWood->GetIcon(), 0x10000);
        const CButtonMaterial* pNails = Menu().GetMaterialButton(nPlank, 1);
        EXPECT_STREQ(pNails->GetOwnText(), "999") << "5000 shows as 999";
        EXPECT_FALSE(pNails->IsShort());
        EXPECT_FALSE(Menu().GetMaterialButton(nPlank, 2)->IsVisible());
        const CButtonMaterial* pProduct = Menu().GetMaterialButton(nPlank, CMenuCraft::kFirstProductColumn);
        ASSERT_NE(pProduct, nullptr);
        EXPECT_TRUE(pProduct->IsProduct());
        EXPECT_TRUE(pProduct->IsVisible());
        EXPECT_STREQ(pProduct->GetProductText(), "x3");
        const auto* pTip = dynamic_cast<const CPopUpObject*>(pProduct->GetPartner());
        ASSERT_NE(pTip, nullptr);
        EXPECT_EQ(pTip->GetRecordIndex(), 50);
        EXPECT_FALSE(Menu().GetMaterialButton(nPlank, CMenuCraft::kFirstProductColumn + 1)->IsVisible());
        EXPECT_EQ(Menu().GetMaterialButton(nPlank, 7), nullptr) << "no slot in the gap column";
        EXPECT_EQ(Menu().GetMaterialButton(nPlank, CMenuCraft::kCraftColumn), nullptr);
    }
    // One recipe known: the second row's slots go.
    m_s.known = {1};
    Menu().Refresh();
    ASSERT_EQ(Menu().GetRowCount(), 1);
    EXPECT_TRUE(Menu().GetMaterialButton(0, 0)->IsVisible());
    EXPECT_FALSE(Menu().GetMaterialButton(1, 0)->IsVisible());
    EXPECT_FALSE(Menu().GetMaterialButton(1, CMenuCraft::kFirstProductColumn)->IsVisible());
    EXPECT_FALSE(Menu().GetMaterialButton(0, 1)->IsVisible());
}

// A slot's counts clamp to 0..999 and format at once; a reset forgets the chest count and the fill.
TEST(ButtonMaterialTest, CountsClampAndAResetForgetsTheChestCount)
{
    CButtonMaterial slot(113.0f, 305.0f, false);
    EXPECT_FALSE(slot.IsVisible());
    struct SCase
    {
        int64_t nSet;
        const char* szShown;
    };
    for (const SCase& c : {SCase{-4, "0"}, SCase{0, "0"}, SCase{42, "42"}, SCase{999, "999"}, SCase{1000, "999"},
                           SCase{int64_t(1) << 40, "999"}})
    {
        slot.SetOwnCount(c.nSet);
        slot.SetChestCount(c.nSet);
        EXPECT_STREQ(slot.GetOwnText(), c.szShown) << c.nSet;
        EXPECT_STREQ(slot.GetChestText(), c.szShown) << c.nSet;
    }
    slot.SetQuantity(12);
    EXPECT_STREQ(slot.GetQuantityText(), " / 12");
    EXPECT_STREQ(slot.GetProductText(), "x12");
    slot.SetActive(true);
    slot.SetOwnCount(2);
    slot.SetChestCount(10);
    EXPECT_FALSE(slot.IsShort());
    slot.Reset();
    EXPECT_FALSE(slot.IsActive());
    EXPECT_EQ(slot.GetChestCount(), 0);
    EXPECT_STREQ(slot.GetChestText(), "0");
    EXPECT_EQ(slot.GetOwnCount(), 2);
    EXPECT_FALSE(slot.IsShort()) << "an inactive slot is never tinted";
    // The name pop-up takes the text.
    slot.SetNameText(0x1020042);
    const auto* pName = dynamic_cast<const CPopUpMaterial*>(slot.GetPartner());
    ASSERT_NE(pName, nullptr);
    EXPECT_EQ(pName->GetNameText(), 0x1020042);
}

// An ingredient's name pop-up names the quest the player found most of it in (the items log's first
// quest, when it counts any), and no quest otherwise.
TEST_F(MenuCraftTest, AnIngredientsNamePopUpNamesTheQuestItWasFoundIn)
{
    m_s.recipes = {Recipe("plank", 1, {{7, 1}, {8, 1}, {9, 1}})};
    for (SRecipeIngredient& in : m_s.recipes[0].ingredients)
        in.nTextId = 0x1020100 + in.nObjectIndex;
    m_s.known = {0};
    static SItemsLogRow s_aRows[2];
    s_aRows[0].nIndex = 7;
    s_aRows[0].aPairs[0] = {0x4455, 3};
    s_aRows[0].nPairs = 1;
    s_aRows[1].nIndex = 8;
    s_aRows[1].aPairs[0] = {0x6677, 0};
    s_aRows[1].nPairs = 1;
    CMenuCraft::SSources sources = Sources();
    sources.pfnItemsLog = [](CGameEntity*, const SItemsLogRow** pp, int32_t n) {
        int32_t c = 0;
        for (const SItemsLogRow& row : s_aRows)
            if (c < n)
                pp[c++] = &row;
        return c;
    };
    CMenuCraft::SetSources(sources);
    Fill(0);
    ASSERT_EQ(Menu().GetRowCount(), 1);
    const int32_t aExpected[] = {0x4455, -1, -1};
    for (int32_t k = 0; k < 3; ++k)
    {
        const auto* pName = dynamic_cast<const CPopUpMaterial*>(Menu().GetMaterialButton(0, k)->GetPartner());
        ASSERT_NE(pName, nullptr);
        EXPECT_EQ(pName->GetNameText(), 0x1020107 + k);
        EXPECT_EQ(pName->GetSourceQuest(), aExpected[k]) << k;
    }
}

TEST_F(MenuCraftTest, TheCraftButtonQueuesTheConsumedIngredientsForThePlayer)
{
    m_s.recipes = {Recipe("plank", 1, {{7, 2}, {9, 1}})};
    m_s.recipes[0].ingredients[1].bConsumed = false; // a tool, kept
    m_s.known = {0};
    m_s.stock[0] = {{7, 2}, {9, 1}};
    Fill(0);
    Menu().SelectMenu(0 * CMenuCraft::kColumns + CMenuCraft::kCraftColumn);
    ASSERT_EQ(m_s.requests.size(), 1u);
    const SCraftMultiChestRequest& r = m_s.requests[0];
    EXPECT_EQ(r.nKind, SCraftMultiChestRequest::e_KindCraft);
    EXPECT_EQ(r.pPlayer, Entity(0));
    ASSERT_EQ(r.nIngredients, 1);
    EXPECT_EQ(r.aIngredients[0].nItem, 7);
    EXPECT_EQ(r.aIngredients[0].nQuantity, 2);
    EXPECT_NE(r.pfnDone, nullptr);

    // A full inventory shows the error and queues nothing; another column queues nothing.
    m_s.bFull = true;
    Menu().SelectMenu(CMenuCraft::kCraftColumn);
    EXPECT_EQ(m_s.requests.size(), 1u);
    EXPECT_EQ(m_s.errors, (std::vector<int32_t>{CMenuCraft::kInventoryFullTextId}));
    m_s.bFull = false;
    Menu().SelectMenu(3);
    EXPECT_EQ(m_s.requests.size(), 1u);
}

TEST_F(MenuCraftTest, TheCampCraftsOnlyWithItsRightAndForThePlayerAmongTheStock)
{
    m_s.recipes = {Recipe("wall", 1, {{7, 1}})};
    m_s.known = {0};
    m_s.stock[1] = {{7, 3}};
    Fill(2);
    EXPECT_EQ(Menu().GetInventoryCount(), 3);
    ASSERT_EQ(Menu().GetRowCount(), 1);
    EXPECT_EQ(Menu().GetRow(0)->nGroup, CMenuCraft::e_GroupCraftable);
    EXPECT_FALSE(Menu().MayCraftHere());
    Menu().SelectMenu(CMenuCraft::kCraftColumn);
    EXPECT_TRUE(m_s.requests.empty()) << "right 11 missing";
    m_s.rights.insert(Network::kRightCraftBuildings);
    Menu().SelectMenu(CMenuCraft::kCraftColumn);
    ASSERT_EQ(m_s.requests.size(), 1u);
    EXPECT_EQ(m_s.requests[0].pPlayer, Entity(0));
    // Without an owner the screen keeps nothing and refreshes nothing.
    Menu().ClearData();
    Menu().Refresh();
    EXPECT_EQ(Menu().GetRowCount(), 0);
}
// The manager's answer: a success (the ingredients spent) asks the station for a timed order of the recipe
// (event 289 to the station's owner, the player's own queue or the camp's) and counts the achievements; the
// products come when the order ends. When no order can be asked, the products are given at once (event 295)
// and the receiver's owner asked to save (268), so the spent ingredients are not lost. A failure shows the
// stock again; an answer is taken once, and one for no request of the screen is ignored.
TEST_F(MenuCraftTest, AFinishedCraftQueuesATimedOrderAtTheStationAndAFailureRefreshes)
{
    using SSent = SScripted::SSent;
    using SOrder = std::pair<int32_t, int32_t>;
    m_s.recipes = {Recipe("plank", 1, {{7, 2}}, 50)};
    m_s.recipes[0].nId = 0xABCD;
    m_s.recipes[0].results[0].nObjectId = 0x5150;
    m_s.recipes[0].results[0].nCount = 3;
    m_s.known = {0};
    m_s.stock[0] = {{7, 4}};
    Fill(0);
    Menu().SelectMenu(CMenuCraft::kCraftColumn);
    ASSERT_EQ(m_s.requests.size(), 1u);
    const SCraftMultiChestRequest first = m_s.requests[0];
    first.pfnDone(true, first.pContext);
    EXPECT_EQ(m_s.orders, (std::vector<SOrder>{{100, 0xABCD}})) << "the player's own queue";
    EXPECT_TRUE(m_s.sent.empty()) << "no product before the order ends";
    EXPECT_EQ(m_s.achievements, (std::vector<uint32_t>{0xABCD}));
    first.pfnDone(true, first.pContext); // answered already
    int32_t nStranger = 0;
    first.pfnDone(true, &nStranger);
    EXPECT_EQ(m_s.orders.size(), 1u);

    // The camp crafts for itself: the order goes to the camp entity's queue.
    m_s.rights.insert(Network::kRightCraftBuildings);
    m_s.stock[1] = {{7, 4}};
    Fill(2);
    Menu().SelectMenu(CMenuCraft::kCraftColumn);
    ASSERT_EQ(m_s.requests.size(), 2u);
    m_s.requests[1].pfnDone(true, m_s.requests[1].pContext);
    EXPECT_EQ(m_s.orders, (std::vector<SOrder>{{100, 0xABCD}, {102, 0xABCD}}));

    // No queue takes the order: the products are given at once to the receiver.
    m_s.bQueueRefuses = true;
    Fill(0);
    Menu().SelectMenu(CMenuCraft::kCraftColumn);
    ASSERT_EQ(m_s.requests.size(), 3u);
    m_s.requests[2].pfnDone(true, m_s.requests[2].pContext);
    EXPECT_EQ(m_s.sent, (std::vector<SSent>{{100, e_InventoryEventAdd, 0x5150, 3, false},
                                             {100, CampRecords::e_CampEvent_Changed, -1, 0, true}}));
    m_s.bQueueRefuses = false;

    // A failure: nothing given, the rows show the stock as it is now.
    m_s.sent.clear();
    Fill(0);
    Menu().SelectMenu(CMenuCraft::kCraftColumn);
    ASSERT_EQ(m_s.requests.size(), 4u);
    m_s.stock[0] = {{7, 1}};
    m_s.stock[1] = {};
    m_s.requests[3].pfnDone(false, m_s.requests[3].pContext);
    EXPECT_TRUE(m_s.sent.empty());
    EXPECT_EQ(m_s.orders.size(), 2u);
    ASSERT_EQ(Menu().GetRowCount(), 1);
    EXPECT_EQ(Menu().GetRow(0)->nGroup, CMenuCraft::e_GroupMissing);
}

// The crafts waiting in the owner's queue follow each row's recipe by its place in the known list.
TEST_F(MenuCraftTest, RowsCountTheirRecipesWaitingCrafts)
{
    m_s.recipes = {Recipe("plank", 1, {{7, 1}}), Recipe("nail", 1, {{8, 1}})};
    m_s.known = {0, 1};
    m_s.stock[0] = {{8, 1}}; // only the nail is craftable: it comes first
    m_s.waiting = {2, 0};
    Fill(0);
    ASSERT_EQ(Menu().GetRowCount(), 2);
    EXPECT_EQ(m_s.recipes[Menu().GetRow(0)->nRecipe].sId, "nail");
    EXPECT_EQ(Menu().GetWaitingCrafts(0), 0);
    EXPECT_EQ(Menu().GetWaitingCrafts(1), 2);
    EXPECT_EQ(Menu().GetWaitingCrafts(5), 0);
}
// Each row's craft button follows its group: shown for a craftable row, disabled for missing materials,
// hidden for a locked row and for rows past the list. At a building without the right to craft there, the
// no-right pop-up rides on the lit craft button and leaves it with the highlight.
TEST_F(MenuCraftTest, CraftButtonsFollowTheGroupsAndTheNoRightPopUpTheLitButton)
{
    m_s.recipes = {Recipe("plank", 1, {{7, 1}}), Recipe("nail", 1, {{8, 1}}), Recipe("gate", 5, {{7, 1}})};
    m_s.known = {0, 1, 2};
    m_s.stock[0] = {{7, 1}};
    Fill(1); // a workshop
    ASSERT_EQ(Menu().GetRowCount(), 3);
    struct SCase
    {
        int32_t nRow;
        bool bVisible;
        int32_t nState;
    };
    for (const SCase& c : {SCase{0, true, e_ButtonState_Normal}, SCase{1, true, e_ButtonState_Disabled},
                           SCase{2, false, -1}, SCase{3, false, -1}})
    {
        const CEIHM_Button* pCraft = Menu().GetCraftButton(c.nRow);
        ASSERT_NE(pCraft, nullptr);
        EXPECT_EQ(pCraft->IsVisible(), c.bVisible) << c.nRow;
        if (c.bVisible)
        {
            EXPECT_EQ(pCraft->GetState(), c.nState) << c.nRow;
        }
        EXPECT_EQ(pCraft->code, c.nRow * CMenuCraft::kColumns + CMenuCraft::kCraftColumn);
    }

    ASSERT_FALSE(Menu().MayCraftHere()) << "right 10 missing";
    CEIHM_Button* pCraft = Menu().GetCraftButton(0);
    pCraft->SetStateFromMatrix(e_ButtonState_Highlighted);
    Menu().Update(0.02f);
    EXPECT_EQ(Menu().GetNoRightRow(), 0);
    EXPECT_NE(pCraft->GetPartner(), nullptr);
    pCraft->SetStateFromMatrix(e_ButtonState_Normal);
    Menu().Update(0.02f);
    EXPECT_EQ(Menu().GetNoRightRow(), -1);
    EXPECT_EQ(pCraft->GetPartner(), nullptr);

    // With the right nothing explains a refusal.
    m_s.rights.insert(Network::kRightCraftFromBuildings);
    pCraft->SetStateFromMatrix(e_ButtonState_Highlighted);
    Menu().Update(0.02f);
    EXPECT_EQ(Menu().GetNoRightRow(), -1);
}

// Every row's craft button shows the owner's craft sprite once the screen is given its owner: the screen's
// own (texture 0x10499) unless the owner's building names another; the button is built with a table entry
// that holds no picture, so a button left with it draws nothing.
TEST_F(MenuCraftTest, TheCraftButtonsTakeTheOwnersCraftSprite)
{
    m_s.recipes = {Recipe("plank", 1, {{7, 1}})};
    m_s.known = {0};
    struct SCase
    {
        int32_t nBuildingIcon;
        int32_t nShown;
    };
    for (const SCase& c : {SCase{-1, int32_t(CMenuCraft::kCraftSprite)}, SCase{0x10433, 0x10433},
                           SCase{-1, int32_t(CMenuCraft::kCraftSprite)}})
    {
        m_s.nCraftIcon = c.nBuildingIcon;
        Fill(1);
        EXPECT_EQ(Menu().GetCraftButtonSprite(), c.nShown);
        for (const int32_t nRow : {0, 1, CMenuCraft::kMaxRows - 1})
        {
            CEIHM_Button* pCraft = Menu().GetCraftButton(nRow);
            ASSERT_NE(pCraft, nullptr);
            for (int32_t nState = 0; nState < CEIHM_Button::kStates; ++nState)
            {
                ASSERT_FALSE(pCraft->GetIcons(nState).empty());
                const CEIHM_Button::SIcon& icon = pCraft->GetIcons(nState).front();
                EXPECT_EQ(icon.nSprite, c.nShown) << "row " << nRow << " state " << nState;
                EXPECT_FALSE(icon.bFromTable) << "a packed texture id, not a table entry";
            }
        }
    }
}

// The refresh's one-pass count of an inventory reads what the per-object count reads: at most ten stacks
// of an object, crafts in progress left out, objects past the table ignored.
TEST(MenuCraftStockTest, TheOnePassCountMatchesThePerObjectCount)
{
    CGameComponent_Inventory bag(CGameComponent_Inventory::kCapacity, false);
    SInventory& inventory = bag.GetInventory();
    inventory.Reset();
    for (int i = 0; i < 12; ++i)
        inventory.Add(MakeItemStack(2, 1), true);
    inventory.Add(MakeItemStack(3, 5, e_StackCraft), true);
    inventory.Add(MakeItemStack(3, 4), true);
    inventory.Add(MakeItemStack(0, 1000), true);
    inventory.Add(MakeItemStack(7, 9), true);
    const CMenuCraft::SSources game = CMenuCraft::GameSources();
    ASSERT_NE(game.pfnAddStock, nullptr);
    constexpr int32_t kObjects = 5;
    std::vector<int64_t> counts(kObjects, 0);
    game.pfnAddStock(&bag, counts.data(), kObjects);
    for (int32_t n = 0; n < kObjects; ++n)
        EXPECT_EQ(counts[size_t(n)], game.pfnStock(&bag, n)) << "object " << n;
    EXPECT_EQ(counts[2], 10) << "ten stacks read";
    EXPECT_EQ(counts[3], 4) << "the craft in progress left out";
    EXPECT_EQ(counts[0], 1000);
}

// A row whose recipe is in the owner's queue shows its queue controls: "first" asks the station's owner to
// move the recipe's first order waiting behind the active slots to the front (291), "cancel" to cancel its
// last order (290), each with the order's position and recipe id; an order already crafting has no "first";
// without the right to craft at a building, nothing is asked.
TEST_F(MenuCraftTest, TheQueueControlsMoveTheFirstWaitingOrderAndCancelTheLastOne)
{
    m_s.recipes = {Recipe("axe", 1, {{7, 1}}), Recipe("saw", 1, {{7, 1}}), Recipe("idle", 1, {{7, 1}})};
    m_s.recipes[0].nId = 11;
    m_s.recipes[1].nId = 22;
    m_s.recipes[2].nId = 33;
    m_s.known = {0, 1, 2};
    m_s.stock[0] = {{7, 5}};
    m_s.queue = {11, 22, 11, 22};
    m_s.nActive = 1;
    Fill(0);
    ASSERT_EQ(Menu().GetRowCount(), 3);
    const auto RowOf = [&](int32_t nId) {
        for (int32_t r = 0; r < Menu().GetRowCount(); ++r)
            if (m_s.recipes[Menu().GetRow(r)->nRecipe].nId == uint32_t(nId))
                return r;
        return -1;
    };
    const int32_t nAxe = RowOf(11), nSaw = RowOf(22), nIdle = RowOf(33);
    EXPECT_EQ(Menu().GetFrontPosition(nAxe), 2) << "the axe at 0 is crafting";
    EXPECT_EQ(Menu().GetCancelPosition(nAxe), 2);
    EXPECT_EQ(Menu().GetFrontPosition(nSaw), 1);
    EXPECT_EQ(Menu().GetCancelPosition(nSaw), 3);
    EXPECT_TRUE(Menu().GetQueueButton(nAxe, CMenuCraft::kQueueFrontColumn)->IsVisible());
    EXPECT_TRUE(Menu().GetQueueButton(nSaw, CMenuCraft::kQueueCancelColumn)->IsVisible());
    EXPECT_FALSE(Menu().GetQueueButton(nIdle, CMenuCraft::kQueueFrontColumn)->IsVisible()) << "not queued";
    EXPECT_FALSE(Menu().GetQueueButton(nIdle, CMenuCraft::kQueueCancelColumn)->IsVisible());
    // In the row's grid row, where a pad's moves reach them.
    const CEIHM_ButtonMatrix* pGrid = Menu().GetMatrix(0);
    ASSERT_NE(pGrid, nullptr);
    EXPECT_EQ(pGrid->GetButton(nAxe, CMenuCraft::kQueueFrontGridColumn),
              Menu().GetQueueButton(nAxe, CMenuCraft::kQueueFrontColumn));
    EXPECT_EQ(pGrid->GetButton(nAxe, CMenuCraft::kQueueCancelGridColumn),
              Menu().GetQueueButton(nAxe, CMenuCraft::kQueueCancelColumn));

    Menu().SelectMenu(CMenuCraft::kQueueCodeBase + nAxe * 2 + CMenuCraft::kQueueFrontColumn);
    Menu().SelectMenu(CMenuCraft::kQueueCodeBase + nSaw * 2 + CMenuCraft::kQueueCancelColumn);
    using SChange = SScripted::SChange;
    EXPECT_EQ(m_s.changes, (std::vector<SChange>{{100, CampRecords::e_CampEvent_CraftToFront, 2, 11},
                                                 {100, CampRecords::e_CampEvent_CraftCancel, 3, 22}}));
    EXPECT_TRUE(m_s.requests.empty()) << "no craft was asked";

    // Two active slots: both leading orders craft, only the later ones may go first.
    m_s.changes.clear();
    m_s.queue = {11, 22};
    m_s.nActive = 2;
    Menu().Refresh();
    EXPECT_EQ(Menu().GetFrontPosition(nAxe), -1);
    EXPECT_EQ(Menu().GetFrontPosition(nSaw), -1);
    EXPECT_FALSE(Menu().GetQueueButton(nSaw, CMenuCraft::kQueueFrontColumn)->IsVisible());
    EXPECT_FALSE(Menu().ChangeOrder(nSaw, false));
    EXPECT_TRUE(Menu().ChangeOrder(nSaw, true));
    EXPECT_EQ(m_s.changes, (std::vector<SChange>{{100, CampRecords::e_CampEvent_CraftCancel, 1, 22}}));

    // At a building without the right to craft there: nothing is asked.
    m_s.changes.clear();
    m_s.rights = {Network::kRightTakeItemsFromChest};
    Fill(1);
    const int32_t nBuildingAxe = RowOf(11);
    ASSERT_GE(nBuildingAxe, 0);
    Menu().SelectMenu(CMenuCraft::kQueueCodeBase + nBuildingAxe * 2 + CMenuCraft::kQueueCancelColumn);
    EXPECT_TRUE(m_s.changes.empty());
    m_s.rights.insert(Network::kRightCraftFromBuildings);
    Menu().SelectMenu(CMenuCraft::kQueueCodeBase + nBuildingAxe * 2 + CMenuCraft::kQueueCancelColumn);
    EXPECT_EQ(m_s.changes, (std::vector<SChange>{{101, CampRecords::e_CampEvent_CraftCancel, 0, 11}}));
}

} // namespace craft_test
