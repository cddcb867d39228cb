// The NPC description table: descriptions with their ready entities in the pool, the fixed order of the
// component elements, attack choosers bound to the attacks they name, the session's build and the limits
// of the file (stopping value, full table, missing file).
#include "game/data/DataTestSupport.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/config/GameConfig.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/NameTables.h"
#include "game/data/database/TextTable.h"
#include "game/data/database/StringId.h"
#include "game/data/quests/QuestRecords.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/description/NpcDescriptionWriter.h"

#include "support/Mutation.h"
#include "game/entities/sound/AmbientMusic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using datatest::CMessages;
using datatest::CTempFolder;

// Makes an element with no attributes. The children are taken by value and moved in, and their
// default is an empty list, so a leaf such as "Talk" needs only its name.
SNpcComponentData Element(const char* pName, std::vector<SNpcComponentData> children = {})
{
    SNpcComponentData element;
    element.sElement = pName;
    element.children = std::move(children);
    return element;
}

// Builds on the form above and then fills in the attributes. Values are passed as text, numbers
// included ("90", "0.5"), the way the XML file holds them, so the table has to convert them
// itself.
SNpcComponentData Element(const char* pName, std::vector<std::pair<std::string, std::string>> attributes,
                          std::vector<SNpcComponentData> children = {})
{
    SNpcComponentData element = Element(pName, std::move(children));
    element.attributes = std::move(attributes);
    return element;
}

// The class names of the components an NPC entity got from its description, in component order.
std::vector<std::string> DescribedComponents(const CGameEntity_Character* pNpc)
{
    // This is a filtered view: components that are neither a CNpcComponentRecord nor a
    // CGameComponent_Talk are left out, the life component among them. A position in this list is
    // therefore not a component index of the entity.
    std::vector<std::string> names;
    for (int32_t i = 0; i < pNpc->GetComponentCount(); ++i)
        if (auto* p = dynamic_cast<const CNpcComponentRecord*>(pNpc->GetComponent(i)))
            names.push_back(p->GetClassName());
        else if (dynamic_cast<const CGameComponent_Talk*>(pNpc->GetComponent(i)))
            names.push_back("CGameComponent_Talk");
    return names;
}

// The characters leave the entity registry but each took one of its 7000 places for good: when no entity is
// registered any more, the places go back (the registry's count returns to 0).
void ReleaseRegistryPlaces()
{
    // One entity still registered is enough to leave the registry alone. Callers run this after
    // the block holding their pool and table has ended, since NPCs still alive would make it
    // return without releasing anything.
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        if (CGameEntity::GetRegistered(i))
            return;
    CGameEntity::DestroyRegistry();
}

// The tables are locals of the test bodies, so they are destroyed before the fixture's members. Of
// those the pool goes first, being declared last, while the message collector and the folder still
// exist.
class NpcDescriptionTableTest : public ::testing::Test
{
protected:
    std::string Write(const std::vector<SNpcDescriptionData>& npcs)
    {
        // The name is the same on each call, so a second Write in one test replaces the first
        // file. The check below is an EXPECT because gtest's ASSERT macros need a function
        // returning void, and this one returns the path.
        const std::string path = m_folder.File(CNpcDescriptionTable::kFileName);
        EXPECT_TRUE(WriteNpcDescriptions(path.c_str(), npcs, {}, {}));
        return path;
    }
    CTempFolder m_folder{"npc_descriptions"};
    CMessages m_messages;
    CEntityPool m_pool;
};

TEST_F(NpcDescriptionTableTest, DescriptionsBuildTheirEntitiesInTheFixedComponentOrder)
{
    SNpcDescriptionData walker("walker", 3);
    walker.sCategory = "NPC_CATEGORY_UNKNOWN";
    const SNpcComponentData melee = Element("Behavior_Attack_Melee", {{"distAttack", "90"}, {"anim", "3"}, {"animMover", "4"}});
    // Same element name as the real attack, but it is used as a child of the chooser. There it
    // refers to an attack by name and adds a weight, instead of building an attack of its own.
    const SNpcComponentData choice = Element("Behavior_Attack_Melee", {{"weight", "1"}});
    const SNpcComponentData cone = Element("Aggro_Cone", {{"angle", "60"}, {"radius", "800"}, {"radius360", "200"},
                                                          {"activateTime", "0.5"}, {"forgetTime", "8"}});
    // The order is scrambled on purpose: the life comes first, the chooser precedes the attacks it
    // names, and the cone is given twice. Three choices stand against two melee attacks, so one
    // choice has nothing left to bind.
    walker.components = {Element("Component_Life", {{"startLife", "150"}}),
                         Element("Talk"),
                         Element("Attack_Choice_Random", {}, {choice, choice, choice}),
                         melee,
                         Element("Mesh_Simple", {{"rayCollide", "40"}, {"heightCollide", "170"}}),
                         melee,
                         cone,
                         cone};
    // With no instances, the ghost shows that a description is kept and can be found by name
    // without building an entity. Its category name matches nothing and has to fall back to the
    // unknown category.
    SNpcDescriptionData ghost("ghost", 0);
    ghost.sCategory = "NPC_CATEGORY_NOT_THERE";
    ghost.components = {Element("Talk"), Element("Mesh_Simple")};
    const CNpcDescriptionTable table(Write({walker, ghost}).c_str());
    // A constructed table becomes the current one that Get returns, without any session being
    // involved.
    EXPECT_EQ(CNpcDescriptionTable::Get(), &table);

    ASSERT_EQ(table.GetDescriptionCount(), 2);
    const SNpcDescription* pWalker = table.GetDescription(0);
    EXPECT_EQ(pWalker->nCategory, kNpcCategoryUnknown);
    EXPECT_EQ(pWalker->bTalk, 1);
    // Fatal on a mismatch, because instances[1] and instances[2] are read further down.
    ASSERT_EQ(pWalker->instances.size(), 3u);
    EXPECT_EQ(m_pool.GetInactiveCount(), 3) << "the ready entities wait in the pool";
    for (const CGameEntity_Character* pNpc : pWalker->instances)
    {
        EXPECT_EQ(pNpc->GetEntityType(), kEntityTypeNpcFirst);
        EXPECT_EQ(DescribedComponents(pNpc),
                  (std::vector<std::string>{"CGameComponent_MeshSimple", "CGameComponent_Aggro_SimpleCone",
                                            "CGameComponent_Attack_Melee", "CGameComponent_Attack_Melee",
                                            "CGameComponent_ChooseAttack_Random", "CGameComponent_LifeScaler",
                                            "CGameComponent_Talk"}))
            << "the reading order, one Aggro_Cone, whatever the file's order";
        // The life, just before its scaler, starts at "startLife" and replicates in percent.
        const int32_t nLife = pNpc->FindComponentIndex(e_ComponentKind_Life);
        // Zero is refused as well as a negative index: the mesh and the cone come before the life,
        // so it can't be the entity's first component.
        ASSERT_GT(nLife, 0);
        auto* pLife = dynamic_cast<const CGameComponent_Life*>(pNpc->GetComponent(nLife));
        ASSERT_NE(pLife, nullptr);
        EXPECT_FLOAT_EQ(pLife->Gameplay()->GetMaximum(), 150.0f);
        EXPECT_EQ(pLife->GetGameplay()->GetNetworkDataLength(), 1);
        EXPECT_EQ(std::string(dynamic_cast<const CNpcComponentRecord*>(pNpc->GetComponent(nLife + 1))->GetClassName()),
                  "CGameComponent_LifeScaler");
    }
    // The chooser's first two children bind the first and second melee attacks, the third none.
    const CGameEntity_Character* pLast = pWalker->instances[2];
    // Counted from the end, because the entity has other components in front. The last six are
    // attack, attack, chooser, life, life scaler and talk, so the first attack is at count - 6,
    // the second at nFirst + 1 and the chooser at nFirst + 2. Going back, the cone is at nFirst -
    // 1 and the mesh at nFirst - 2. A component added to the walker's list or to the fixed order
    // shifts these offsets.
    const int32_t nFirst = pLast->GetComponentCount() - 6;
    auto* pChooser = dynamic_cast<const CNpcAttackChooser*>(pLast->GetComponent(nFirst + 2));
    ASSERT_NE(pChooser, nullptr);
    // Two entries from three choices: the one left without an attack is dropped, not kept as an
    // empty entry.
    ASSERT_EQ(pChooser->GetAttacks().size(), 2u);
    EXPECT_EQ(pChooser->GetAttacks()[0].nComponent, nFirst);
    EXPECT_EQ(pChooser->GetAttacks()[1].nComponent, nFirst + 1);
    EXPECT_EQ(pLast->GetComponent(nFirst)->GetEntity(), pLast) << "each instance's chooser binds its own attacks";
    EXPECT_FLOAT_EQ(static_cast<const CGameComponent_MeshInterface*>(pLast->GetComponent(nFirst - 2))->GetHeightCollide(), 170.0f);

    const SNpcDescription* pGhost = table.GetDescription(1);
    EXPECT_EQ(pGhost->nInstanceCount, 0);
    EXPECT_TRUE(pGhost->instances.empty());
    EXPECT_EQ(pGhost->bTalk, 0) << "no instance: the talk flag stays clear";
    EXPECT_EQ(pGhost->nCategory, kNpcCategoryUnknown);

    // The lookup goes by the id made from the name and gives the index in file order, or -1 for a
    // name the table doesn't hold.
    EXPECT_EQ(table.FindNpcDescriptionIndex(NpcNameId("ghost")), 1);
    EXPECT_EQ(table.FindNpcDescriptionIndex(NpcNameId("nobody")), -1);
    CGameEntity_Character* apOut[2] = {};
    int32_t nCopied = 0;
    // The return value is the description's full instance count, while nCopied is what fitted into
    // the buffer: 3 instances and room for 2 give 3 and 2. An index past the table, such as 7,
    // gives 0 for both, so nCopied is written in that case too.
    EXPECT_EQ(table.GetInstances(0, apOut, 2, &nCopied), 3);
    EXPECT_EQ(nCopied, 2);
    EXPECT_EQ(apOut[1], pWalker->instances[1]);
    EXPECT_EQ(table.GetInstances(7, apOut, 2, &nCopied), 0);
    EXPECT_EQ(nCopied, 0);
}

TEST_F(NpcDescriptionTableTest, AMissingInstanceCountStopsTheReading)
{
    const std::string path = m_folder.File(CNpcDescriptionTable::kFileName);
    // Written as raw text because the bad entries are the point: an Npc without a name, and a
    // count that is not a number. The first is passed over and the reading goes on; the second
    // ends it, so neither "third" nor the group is reached.
    const std::string xml = R"(<NpcDescription>
  <Npc name="first" dynamic_instances="1"/>
  <Npc dynamic_instances="1"/>
  <Npc name="second" dynamic_instances="many"/>
  <Npc name="third" dynamic_instances="1"/>
  <NpcGroup GroupID="G"><NpcTypeList><NpcID>first</NpcID><NpcMin>1</NpcMin><NpcMax>1</NpcMax><CampLvlAppear>0</CampLvlAppear></NpcTypeList></NpcGroup>
</NpcDescription>)";
    ASSERT_TRUE(WriteCipheredFile(path.c_str(), xml.data(), xml.size()));
    // A null path builds the table without reading a file, which lets the test call LoadFile
    // itself and see its result.
    CNpcDescriptionTable table(nullptr);
    // A false result does not mean an empty table: "first", read before the stop, stays in it.
    EXPECT_FALSE(table.LoadFile(path.c_str()));
    EXPECT_EQ(table.GetDescriptionCount(), 1) << "the Npc without name is skipped, the reading stops at 'second'";
    EXPECT_EQ(table.GetGroupCount(), 0) << "nothing after the stop is read";
}

TEST_F(NpcDescriptionTableTest, TheTableHoldsAtMost256AndAMissingFileIsEmpty)
{
    std::vector<SNpcDescriptionData> many;
    // Two more than the limit gives npc_0 to npc_257. npc_255 is the last one kept, and the
    // message expected below for npc_257 shows that the reading goes on after npc_256 was refused.
    // The counts are 0, so no entities are built.
    for (int i = 0; i < CNpcDescriptionTable::kMaxDescriptions + 2; ++i)
        many.emplace_back("npc_" + std::to_string(i), 0);
    const CNpcDescriptionTable full(Write(many).c_str());
    EXPECT_EQ(full.GetDescriptionCount(), CNpcDescriptionTable::kMaxDescriptions);
    EXPECT_EQ(full.FindNpcDescriptionIndex(NpcNameId("npc_256")), -1);
    const auto& texts = m_messages.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "NpcDescription.xml : more than 256 NPC descriptions, npc_257 skipped"),
              texts.end());

    CNpcDescriptionTable empty(nullptr);
    // An absent file counts as a successful load of nothing, unlike a file whose reading stops
    // midway, which returns false.
    EXPECT_TRUE(empty.LoadFile(m_folder.File("absent.xml").c_str()));
    EXPECT_EQ(empty.GetDescriptionCount(), 0);
    EXPECT_EQ(empty.GetDescription(0), nullptr);
}

// Instance counts past what the entity pool can hold (7000 in all) are cut with a message: a forged count
// builds no more entities than the pool takes.
TEST_F(NpcDescriptionTableTest, InstanceCountsPastThePoolAreCut)
{
    // "built" holds the instance count expected for each description, in file order. The capacity
    // is shared by the whole file: with 6990 and 20, the first leaves 7000 - 6990 = 10 places, so
    // the second is cut to 10. After a count that takes all 7000, the next description gets 0. The
    // last case fills the pool exactly and must not be cut.
    const struct
    {
        std::vector<SNpcDescriptionData> npcs;
        std::vector<int32_t> built;
    } cases[] = {
        {{{"horde", 100000}}, {CEntityPool::kCapacity}},
        {{{"forged", 2147483647}, {"after", 3}}, {CEntityPool::kCapacity, 0}},
        {{{"first", 6990}, {"second", 20}}, {6990, 10}},
        {{{"exact", CEntityPool::kCapacity}}, {CEntityPool::kCapacity}},
    };
    for (const auto& c : cases)
    {
        // Without this, a message from an earlier case would make a case that isn't cut look
        // reported.
        m_messages.Clear();
        {
            // Each case starts with an empty pool, so one case's entities don't use up the room of
            // the next. It is declared before the table and so outlives it.
            CEntityPool pool;
            const CNpcDescriptionTable table(Write(c.npcs).c_str());
            // A description cut down to 0 instances still has its entry in the table.
            ASSERT_EQ(table.GetDescriptionCount(), int32_t(c.built.size()));
            for (size_t i = 0; i < c.built.size(); ++i)
            {
                EXPECT_EQ(table.GetDescription(int32_t(i))->nInstanceCount, c.built[i]) << c.npcs[i].sName;
                EXPECT_EQ(table.GetDescription(int32_t(i))->instances.size(), size_t(c.built[i]));
            }
            EXPECT_LE(pool.GetInactiveCount(), CEntityPool::kCapacity);
        }
        // Comparing the first and last descriptions covers them all, since no case has more than
        // two.
        const bool bCut = c.built.back() != c.npcs.back().nInstances || c.built.front() != c.npcs.front().nInstances;
        const auto& texts = m_messages.Texts();
        const bool bReported = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find("dynamic instances") != std::string::npos && t.find("built (the entity pool holds 7000)") != std::string::npos;
        });
        // Tested in both directions: a cut must be reported, and the case that fits exactly must
        // stay silent.
        EXPECT_EQ(bReported, bCut) << c.npcs.front().sName << ": " << m_messages.Last();
    }
    ReleaseRegistryPlaces();
}

// The sample's NPC descriptions with their text mutated (bytes changed, numbers replaced by extreme or
// non-numeric ones, cut short, runs repeated, noise inserted): each file stops its reading with a message or
// loads, and the table answers within itself: its groups name descriptions of the table, its waves groups of
// the table, and it builds no more entities than the pool holds.
TEST_F(NpcDescriptionTableTest, MutatedSampleFilesGiveATableThatAnswersWithinItself)
{
    const char* pData = std::getenv("ROOKFIELD_TEST_DATA");
    // The sample file is not part of the test's own data, so without the variable the test is
    // skipped and doesn't fail.
    if (!pData)
        GTEST_SKIP() << "no sample data (ROOKFIELD_TEST_DATA)";
    size_t nLength = 0;
    const auto pGood =
        ReadCipheredFile((std::string(pData) + "/XML/WDM2/Documents/" + CNpcDescriptionTable::kFileName).c_str(), &nLength);
    ASSERT_NE(pGood, nullptr);
    // This is the deciphered text. Each mutation is applied to it and the result enciphered again,
    // so the damage reaches the XML reading and the number conversion and is not lost in the
    // deciphering.
    const std::string sGood(pGood.get(), nLength);
    const std::string sPath = m_folder.File(CNpcDescriptionTable::kFileName);
    testsupport::CByteMutator mutator(0x4E9Cu);
    for (int nCase = 0; nCase < 140; ++nCase)
    {
        SCOPED_TRACE("case " + std::to_string(nCase) + " (" + testsupport::CByteMutator::TextKindName(nCase) + ")");
        const std::string sText = mutator.MutateText(sGood, nCase);
        ASSERT_TRUE(WriteCipheredFile(sPath.c_str(), sText.data(), sText.size()));
        m_messages.Clear();
        CEntityPool pool;
        CNpcDescriptionTable table(nullptr);
        // The checks below run for a stopped reading as well, because the table then keeps what it
        // read before the stop and has to be consistent with that.
        if (!table.LoadFile(sPath.c_str()))
        {
            EXPECT_FALSE(m_messages.Texts().empty()) << "the reading stopped without a message";
        }
        int32_t nInstances = 0;
        for (int32_t i = 0; i < table.GetDescriptionCount(); ++i)
        {
            const SNpcDescription* pDescription = table.GetDescription(i);
            ASSERT_NE(pDescription, nullptr);
            EXPECT_EQ(size_t(pDescription->nInstanceCount), pDescription->instances.size());
            nInstances += pDescription->nInstanceCount;
            CGameEntity_Character* apOut[4] = {};
            // Starts at -1 so that a call which leaves the count unwritten fails even for a
            // description with no instances, where 0 is expected.
            int32_t nCopied = -1;
            EXPECT_EQ(table.GetInstances(i, apOut, 4, &nCopied), pDescription->nInstanceCount);
            EXPECT_EQ(nCopied, std::min(4, pDescription->nInstanceCount));
        }
        // The limit applies to the sum over all descriptions, since they draw on the same pool.
        EXPECT_LE(nInstances, CEntityPool::kCapacity);
        // An entry may hold -1, for a name that matches no description. Any other value must be a
        // valid index, because it is used to look up a description. The waves below follow the
        // same rule for their groups.
        for (int32_t g = 0; g < table.GetGroupCount(); ++g)
            for (const SNpcGroupEntry& entry : table.GetGroup(g)->entries)
                EXPECT_TRUE(entry.nDescriptionIndex == -1 ||
                            (entry.nDescriptionIndex >= 0 && entry.nDescriptionIndex < table.GetDescriptionCount()))
                    << entry.nDescriptionIndex;
        for (int32_t w = 0; w < table.GetWaveCount(); ++w)
        {
            const SNpcWave* pWave = table.GetWave(w);
            for (const SNpcWaveInfo& info : pWave->infos)
                EXPECT_TRUE(info.nGroupIndex == -1 || (info.nGroupIndex >= 0 && info.nGroupIndex < table.GetGroupCount()))
                    << info.nGroupIndex;
            // The result is not compared with anything, as mutated waves have no known duration.
            // The call only has to return whatever numbers the wave holds.
            CNpcDescriptionTable::GetWaveDuration(pWave);
        }
    }
    ReleaseRegistryPlaces();
}

// A plain TEST without the fixture, so there is no other pool or table around: the session alone
// brings the table into being and ends it.
TEST(NpcDescriptionTableSession, BuiltWithTheEntityPoolsAndDestroyedWithTheSession)
{
    // Installing only registers the hooks. No table exists until the session creates its entity
    // pools, which the null check before CreateEntityPools shows.
    InstallNpcDescriptionTable();
    {
        CGameSession session;
        EXPECT_EQ(CNpcDescriptionTable::Get(), nullptr);
        session.CreateEntityPools(false);
        EXPECT_NE(CNpcDescriptionTable::Get(), nullptr);
    }
    EXPECT_EQ(CNpcDescriptionTable::Get(), nullptr);
    // The hooks are shared by the whole process, so each test that installs them ends with these
    // four resets. Otherwise a later test's session or quest reset would still call into the
    // description table.
    CGameSession::SetDescriptionTableHooks(nullptr, nullptr);
    SetQuestNpcResolver(nullptr);
    SetQuestTalkHandout(nullptr);
    CGameComponent_QuestTracker::SetNpcQuestLookup(nullptr);
}
} // namespace

namespace
{
TEST_F(NpcDescriptionTableTest, TheLevelResetFindsTheQuestsNpcs)
{
    const CNpcDescriptionTable table(Write({{"walker", 1}}).c_str());
    using E = SQuestElementData;
    const std::string quests = m_folder.File("QuestsList.xml");
    // The two objectives name their NPC in different ways: Talk through the NPCID attribute, Kill
    // through the text of a child ID element. "walker" is in the table and "nobody" is not, so one
    // resolves and the other doesn't.
    ASSERT_TRUE(WriteQuestsList(quests.c_str(),
                                {{"walker", {E{"Quests", {{"QuestID", "QUEST_ID_WALK"}, {"RaidID", "RAID_A"}}, "",
                                               {E{"Talk", {{"ID", "1"}}, "", {E{"NPC", {{"NPCID", "walker"}}, "", {}}}},
                                                E{"Kill", {{"ID", "2"}}, "", {E{"NPC", {}, "", {E{"ID", {}, "nobody", {}}}}}}}}}}}));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadQuests(quests.c_str()));
    // Has to come before ResetData, which turns the quests' NPC names into description indexes
    // through the installed resolver. The table itself must also exist by then.
    InstallNpcDescriptionTable();
    data.ResetData();
    const SQuestRecord* pQuest = data.GetQuest(0);
    ASSERT_NE(pQuest, nullptr);
    EXPECT_EQ(pQuest->aObjectives[0].aNpcs[0].nNpcIndex, 0);
    // An unknown NPC leaves its objective in the quest with an index of -1, and the reset reports
    // it by objective and quest.
    EXPECT_EQ(pQuest->aObjectives[1].aNpcs[0].nNpcIndex, -1);
    EXPECT_EQ(m_messages.Last(), "The NPC used to the objective 'kill' of the quest 'QUEST_ID_WALK' is invalid.");
    CGameSession::SetDescriptionTableHooks(nullptr, nullptr);
    SetQuestNpcResolver(nullptr);
    SetQuestTalkHandout(nullptr);
    CGameComponent_QuestTracker::SetNpcQuestLookup(nullptr);
}

// A talk objective's record goes to the first 50 pre-created NPCs of its description only: the 51st of a
// description with 51 gets none.
TEST_F(NpcDescriptionTableTest, ATalkObjectivesRecordGoesToTheFirstFiftyInstancesOnly)
{
    // One more than the limit, so the same description has instances on both sides of it: index 49
    // is the last to get the record and index 50 the first to go without.
    SNpcDescriptionData crowd("crowd", 51);
    crowd.components = {Element("Talk")};
    const CNpcDescriptionTable table(Write({crowd}).c_str());
    using E = SQuestElementData;
    const std::string quests = m_folder.File("QuestsList.xml");
    ASSERT_TRUE(WriteQuestsList(
        quests.c_str(), {{"crowd", {E{"Quests", {{"QuestID", "QUEST_ID_CROWD"}, {"RaidID", "RAID_A"}}, "",
                                      {E{"Talk", {{"ID", "2"}}, "", {E{"NPC", {{"NPCID", "crowd"}}, "", {}}}}}}}}}));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadQuests(quests.c_str()));
    InstallNpcDescriptionTable();
    data.ResetData();

    CGameEntity_Character* apCrowd[51] = {};
    int32_t nCrowd = 0;
    // The buffer has room for the whole crowd, so the total and the copied count must agree.
    // Otherwise the loop below would read null entries.
    ASSERT_EQ(table.GetInstances(0, apCrowd, 51, &nCrowd), 51);
    ASSERT_EQ(nCrowd, 51);
    for (int32_t i = 0; i < 51; ++i)
    {
        const CGameComponent_Talk* pTalk = nullptr;
        for (int32_t c = 0; c < apCrowd[i]->GetComponentCount() && !pTalk; ++c)
            pTalk = dynamic_cast<const CGameComponent_Talk*>(apCrowd[i]->GetComponent(c));
        ASSERT_NE(pTalk, nullptr);
        EXPECT_EQ(pTalk->GetQuestTalks().size(), i < 50 ? 1u : 0u) << "instance " << i;
    }

    CGameSession::SetDescriptionTableHooks(nullptr, nullptr);
    SetQuestNpcResolver(nullptr);
    SetQuestTalkHandout(nullptr);
    CGameComponent_QuestTracker::SetNpcQuestLookup(nullptr);
}

// Each level reset hands a talk objective's record to every pre-created NPC of the description it names;
// the NPC's talk component keeps one per quest objective, and a survivor that talks is a non-combatant.
TEST_F(NpcDescriptionTableTest, TalkObjectivesHandTheirRecordToTheNpcsInstances)
{
    CTextTable texts;
    const std::string header = m_folder.File("Local.h");
    // Gives the text name a number. The quest file refers to TXT_WALK_TALK, and the talk record is
    // expected to carry 0x2001, so the header is parsed before the quests are loaded.
    ASSERT_TRUE(WriteTextHeader(header.c_str(), {{"TXT_WALK_TALK", 0x2001}}));
    ASSERT_TRUE(texts.Parse(header.c_str()));
    SNpcDescriptionData walker("walker", 2);
    // Only the walker gets both a talk and the survivors' team. The raider has the talk alone,
    // which separates the two conditions checked at the end.
    walker.components = {Element("Talk"), Element("Team", {{"Faction", "TEAM_SURVIVORS"}})};
    SNpcDescriptionData raider("raider", 1);
    raider.components = {Element("Talk")};
    const CNpcDescriptionTable table(Write({walker, raider}).c_str());
    using E = SQuestElementData;
    const std::string quests = m_folder.File("QuestsList.xml");
    ASSERT_TRUE(WriteQuestsList(
        quests.c_str(), {{"walker", {E{"Quests", {{"QuestID", "QUEST_ID_WALK"}, {"RaidID", "RAID_A"}}, "",
                                       {E{"Talk", {{"ID", "4"}}, "",
                                          {E{"NPC", {{"NPCID", "walker"}, {"TextID", "TXT_WALK_TALK"}}, "", {}}}}}}}}}));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadQuests(quests.c_str()));
    InstallNpcDescriptionTable();
    data.ResetData();
    data.ResetData(); // the next level's reset hands the same talk again

    // Gives null both for a null NPC and for one without a talk component; the loop condition
    // covers the first case.
    auto TalkOf = [](CGameEntity_Character* pNpc) -> CGameComponent_Talk* {
        for (int32_t i = 0; pNpc && i < pNpc->GetComponentCount(); ++i)
            if (auto* pTalk = dynamic_cast<CGameComponent_Talk*>(pNpc->GetComponent(i)))
                return pTalk;
        return nullptr;
    };
    CGameEntity_Character* apWalkers[2] = {};
    int32_t nWalkers = 0;
    ASSERT_EQ(table.GetInstances(0, apWalkers, 2, &nWalkers), 2);
    for (CGameEntity_Character* pWalker : apWalkers)
    {
        CGameComponent_Talk* pTalk = TalkOf(pWalker);
        ASSERT_NE(pTalk, nullptr);
        ASSERT_EQ(pTalk->GetQuestTalks().size(), 1u) << "one record per quest objective";
        const STalkRecord& talk = pTalk->GetQuestTalks()[0];
        EXPECT_EQ(talk.nTextId, 0x2001);
        EXPECT_EQ(talk.aTextWords[0], 0x10000u);
        EXPECT_EQ(talk.aTextWords[1], 1u);
        EXPECT_EQ(talk.nQuestId, HashStringId("QUEST_ID_WALK"));
        EXPECT_EQ(talk.nObjectiveId, 4);
        // A message of another length or command is not a talk.
        STalkRecord other;
        // A quest id other than the walker's, so a wrongly accepted record would be added as a
        // second entry, not merged with the first, and the size check would notice.
        other.nQuestId = 7;
        SNpcTalkPayload payload;
        payload.pTalk = &other;
        // Each of the two messages is wrong in one respect only: this one has the default command
        // but a length of 8, the next has the right length but command 1. Both must be ignored for
        // the list to stay at one record.
        pWalker->SendDrawMessage(e_MsgNpcTalk, &payload, 8);
        payload.nCommand = 1;
        pWalker->SendDrawMessage(e_MsgNpcTalk, &payload, static_cast<int32_t>(sizeof(payload)));
        EXPECT_EQ(pTalk->GetQuestTalks().size(), 1u);
        // A talking survivor is a non-combatant once its talk component is reset.
        EXPECT_FALSE(pWalker->IsNonCombatant());
        // Receiving the talk does not change the combat state by itself. The reset evaluates it,
        // so the flag is checked on both sides of the call.
        pTalk->Reset();
        EXPECT_TRUE(pWalker->IsNonCombatant());
    }
    CGameEntity_Character* pRaider = nullptr;
    int32_t nRaiders = 0;
    table.GetInstances(1, &pRaider, 1, &nRaiders);
    ASSERT_EQ(nRaiders, 1);
    ASSERT_NE(TalkOf(pRaider), nullptr);
    EXPECT_TRUE(TalkOf(pRaider)->GetQuestTalks().empty()) << "no objective names it";
    TalkOf(pRaider)->Reset();
    EXPECT_FALSE(pRaider->IsNonCombatant()) << "not of the survivors' team";

    CGameSession::SetDescriptionTableHooks(nullptr, nullptr);
    SetQuestNpcResolver(nullptr);
    SetQuestTalkHandout(nullptr);
    CGameComponent_QuestTracker::SetNpcQuestLookup(nullptr);
}

// The table is built again for every level's entity pools; its file enters the game-data checksum at the
// first build only, so every level load of a run (and every peer) sees the same checksum.
TEST_F(NpcDescriptionTableTest, EachBuildLeavesTheGameDataChecksumAsTheFirstLeftIt)
{
    namespace fs = std::filesystem;
    const fs::path root = m_folder.File("run");
    char documents[CGameConfig::kPathCapacity];
    CGameConfig::GetDocumentsFolder(documents, sizeof(documents));
    const std::vector<SNpcDescriptionData> npcs = {{"walker", 1}};
    // The table reads "../Data/<documents>" and hashes "<documents>" from the game's folder.
    for (const fs::path& folder : {root / "Data" / documents, root / "Bin" / documents})
    {
        fs::create_directories(folder);
        ASSERT_TRUE(WriteNpcDescriptions((folder / CNpcDescriptionTable::kFileName).string().c_str(), npcs, {}, {}));
    }
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end for tests that use relative paths.
    const fs::path previous = fs::current_path();
    fs::current_path(root / "Bin");
    CDataChecksum::Reset();
    uint32_t nFirst = 0;
    {
        // Without an argument the constructor reads the file from its usual place, relative to the
        // working directory. The block ends this table before the next is built, as happens
        // between levels.
        const CNpcDescriptionTable first;
        EXPECT_EQ(first.GetDescriptionCount(), 1);
        nFirst = CDataChecksum::GetChecksum();
    }
    EXPECT_NE(nFirst, 0u) << "the file was hashed";
    for (int i = 0; i < 2; ++i)
    {
        const CNpcDescriptionTable again;
        // The label counts builds from 1, so i = 0 is build 2 and i = 1 is build 3.
        EXPECT_EQ(CDataChecksum::GetChecksum(), nFirst) << "build " << i + 2;
    }
    CDataChecksum::Reset();
    fs::current_path(previous);
    // Guards the comparison above: if the file had not been found for hashing, the checksum would
    // also have stayed the same, for the wrong reason.
    for (const std::string& text : m_messages.Texts())
        EXPECT_EQ(text.find("Checksum file not found"), std::string::npos) << text;
}

// The level's action music asks each threatening NPC for its threshold (presentation message 60): an NPC
// with a "music" element answers its "maxNpcForActionMusic", another leaves the answer at -1.
TEST_F(NpcDescriptionTableTest, TheMusicElementAnswersTheActionMusicThreshold)
{
    SNpcDescriptionData loud("loud", 1);
    loud.components = {Element("music", {{"maxNpcForActionMusic", "3"}})};
    // "quiet" has no components at all, so nothing on it can answer and the caller's starting
    // value must survive.
    const CNpcDescriptionTable table(Write({loud, {"quiet", 1}}).c_str());
    const struct
    {
        int32_t nDescription;
        int32_t nAnswer;
    } cases[] = {{0, 3}, {1, -1}};
    for (const auto& c : cases)
    {
        CGameEntity_Character* pNpc = nullptr;
        int32_t nCount = 0;
        table.GetInstances(c.nDescription, &pNpc, 1, &nCount);
        ASSERT_EQ(nCount, 1);
        // The variable carries the answer back: the sender sets -1 for "no answer", and the music
        // element overwrites it, here with 3 for "loud".
        int32_t nThreshold = -1;
        pNpc->SendDrawMessage(CAmbientMusic::kMessageMusicThreshold, &nThreshold, sizeof(nThreshold));
        EXPECT_EQ(nThreshold, c.nAnswer) << c.nDescription;
        int16_t nShort = -1; // an answer of another size is not written
        pNpc->SendDrawMessage(CAmbientMusic::kMessageMusicThreshold, &nShort, sizeof(nShort));
        EXPECT_EQ(nShort, -1);
    }
}
} // namespace
