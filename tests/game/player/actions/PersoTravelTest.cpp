// Start and saved positions with the saved-position file, and the trips between the level's locators:
// the base's door gated by its quest, the teleporter pairs, the fade phases, fast travel and the spread of
// the other travellers.
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/EntityFixture.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/items/LevelItems.h"
#include "game/npc/character/SpawnPosition.h"
#include "game/player/actions/PersoTeleportBase.h"
#include "game/player/character/Personnage.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "../FlatLevelWorld.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
// Runs a real player through a two-by-two level and checks where teleports, saved positions and
// trips leave it. Tests put named locators into the level's blocks and place the player, then
// either call the teleport part's scan directly or send the player a message and step the trip
// frame by frame. The game mode comes from replaceable main game values, so a test can switch it
// between scans. Those values, the frame time and the saved-position path are shared by the whole
// process, so the fixture sets them up before each test and resets them afterwards.
class CModeValues : public CTestValues
{
public:
    int32_t GetGameMode() const override { return nMode; }
    int32_t nMode = 1;
};

class PersoTravel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fFrame = GetGameFrameTime();
        // The global pointer now refers to a member of this fixture, so TearDown must put the
        // previous one back before the fixture dies.
        m_pPreviousValues = SetMainGameValues(&m_Values);
        m_pWorld = MakeFlatLevelWorld();
        m_pLevel = std::make_unique<CGameLevel>();
        ASSERT_TRUE(m_pLevel->InitGrid(2));
        // Column is i % 2 and row is i / 2, so i = 3 fills column 1, row 1. The fixture owns the
        // blocks and hands the level plain pointers.
        for (int32_t i = 0; i < 4; ++i)
        {
            m_Blocks.push_back(std::make_unique<CBlock>());
            ASSERT_TRUE(m_pLevel->SetBlock(i % 2, i / 2, m_Blocks.back().get()));
        }
        // The quest is registered before the player exists and resets its quest map. The door test
        // later completes it through this same hashed name.
        SQuestRecord quest(HashStringId(CPersoComponent_TeleportBase::kBunkerQuest), false, -1);
        std::strncpy(quest.szQuestId, CPersoComponent_TeleportBase::kBunkerQuest, sizeof(quest.szQuestId) - 1);
        ASSERT_GE(m_Data.AddQuest(quest), 0);
        m_pPlayer = std::make_unique<CPersonnage>();
        m_pPlayer->ResetQuestMap();
        // The teleport part is found by its type, so the test does not depend on the order of the
        // player's components.
        for (int32_t i = 0; i < m_pPlayer->GetComponentCount(); ++i)
            if (auto* p = dynamic_cast<CPersoComponent_TeleportBase*>(m_pPlayer->GetComponent(i)))
                m_pTeleport = p->GetTeleport();
        ASSERT_NE(m_pTeleport, nullptr);
        // The saved-position file goes into the temporary folder, so no test reads or overwrites a
        // real one.
        CPersonnage::SetSavedPositionPath(m_Folder.File(CPersonnage::kSavedPositionFile).c_str());
    }
    void TearDown() override
    {
        CPersonnage::SetSavedPositionPath(nullptr);
        // The player goes first, then the level, and last the blocks that the level points to. The
        // names that the locators registered are cleared once the blocks are gone.
        m_pPlayer.reset();
        m_pLevel.reset();
        m_Blocks.clear();
        ClearGameplayNames();
        m_pWorld.reset();
        ResetFreeSpawnRecord();
        SetMainGameValues(m_pPreviousValues);
        SetGameFrameTime(m_fFrame);
    }
    // A locator of that name at the point, in the block of the point's sector.
    void Locator(const char* pName, const SVec3& v)
    {
        int8_t c = 0, r = 0;
        // The sector must be worked out from the point, because the item has to hang in the block
        // that covers it.
        m_pLevel->GetSector(v, &c, &r);
        auto pItem = std::make_unique<CEditorItem>();
        pItem->SetPosition(v);
        // A failed ASSERT leaves this helper, not the calling test, which then runs on without the
        // locator.
        ASSERT_TRUE(pItem->SetGameplayName(pName));
        m_pLevel->GetBlock(c, r)->AddChild(std::move(pItem));
    }
    void Place(const SVec3& v)
    {
        // Unlike TeleportTo, this move leaves the start and saved positions alone. The tests use
        // it to take the player away before a return.
        const float a[3] = {v.x, v.y, v.z};
        m_pPlayer->SetPosition(a, false);
    }
    // Runs the trip's phases in frames of 1/16 s (exact in binary) for that long.
    void Run(float fSeconds)
    {
        constexpr float kStep = 0.0625f;
        SetGameFrameTime(kStep);
        // The small margin keeps rounding from adding a frame: 0.5 s gives 8 steps and 1.25 s
        // gives 20. Only the teleport part is updated, not the whole player.
        for (float t = 0.0f; t < fSeconds - 1e-4f; t += kStep)
            m_pTeleport->Update();
    }
    static std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // The stream buffer iterators copy raw bytes without skipping whitespace. A file that
        // cannot be opened gives an empty vector, which the caller's size check catches.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::CTempRunFolder m_Folder;
    CModeValues m_Values;
    IMainGameValues* m_pPreviousValues = nullptr;
    float m_fFrame = 0.0f;
    CGameDataXML m_Data;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    std::unique_ptr<CGameLevel> m_pLevel;
    // Owns the blocks that m_pLevel points to, so it must outlive the level.
    std::vector<std::unique_ptr<CBlock>> m_Blocks;
    std::unique_ptr<CPersonnage> m_pPlayer;
    // Borrowed from a component of m_pPlayer; it must not be used after the player is reset.
    CPersoComponent_TeleportBase::CGameplayClass* m_pTeleport = nullptr;
};

TEST_F(PersoTravel, ATeleportedPlayerReturnsToItsStartPosition)
{
    m_pPlayer->TeleportTo(SVec3(100.0f, 0.0f, 200.0f));
    // Moving well away first means that only a real return can bring the player back to x = 100, z
    // = 200.
    Place(SVec3(-600.0f, 0.0f, 700.0f));
    m_pPlayer->ReturnToStartPosition();
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().x, 100.0f, 1e-3f);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().z, 200.0f, 1e-3f);
    EXPECT_FALSE(m_pPlayer->HasStartFlag());

    // Without the file the saved position is the one the teleport set, and the disk is not touched.
    Place(SVec3(-600.0f, 0.0f, 700.0f));
    m_pPlayer->LoadSavedPosition(false);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().z, 200.0f, 1e-3f);
    EXPECT_FALSE(std::filesystem::exists(CPersonnage::GetSavedPositionPath()));
}

TEST_F(PersoTravel, TheSavedPositionFileHoldsTheSixFloatsAndBadFilesChangeNothing)
{
    const SVec3 vAt(10.0f, 20.0f, 30.0f);
    const SVec3 vDirection(-0.5f, -0.25f, 0.75f);
    // The true argument makes the call write the file, which the next line reads back.
    m_pPlayer->SetSavedPosition(&vAt, true, &vDirection);
    const std::vector<uint8_t> bytes = ReadBytes(CPersonnage::GetSavedPositionPath());
    ASSERT_EQ(bytes.size(), 24u);
    const float afExpected[6] = {10.0f, 20.0f, 30.0f, -0.5f, -0.25f, 0.75f};
    // The position comes first and the direction follows: i = 3 reads byte 12, the direction's x
    // of -0.5.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(LittleEndian::LoadF32(bytes.data() + 4 * i), afExpected[i]) << i;

    // Read back into another player.
    CPersonnage other;
    other.LoadSavedPosition(true);
    EXPECT_FLOAT_EQ(other.GetSavedPosition().y, 20.0f);
    EXPECT_FLOAT_EQ(other.GetSavedDirection().x, -0.5f);
    EXPECT_NEAR(other.GetLogicalPosition().x, 10.0f, 1e-3f);

    // Replaces the whole file with the floats in the machine's own byte order, which matches the
    // file's format on a little-endian machine.
    const auto write = [&](const std::vector<float>& values) {
        std::ofstream out(CPersonnage::GetSavedPositionPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
    };
    // A short file gives the fields it covers; values that are not numbers change nothing.
    write({1.0f, 2.0f, 3.0f});
    // Three floats fill 12 of the 24 bytes, so the position is replaced while the direction keeps
    // its earlier -0.5.
    other.LoadSavedPosition(true);
    EXPECT_FLOAT_EQ(other.GetSavedPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(other.GetSavedDirection().x, -0.5f);
    // One bad value rejects the whole file: the direction would read 4 if the valid floats after
    // the NAN were taken.
    write({NAN, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
    other.LoadSavedPosition(true);
    EXPECT_FLOAT_EQ(other.GetSavedPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(other.GetSavedDirection().x, -0.5f);

    // What cannot be read is reported and left where it is.
    std::filesystem::remove(CPersonnage::GetSavedPositionPath());
    // A directory at the path exists but cannot be read as a file. The old file has to be removed
    // first, or the directory could not be created.
    std::filesystem::create_directory(CPersonnage::GetSavedPositionPath());
    other.LoadSavedPosition(true);
    EXPECT_FLOAT_EQ(other.GetSavedPosition().x, 1.0f);
    EXPECT_TRUE(std::filesystem::is_directory(CPersonnage::GetSavedPositionPath()));
}

TEST_F(PersoTravel, TheBaseDoorIsOfferedByModeAndQuest)
{
    // With the player at the origin, the way in is 50 units away and the teleporter entry 60,
    // while the way out is far beyond both.
    Locator(CPersoComponent_TeleportBase::kBunkerIn, SVec3(50.0f, 0.0f, 0.0f));
    Locator(CPersoComponent_TeleportBase::kBunkerOut, SVec3(-1500.0f, 0.0f, -1500.0f));
    Locator("POS_ENTRY_TELEPORT_A", SVec3(0.0f, 0.0f, 60.0f));
    Place(SVec3());
    m_pTeleport->Scan();
    EXPECT_FALSE(m_pTeleport->CanGoIn()) << "the base stays shut until its quest is completed";
    EXPECT_FALSE(m_pTeleport->IsNearDoor());
    // The teleporter entry is near enough to be chosen in the loop below, yet in mode 1, with the
    // base's locators present, no pair is selected.
    EXPECT_EQ(m_pTeleport->GetPairIndex(), -1);

    m_pPlayer->SetQuestState(HashStringId(CPersoComponent_TeleportBase::kBunkerQuest), true, true, false);
    m_pTeleport->Scan();
    EXPECT_TRUE(m_pTeleport->CanGoIn());
    EXPECT_TRUE(m_pTeleport->IsNearDoor());
    EXPECT_NEAR(m_pTeleport->GetInPoint().x, 50.0f, 1e-3f);

    // This is 50 units from the way out and far from the way in, so the other direction is tested
    // alone.
    Place(SVec3(-1450.0f, 0.0f, -1500.0f));
    m_pTeleport->Scan();
    EXPECT_TRUE(m_pTeleport->CanGoOut());

    // In other modes the door is not looked for; the teleporter pair is.
    for (int32_t nMode : {0, 2})
    {
        m_Values.nMode = nMode;
        Place(SVec3());
        m_pTeleport->Scan();
        // The locator ending in A gives index 1, and -1 means that no pair was found.
        EXPECT_EQ(m_pTeleport->GetPairIndex(), 1) << nMode;
        EXPECT_TRUE(m_pTeleport->CanGoIn()) << nMode;
        // CanGoIn is true here because of the pair, so IsNearDoor is what tells a teleporter from
        // the base's door.
        EXPECT_FALSE(m_pTeleport->IsNearDoor()) << nMode;
    }
}

TEST_F(PersoTravel, ATripRunsItsPhasesAndGoesOutThenIn)
{
    m_Values.nMode = 2;
    // Both ends lie 40 units from the player, on opposite sides, so one scan offers both
    // directions and the trip makes both jumps.
    Locator("POS_ENTRY_TELEPORT_LAB", SVec3(40.0f, 0.0f, 0.0f));
    Locator("POS_EXIT_TELEPORT_LAB", SVec3(-40.0f, 0.0f, 0.0f));
    Place(SVec3());
    m_pTeleport->Scan();
    ASSERT_TRUE(m_pTeleport->CanGoIn());
    ASSERT_TRUE(m_pTeleport->CanGoOut());

    m_pPlayer->SendGameplayMessage(CPersoComponent_TeleportBase::kMessageStart, nullptr, 0);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Teleport);
    Run(0.5f);
    EXPECT_EQ(m_pTeleport->GetPhase(), CPersoComponent_TeleportBase::e_Phase_Travelling);
    // Four more frames bring the trip to 0.75 s, by which time the jumps are done and the view is
    // fading back in.
    Run(0.25f);
    EXPECT_EQ(m_pTeleport->GetPhase(), CPersoComponent_TeleportBase::e_Phase_FadingIn);
    // Out to the entry, then in to the exit: the trip ends at the exit.
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().x, -40.0f, 1e-3f);
    // The trip is over after 1.25 s in all, which is why the fast travel test runs for that long.
    Run(0.5f);
    EXPECT_EQ(m_pTeleport->GetPhase(), CPersoComponent_TeleportBase::e_Phase_Watching);
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
}

TEST_F(PersoTravel, FastTravelGoesOutToThePointAndSpreadsTheOthers)
{
    CGameSession* pSession = CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    auto pSecond = std::make_unique<CPersonnage>();
    CPersonnage& second = *pSecond;
    ASSERT_TRUE(pSession->AddPlayer(m_pPlayer.get()));
    ASSERT_TRUE(pSession->AddPlayer(&second));
    // The fixture's free-spot search now answers with this fixed point, so the second player's
    // landing place is known beforehand. TearDown clears the record.
    GetFreeSpawnRecord().m_bAnswerSet = true;
    GetFreeSpawnRecord().m_vAnswer = SVec3(900.0f, 0.0f, 880.0f);

    float aPoint[3] = {800.0f, 0.0f, 800.0f};
    // The message carries the destination as three packed floats, x, y and z, together with their
    // size in bytes.
    m_pPlayer->SendGameplayMessage(CPersoComponent_TeleportBase::kMessageFastTravel, aPoint, sizeof(aPoint));
    EXPECT_TRUE(m_pTeleport->CanGoOut());
    EXPECT_FALSE(m_pTeleport->CanGoIn());
    Run(1.25f);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().x, 800.0f, 1e-3f) << "the first lands on the point";
    EXPECT_NEAR(second.GetLogicalPosition().x, 900.0f, 1e-3f) << "the others at a free spot nearby";
    EXPECT_TRUE(second.IsStateFlaggedToSend()) << "its jump goes to every peer with its next state";
    EXPECT_FLOAT_EQ(GetFreeSpawnRecord().m_fLastRadius, CPersoComponent_TeleportBase::kSpreadRadius);

    // Taken by a teleporter's entry, fast travel still goes to the map's point, not to the pair's end.
    Locator("POS_ENTRY_TELEPORT_B", SVec3(-300.0f, 0.0f, -300.0f));
    Locator("POS_EXIT_TELEPORT_B", SVec3(-1500.0f, 0.0f, -1500.0f));
    // The player stands 20 units from the entry, while the pair's exit is far from the map point
    // used below, so the landing place shows which target won.
    Place(SVec3(-300.0f, 0.0f, -320.0f));
    // One frame is enough: while no trip runs, the update scans by itself and finds the pair
    // without a call to Scan.
    Run(0.0625f);
    ASSERT_EQ(m_pTeleport->GetPairIndex(), 2);
    float aMapPoint[3] = {700.0f, 0.0f, 650.0f};
    m_pPlayer->SendGameplayMessage(CPersoComponent_TeleportBase::kMessageFastTravel, aMapPoint, sizeof(aMapPoint));
    Run(1.25f);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().x, 700.0f, 1e-3f);
    EXPECT_NEAR(m_pPlayer->GetLogicalPosition().z, 650.0f, 1e-3f);

    float aBad[3] = {NAN, 0.0f, 0.0f};
    // The point is refused when the message arrives, so no phase starts and the player keeps its
    // place.
    m_pPlayer->SendGameplayMessage(CPersoComponent_TeleportBase::kMessageFastTravel, aBad, sizeof(aBad));
    EXPECT_EQ(m_pTeleport->GetPhase(), CPersoComponent_TeleportBase::e_Phase_Watching) << "a point that is not a number";
    // The players go before the session, which deletes the entities still registered.
    pSecond.reset();
    // m_pTeleport dangles from here on. TearDown's own reset then finds an empty pointer and does
    // nothing.
    m_pPlayer.reset();
    CGameSession::Destroy();
}
} // namespace
