// The session's kill statistics: a kill counts into the total and the victim's NPC category, then, from
// the hit history's record of the killing hit, into the hit kind's, weapon class's, ammunition kind's,
// melee, headshot and last-stand statistics, with the kill achievements; a kill without a record counts
// only the first two.
#include "support/TestSessionShell.h"
#include "../EntityFixture.h"

#include "game/data/database/DataChecksum.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/player/character/Personnage.h"

#include <map>
#include <memory>
#include <string>
#include <vector>
#include "tests/game/entities/session/SessionPlayersBase.h"

namespace
{
using datatest::CTempFolder;

// The statistics and achievements the kills reach.
class CKillShell : public CTestSessionShell
{
public:
    // Indexing the map creates a missing entry at 0, so the first count of a name gives 1. A name
    // that was never counted stays absent, which the comparisons of the whole map depend on.
    void IncrementStatistic(const char* pName) override { ++counts[pName]; }
    void TriggerTrophy(int32_t nTrophy) override { trophies.push_back(nTrophy); }
    std::map<std::string, int> counts;
    std::vector<int32_t> trophies;
};

// Players by their network ids and action states.
class CKillPlayers : public CSessionPlayersBase
{
public:
    // The player list stays empty here. The last-stand test adds its players to the session itself
    // and uses this class only for their network ids and action states.
    int32_t GetPlayerCount() const override { return 0; }
    CGameEntity* GetPlayer(int32_t) const override { return nullptr; }
    uint8_t GetPlayerOwner(int32_t) const override { return 0; }
    // A player not entered in the map answers -1, which cannot match the attacker id 7 that Kill
    // records.
    int32_t GetNetworkId(const CPersonnage* p) const override { return ids.count(p) ? ids.at(p) : -1; }
    int32_t GetActionState(const CPersonnage* p) const override { return states.count(p) ? states.at(p) : 0; }
    std::map<const CPersonnage*, int32_t> ids;
    std::map<const CPersonnage*, int32_t> states;
};

// Each test runs against a small item database written to a temporary folder and loaded back, with
// the shell, the players and the category lookup replaced for its duration. SetUp keeps the
// previous shell and players so that TearDown can put them back.
class GameSessionKillsTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        SWorldDescriptionData world = datatest::FixtureWorld();
        // Appends one item and then fills it through back(). An empty weapon or ammunition string
        // leaves that half of the item unset, so a row is either a weapon or an ammunition.
        const auto add = [&](const char* pId, const char* pKind, const char* pWeapon, const char* pAmmo) {
            world.items.push_back(SItemData{pId, "", pKind});
            world.items.back().sWeaponType = pWeapon;
            if (*pWeapon)
                world.items.back().weaponValues = {{"MeleeDamage", 1.0f}}; // the class is read with the values
            if (*pAmmo)
            {
                // Both ammunition rows share this type, so only the category tells silex from
                // silver.
                world.items.back().sAmmoType = "AMMO_TYPE_ARROW";
                world.items.back().sAmmoCategory = pAmmo;
            }
        };
        add("ID_KILL_BAT", "Weapon", "WEAPON_TYPE_MELEE", "");
        add("ID_KILL_BOW", "Weapon", "WEAPON_TYPE_LONGBOW", "");
        add("ID_KILL_SHOTGUN", "Weapon", "WEAPON_TYPE_SHOTGUN", "");
        add("ID_KILL_BOOMERANG", "Weapon", "WEAPON_TYPE_BOOMERANG", "");
        add("ID_KILL_PISTOL", "Weapon", "WEAPON_TYPE_GUN_BULLET", "");
        add("ID_KILL_SILEX", "Ammunition", "", "AMMO_CATEGORY_WOODEN_FULL_SILEX");
        add("ID_KILL_SILVER", "Ammunition", "", "AMMO_CATEGORY_SILVER_POINTED");
        const std::string path = m_folder.File("WDM2_Kills.xml");
        // A failed assertion leaves SetUp at once and the test body does not run, so no test looks
        // up items in a database that was not loaded.
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_pPreviousShell = CGameSession::SetShell(&m_Shell);
        m_pPreviousPlayers = SetSessionPlayers(&m_Players);
        // Type 1003 gives category 6, a valid one; 1004 gives 40, past the end of the table; every
        // other type gives -1. The last two lead to the unknown category.
        CGameSession::SetNpcCategoryLookup([](int32_t nType) { return nType == 1003 ? 6 : (nType == 1004 ? 40 : -1); });
        // The ring is reached through a global accessor and outlives a test. A record left under a
        // reused hit id would turn a kill without a record into one with a record.
        GetGameEventRing().Clear();
    }
    void TearDown() override
    {
        GetGameEventRing().Clear();
        CGameSession::SetNpcCategoryLookup(nullptr);
        // The shell and the players are members of the fixture, so the session must stop pointing
        // at them before the fixture is destroyed.
        SetSessionPlayers(m_pPreviousPlayers);
        CGameSession::SetShell(m_pPreviousShell);
        m_pData.reset();
        CDataChecksum::Reset();
        EntityLayerTest::TearDown();
    }
    int32_t Item(const char* pName) const { return m_pData->FindObjectIndexByName(pName); }
    // One hit of attacker 7 recorded and killing a victim of type 1003 (category 6, the zombie rottweiler).
    void Kill(int32_t nHitId, int32_t nWeapon, int32_t nAmmo, uint8_t nKind, uint8_t nFlag, bool bRecord = true)
    {
        // Without a record, RegisterKill finds nothing under the hit id. Calling RegisterKill
        // again with the same id, as the tests below do, adds a further kill to the one record.
        if (bRecord)
            RecordGameEvent(&GetGameEventRing(), nHitId, 7, nWeapon, nAmmo, nKind, nFlag);
        CGameSession::RegisterKill(nHitId, 1003);
    }

    CTempFolder m_folder{"kills"};
    std::unique_ptr<CGameDataXML> m_pData;
    CKillShell m_Shell;
    CKillPlayers m_Players;

private:
    ISessionShell* m_pPreviousShell = nullptr;
    ISessionPlayers* m_pPreviousPlayers = nullptr;
};

// The flag's meaning depends on the weapon: 1 with the bat is a charged attack, 1 with the pistol
// a headshot. Kinds 3, 9 and 41 count with no weapon at all.
TEST_F(GameSessionKillsTest, EachKillCountsByItsHitsKindWeaponAndAmmunition)
{
    struct SCase
    {
        const char* pName;
        const char* pWeapon;
        const char* pAmmo;
        uint8_t nKind;
        uint8_t nFlag;
        std::vector<const char*> counted; // besides the total and the category
    };
    const SCase aCases[] = {
        {"melee weapon", "ID_KILL_BAT", nullptr, 0, 0, {"nbKillsWithMelee"}},
        {"charged melee", "ID_KILL_BAT", nullptr, 0, 1, {"nbKillsWithMelee", "nbKillWithChargedMelee"}},
        {"melee hit kind", nullptr, nullptr, 3, 0, {"nbKillsWithMelee"}},
        {"headshot", "ID_KILL_PISTOL", nullptr, 0, 1, {"nbKillsWithGuns", "new_NbHeadshots"}},
        {"shotgun", "ID_KILL_SHOTGUN", nullptr, 0, 0, {"nbKillsWithShotguns"}},
        {"boomerang", "ID_KILL_BOOMERANG", nullptr, 0, 0, {"nbKillsWithBoomerangs"}},
        {"silex arrow", "ID_KILL_BOW", "ID_KILL_SILEX", 0, 0, {"nbKillsWithBows", "new_NbKillWithSilexAmmo"}},
        {"silver", "ID_KILL_PISTOL", "ID_KILL_SILVER", 0, 0, {"nbKillsWithGuns", "new_NbKillWithSilverBullet"}},
        {"bomber explosion", nullptr, nullptr, 9, 0, {"new_NbKillWithBomberExplos"}},
        {"trap", nullptr, nullptr, 41, 0, {"new_NbKillWithTraps"}},
    };
    // Incremented before use, so the first case is hit 101, the record checked at the end. Each
    // case has its own id and therefore its own record.
    int32_t nHit = 100;
    for (const SCase& c : aCases)
    {
        // Only the counts are cleared per case. The trophies gather over the whole table, so the
        // check after the loop also proves that no other case grants one.
        m_Shell.counts.clear();
        Kill(++nHit, c.pWeapon ? Item(c.pWeapon) : -1, c.pAmmo ? Item(c.pAmmo) : -1, c.nKind, c.nFlag);
        std::map<std::string, int> expected = {{"new_NbTotalKills", 1}, {"nbKillsRottweiler", 1}};
        for (const char* p : c.counted)
            expected[p] = 1;
        // Comparing whole maps also fails on a statistic that should not have counted. The silex
        // arrow, for example, must give exactly four entries: total, category, bows and silex.
        EXPECT_EQ(m_Shell.counts, expected) << c.pName;
    }
    EXPECT_EQ(m_Shell.trophies, std::vector<int32_t>{12}) << "the first charged attack";
    EXPECT_EQ(GetGameEventRing().FindByHitId(101)->m_nKills, 1);
}

// One kill grants nothing; the second on the same hit id does, and the weapon decides which: 14
// for the bow, 13 for the bat.
TEST_F(GameSessionKillsTest, SecondKillsOfOneHitGrantTheirAchievements)
{
    Kill(1, Item("ID_KILL_BOW"), -1, 0, 0);
    EXPECT_TRUE(m_Shell.trophies.empty());
    CGameSession::RegisterKill(1, 1003);
    EXPECT_EQ(m_Shell.trophies, std::vector<int32_t>{14}) << "two with one arrow";
    EXPECT_EQ(m_Shell.counts["nbKillsWithBows"], 2);

    // Cleared so that the next check sees only what the melee hit grants.
    m_Shell.trophies.clear();
    Kill(2, Item("ID_KILL_BAT"), -1, 0, 0);
    CGameSession::RegisterKill(2, 1003);
    EXPECT_EQ(m_Shell.trophies, std::vector<int32_t>{13}) << "two with one melee attack";
    EXPECT_EQ(GetGameEventRing().FindByHitId(2)->m_nKills, 2);
}

TEST_F(GameSessionKillsTest, UnknownHitsAndVictimsCountOnlyTheTotalAndTheirCategory)
{
    // No record of the hit: the total and the category, nothing else.
    Kill(50, -1, -1, 0, 0, false);
    EXPECT_EQ(m_Shell.counts, (std::map<std::string, int>{{"new_NbTotalKills", 1}, {"nbKillsRottweiler", 1}}));
    // A victim without a description, or a lookup answering outside the table: the unknown category.
    m_Shell.counts.clear();
    // Type 2001 is answered with -1 and type 1004 with 40, so both kills land in the same unknown
    // statistic and make 2.
    CGameSession::RegisterKill(50, 2001);
    CGameSession::RegisterKill(50, 1004);
    EXPECT_EQ(m_Shell.counts["nbKillsUnknown"], 2);
    // Item indices past the database count nothing of their own.
    m_Shell.counts.clear();
    // This hit does have a record, but its indices name no item. The two entries left are the
    // total and the category.
    Kill(51, 100000, 100000, 0, 0);
    EXPECT_EQ(m_Shell.counts.size(), 2u);
    EXPECT_EQ(CGameSession::GetKillStatisticOfCategory(7), std::string("new_NbKill_RottweilerZombie"));
    // A category past the table gives a null name rather than the unknown one, so a caller must
    // check for it.
    EXPECT_EQ(CGameSession::GetKillStatisticOfCategory(28), nullptr);
}

TEST_F(GameSessionKillsTest, AKillByAPlayerInLastStandCountsAsOne)
{
    CGameSession* pSession = CGameSession::Create();
    // The test never deletes the two characters; destroying the session at the end destroys the
    // registered entities.
    auto* pStanding = new CPersonnage; // owned by the entity registry
    auto* pOther = new CPersonnage;
    ASSERT_TRUE(pSession->AddPlayer(pStanding));
    ASSERT_TRUE(pSession->AddPlayer(pOther));
    m_Players.ids = {{pStanding, 7}, {pOther, 8}};
    // Both players are in state 21, the one counted as last stand, but only pStanding has the
    // attacker's id 7. Counting every player in that state would give 2.
    m_Players.states = {{pStanding, 21}, {pOther, 21}};
    Kill(60, -1, -1, 0, 0);
    EXPECT_EQ(m_Shell.counts["new_NbKillInLastStand"], 1) << "only the attacker's";
    // The attacker leaves the state while the other player stays in it, so the second kill must
    // leave the count at 1.
    m_Players.states[pStanding] = 0;
    Kill(61, -1, -1, 0, 0);
    EXPECT_EQ(m_Shell.counts["new_NbKillInLastStand"], 1);
    CGameSession::Destroy();
}
} // namespace
