// The player character as built: its components in order, the player info file read and applied (with
// the file's bad forms), life and points kept masked, the action state on the owning peer only, rumble and
// the teleported byte.
#include "game/player/character/Personnage.h"
#include "game/player/character/ConditionWorld.h"

#include "engine/foundation/input/Pad.h"
#include "engine/foundation/input/PaddleManager.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/CommonComponents.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/DataFolders.h"
#include "net/object/NetworkObject.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace
{
namespace fs = std::filesystem;

// A record as the sample character's: every field set, two texture variants, three finishing moves.
SPlayerInfo SampleInfo()
{
    // Neighbouring fields get different values on purpose, so a reader that mixes up two indices
    // or stops one entry early fails a comparison.
    SPlayerInfo info;
    // The record holds full paths that start with the info folder, while the file holds only the
    // part after it. Writer and reader must both use the same folder for the paths to come back
    // equal.
    const std::string prefix = std::string(CPersonnage::kInfoFolder) + "/";
    std::strcpy(info.m_sName, "MaleWhite");
    std::strcpy(info.m_sMesh, (prefix + "body.p3m").c_str());
    std::strcpy(info.m_sAnim, (prefix + "body.anim").c_str());
    std::strcpy(info.m_sMoverMesh, (prefix + "mover.p3m").c_str());
    std::strcpy(info.m_sMoverAnim, (prefix + "mover.anim").c_str());
    // The order has to follow the bone indices of SPlayerInfo, and the loop below needs one name
    // for each of them.
    const char* const bones[] = {"SK_Spine", "SK_RightShoulder", "SK_LeftLeg", "SK_RightLeg", "SK_LeftProps", "SK_RightProps"};
    for (int i = 0; i < SPlayerInfo::e_Bone_Count; ++i)
        std::strcpy(info.m_asBones[i], bones[i]);
    // Each stat is 10 plus its index, so a value in a check tells which index it came from: 13 is
    // index 3 and 11 is index 1.
    for (int i = 0; i < SPlayerInfo::e_Stat_Count; ++i)
        info.m_anStats[i] = static_cast<uint8_t>(10 + i);
    info.m_nTextureCount = 2;
    for (int i = 0; i < 2; ++i)
    {
        std::snprintf(info.m_asTextureSource[i], SPlayerInfo::kTextureNameCapacity, "skin%d", i);
        std::snprintf(info.m_asTextureFile[i], SPlayerInfo::kPathCapacity, "%sskin%d_b.dds", prefix.c_str(), i);
    }
    for (int i = 0; i < SPlayerInfo::e_Finish_FileCount; ++i)
        std::snprintf(info.m_asFinishFiles[i], SPlayerInfo::kPathCapacity, "%sfinish%d.anim", prefix.c_str(), i);
    info.m_nFinishCount = 3;
    for (int i = 0; i < 3; ++i)
    {
        SPlayerInfoFinish& f = info.m_aFinishes[i];
        f.m_nPlayerAnim = 100 + i;
        f.m_fMinDistance = 50.0f;
        f.m_fMaxDistance = 150.0f + float(i);
        f.m_nNpcOrientation = i;
        f.m_nWeapon = i & 1;
        // Only the third move is for armour, and the weapon alternates 0, 1, 0, so both values of
        // each field are written and read.
        f.m_bOnArmour = i == 2;
    }
    return info;
}

class PlayerInfoFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data folders are shared by the whole process. A folder left by another test could be
        // searched instead of this one, so the list must be empty at the start and TearDown clears
        // it again.
        ASSERT_EQ(GetDataFolderCount(), 0);
        ASSERT_TRUE(AddDataFolder((m_run.Path().string() + "/").c_str()));
        fs::create_directories(m_run.Path() / CPersonnage::kInfoFolder);
    }
    void TearDown() override { ClearDataFolders(); }

    std::string InfoPath() const { return (m_run.Path() / CPersonnage::kInfoFolder / "Info.xml").string(); }
    // The sample file, changed by the edit before it is written.
    void WriteEdited(const std::function<void(tinyxml2::XMLDocument&)>& edit, bool bFinishes = true)
    {
        // Each call starts again from the complete sample, so edits never add up from one case to
        // the next. An ASSERT that fails in here leaves only this helper; the calling test goes
        // on.
        ASSERT_TRUE(WritePlayerInfo(SampleInfo(), CPersonnage::kInfoFolder, InfoPath().c_str(), bFinishes));
        tinyxml2::XMLDocument doc;
        // Here 0 means success, unlike LoadPlayerInfo, which returns 1 for a file it could read.
        ASSERT_EQ(LoadCipheredXML(InfoPath().c_str(), doc), 0);
        edit(doc);
        ASSERT_TRUE(SaveCipheredXML(InfoPath().c_str(), doc));
    }
    int32_t Load(SPlayerInfo& info) { return CPersonnage::LoadPlayerInfo(info, CPersonnage::kInfoFolder, "Info.xml"); }

    testsupport::CTempRunFolder m_run;
};

TEST_F(PlayerInfoFile, TheWriterAndTheReaderAgreeOnEveryField)
{
    // Even with an empty edit the file is read, deciphered and saved again, so the check also
    // covers that round trip.
    WriteEdited([](tinyxml2::XMLDocument&) {});
    SPlayerInfo info;
    ASSERT_EQ(Load(info), 1);
    const SPlayerInfo expected = SampleInfo();
    EXPECT_STREQ(info.m_sName, "MaleWhite");
    EXPECT_STREQ(info.m_sMesh, expected.m_sMesh) << "paths are the folder, '/', then the value";
    EXPECT_STREQ(info.m_sMoverAnim, expected.m_sMoverAnim);
    EXPECT_STREQ(info.m_asBones[SPlayerInfo::e_Bone_RightHandProps], "SK_RightProps");
    EXPECT_EQ(info.m_anStats[SPlayerInfo::e_Stat_Strength], 13);
    ASSERT_EQ(info.m_nTextureCount, 2);
    EXPECT_STREQ(info.m_asTextureSource[1], "skin1");
    EXPECT_STREQ(info.m_asTextureFile[1], expected.m_asTextureFile[1]);
    EXPECT_STREQ(info.m_asFinishFiles[SPlayerInfo::e_Finish_NpcMoverAnims], expected.m_asFinishFiles[5]);
    ASSERT_EQ(info.m_nFinishCount, 3);
    EXPECT_EQ(info.m_aFinishes[2].m_nPlayerAnim, 102);
    EXPECT_EQ(info.m_aFinishes[2].m_nNpcOrientation, 2);
    EXPECT_EQ(info.m_aFinishes[1].m_nWeapon, 1);
    EXPECT_TRUE(info.m_aFinishes[2].m_bOnArmour);
    EXPECT_FLOAT_EQ(info.m_aFinishes[1].m_fMaxDistance, 151.0f);
    // The sample never sets this field and has only three moves. Entry 3 is the first one unused,
    // and it must still hold what the constructor gave it.
    EXPECT_EQ(info.m_aFinishes[3].m_nNpcHitAnim, -2) << "entries past the count keep their empty values";
}

// The counts tell how far the reader got. A fault in the player's attributes stops it before the
// textures, a missing finish file comes after both textures were read, and too many entries are
// cut while the load still succeeds.
TEST_F(PlayerInfoFile, BadFilesGiveTheirResultsAndKeepWhatWasRead)
{
    using Doc = tinyxml2::XMLDocument;
    auto player = [](Doc& d) { return d.FirstChildElement("info_file")->FirstChildElement("player_info"); };
    auto finishes = [](Doc& d) { return d.FirstChildElement("info_file")->FirstChildElement("finish_moves_infos"); };
    // The clones come from the first finish and go at the end. With the three of the sample, 46 of
    // them make 49, one more than the 48 that are kept.
    auto addFinishes = [finishes](Doc& d, int n) {
        tinyxml2::XMLElement* pList = finishes(d);
        for (int i = 0; i < n; ++i)
            pList->InsertEndChild(pList->FirstChildElement("finish")->DeepClone(&d));
    };
    const struct
    {
        const char* pName;
        std::function<void(Doc&)> edit;
        int32_t nResult;
        int32_t nTextures;
        int32_t nFinishes;
        const char* pBox; // part of the message box text, or null for none
    } cases[] = {
        {"no root", [](Doc& d) { d.FirstChildElement("info_file")->SetName("other"); }, 0, 0, 0, nullptr},
        {"no player_info", [player](Doc& d) { player(d)->SetName("other"); }, 0, 0, 0, nullptr},
        {"a missing attribute", [player](Doc& d) { player(d)->DeleteAttribute("stat_aim"); }, 0, 0, 0, nullptr},
        {"a texture variant without source",
         [player](Doc& d) { player(d)->FirstChildElement("texture_alternative")->DeleteAttribute("source"); }, 0, 0, 0,
         nullptr},
        {"a fifth texture variant",
         [player](Doc& d) {
             // Three clones and the sample's two make five variants, of which four are kept.
             for (int i = 0; i < 3; ++i)
                 player(d)->InsertEndChild(player(d)->FirstChildElement("texture_alternative")->DeepClone(&d));
         },
         1, 4, 3, nullptr},
        {"no finishing moves", [finishes](Doc& d) { d.FirstChildElement("info_file")->DeleteChild(finishes(d)); }, 1,
         2, 0, nullptr},
        {"a missing finish file", [finishes](Doc& d) { finishes(d)->DeleteAttribute("zombieB_finish_anims_file"); },
         0, 2, 0, "zombieB_finish_anims_file manquant"},
        {"a 49th finish", [addFinishes](Doc& d) { addFinishes(d, 46); }, 1, 2, 48, nullptr},
        {"a bad orientation",
         [finishes](Doc& d) {
             // This is the third finish, index 2, which is the number the message box gives. The
             // load still returns 1 and keeps the two moves before it.
             finishes(d)->FirstChildElement("finish")->NextSiblingElement("finish")->NextSiblingElement("finish")->SetAttribute(
                 "zombie_orientation", "UP");
         },
         1, 2, 2, "pb Info Finish Anim num 2"},
    };
    for (const auto& c : cases)
    {
        WriteEdited(c.edit);
        // A fresh record and a fresh recorder for each case: counts or message boxes of the
        // previous one would otherwise be taken for this one's.
        SPlayerInfo info;
        testsupport::CRecorder recorder;
        EXPECT_EQ(Load(info), c.nResult) << c.pName;
        EXPECT_EQ(info.m_nTextureCount, c.nTextures) << c.pName;
        EXPECT_EQ(info.m_nFinishCount, c.nFinishes) << c.pName;
        const std::vector<std::string> boxes = recorder.Boxes();
        if (c.pBox)
        {
            // Just one box is allowed, so a fault must not be reported once more by a later step.
            ASSERT_EQ(boxes.size(), 1u) << c.pName;
            EXPECT_NE(boxes[0].find(c.pBox), std::string::npos) << boxes[0];
            EXPECT_NE(boxes[0].find(InfoPath()), std::string::npos) << "the box names the file: " << boxes[0];
        }
        else
            EXPECT_TRUE(boxes.empty()) << c.pName;
    }
    // What was read before a failure stays: the mesh path came before the missing stat.
    WriteEdited([player](Doc& d) { player(d)->DeleteAttribute("stat_aim"); });
    SPlayerInfo info;
    EXPECT_EQ(Load(info), 0);
    EXPECT_STREQ(info.m_sMesh, SampleInfo().m_sMesh);
    // Index 1 was read before the missing attribute, so its 11 stays although the load as a whole
    // returns 0.
    EXPECT_EQ(info.m_anStats[SPlayerInfo::e_Stat_Rush], 11);
}

// The three texts are longer than their fields. The last byte of each field is kept for the
// terminating zero, so the longest text is one less than the capacity.
TEST_F(PlayerInfoFile, LongTextsAreCutToTheirFields)
{
    const std::string longName(40, 'n'), longBone(100, 'b'), longFile(300, 'f');
    WriteEdited([&](tinyxml2::XMLDocument& d) {
        tinyxml2::XMLElement* p = d.FirstChildElement("info_file")->FirstChildElement("player_info");
        p->SetAttribute("char_name", longName.c_str());
        p->SetAttribute("bone_spine_name", longBone.c_str());
        p->SetAttribute("mesh_file", longFile.c_str());
    });
    SPlayerInfo info;
    ASSERT_EQ(Load(info), 1);
    EXPECT_EQ(std::strlen(info.m_sName), size_t(SPlayerInfo::kNameCapacity - 1));
    EXPECT_EQ(std::strlen(info.m_asBones[0]), size_t(SPlayerInfo::kBoneNameCapacity - 1));
    EXPECT_EQ(std::strlen(info.m_sMesh), size_t(SPlayerInfo::kPathCapacity - 1));
    // The folder is part of the path's length and comes first, so the cut takes the end of the
    // file name and leaves the folder whole.
    EXPECT_EQ(std::strncmp(info.m_sMesh, CPersonnage::kInfoFolder, std::strlen(CPersonnage::kInfoFolder)), 0);
}

TEST_F(PlayerInfoFile, ThePlayerAppliesItsInfoAndLogsAFailedLoadWithThePath)
{
    WriteEdited([](tinyxml2::XMLDocument&) {});
    {
        // The constructor itself loads and applies the file, so it has to be written before the
        // player is built. The block ends this player before the next file and the next player.
        CPersonnage player;
        EXPECT_STREQ(player.GetPlayerInfo().m_sName, "MaleWhite");
        EXPECT_EQ(player.GetPlayerInfo().m_nFinishCount, 3);
        EXPECT_FLOAT_EQ(player.GetLife(), player.GetMaxLife());
    }
    // A broken file is applied all the same, with what it held before the fault.
    WriteEdited([](tinyxml2::XMLDocument& d) {
        // The name is read before the bones, so it survives the fault and can show that the partly
        // read record was applied.
        d.FirstChildElement("info_file")->FirstChildElement("player_info")->DeleteAttribute("bone_left_leg_name");
    });
    std::string name;
    const std::string log = testsupport::CaptureLog([&] {
        CPersonnage player;
        // The player lives only inside the capture, so the name is copied out for the check below.
        name = player.GetPlayerInfo().m_sName;
    });
    EXPECT_EQ(name, "MaleWhite");
    EXPECT_NE(log.find(InfoPath()), std::string::npos) << log;
    EXPECT_NE(log.find("bone_left_leg_name"), std::string::npos) << log;
}

TEST(Personnage, TheFifteenComponentsComeInTheirOrder)
{
    CPersonnage player;
    // Index 0 is the sound component every entity starts with.
    const int32_t kinds[CPersonnage::kComponentCount] = {43, 28, 43, 43, 20, 38, 37, 43, 39, 43, 43, 40, 43, 43, 30};
    ASSERT_EQ(player.GetComponentCount(), 1 + CPersonnage::kComponentCount);
    // The table leaves out the sound component, so entry i of the table is component i + 1 of the
    // player. Code that reaches a component by its index depends on this order.
    for (int32_t i = 0; i < CPersonnage::kComponentCount; ++i)
        EXPECT_EQ(player.GetComponent(1 + i)->GetKind(), kinds[i]) << "component " << i + 1;
    ASSERT_NE(player.GetInventory(), nullptr);
    // Component 2 is the second entry of the table, kind 28.
    EXPECT_EQ(player.GetInventory(), player.GetComponent(2));
    EXPECT_EQ(player.GetInventory()->GetCapacity(), 1024);
    EXPECT_EQ(player.GetEntityType(), 0);
    EXPECT_STREQ(player.GetName(), "CPersonnage");
    // Building the player is enough to make it the current one; no other call is needed.
    EXPECT_EQ(CPersonnage::GetCurrentPlayer(), &player);
    EXPECT_EQ(player.GetActionState(), e_PersoState_Free);
}

TEST(Personnage, TheGameConditionsReadThePlayersOwnLevel)
{
    CPersonnage player;
    EXPECT_EQ(player.QueryLevel(), 1) << "its level component answers a new character's level";
    const CConditionWorld world;
    EXPECT_EQ(world.GetPlayerLevel(&player), 1);
    // With no player the answer is 0, which can't be mistaken for the level 1 of a new character.
    EXPECT_EQ(world.GetPlayerLevel(nullptr), 0);
}

// AddLife returns true only when life was really gained with its second argument set. A loss, a
// change of 0 and a gain at full life all return false.
TEST(Personnage, LifeIsCappedAndPointsStayWithinTheirBounds)
{
    CPersonnage player;
    const float fMax = player.GetMaxLife();
    EXPECT_FLOAT_EQ(player.GetLife(), fMax);
    EXPECT_FALSE(player.AddLife(10.0f, true)) << "not below the maximum";
    EXPECT_FLOAT_EQ(player.GetLife(), fMax);
    EXPECT_FALSE(player.AddLife(-30.0f, false));
    EXPECT_FLOAT_EQ(player.GetLife(), fMax - 30.0f);
    EXPECT_FALSE(player.AddLife(0.0f, true)) << "0 changes nothing even when hurt";
    EXPECT_FALSE(CPersonnage::WasHealed());
    EXPECT_TRUE(player.AddLife(500.0f, true));
    EXPECT_FLOAT_EQ(player.GetLife(), fMax) << "capped at the maximum";
    // The healed mark is static, not a part of one player, so it stays set until ClearHealed is
    // called and would otherwise reach the next test.
    EXPECT_TRUE(CPersonnage::WasHealed());
    CPersonnage::ClearHealed();
    player.AddLife(-3.0f * fMax, false);
    // From the full maximum, taking three times as much leaves minus two times the maximum. Code
    // that reads the life must expect values below 0.
    EXPECT_FLOAT_EQ(player.GetLife(), -2.0f * fMax) << "no floor here";

    // Points stay between 0 and 2000000000. The fourth row adds up to 4000000000, more than 32
    // bits with a sign can hold, so the limit has to be applied without letting the sum wrap to a
    // negative number. The last row does the same at the lower end with the lowest amount there
    // is.
    const struct
    {
        int32_t nStart, nAmount, nExpected;
    } points[] = {
        {0, 500, 500},
        {500, -501, 0},
        {1999999999, 5, 2000000000},
        {2000000000, 2000000000, 2000000000},
        {100, INT32_MIN, 0},
    };
    for (const auto& c : points)
    {
        // Taking off what is there brings the points back to 0 for the next row. The negation
        // can't overflow because the points never leave their range.
        player.AddPoints(-player.GetPoints());
        player.AddPoints(c.nStart);
        player.AddPoints(c.nAmount);
        EXPECT_EQ(player.GetPoints(), c.nExpected) << c.nStart << " + " << c.nAmount;
    }
    // Index 3 is refused, while index 1 is accepted and its 1.5 cut to 1. Once it is full, adding
    // more returns false.
    EXPECT_FALSE(player.AddBonusFraction(3, 0.5f));
    EXPECT_TRUE(player.AddBonusFraction(1, 1.5f));
    EXPECT_FLOAT_EQ(player.GetBonusFraction(1), 1.0f);
    EXPECT_FALSE(player.AddBonusFraction(1, 0.5f)) << "already full";
}

// The maximum life is the database's life-by-level curve at the player's level (1 while no component
// answers it): a new maximum refills the life; a curve that gives nothing keeps the maximum.
TEST(Personnage, TheMaximumLifeFollowsTheLifeByLevelCurve)
{
    testsupport::CTempRunFolder folder;
    const std::string sWorld = folder.File("WDM2_Test.xml");
    // At level 1 the first and last numbers add up to the maximum: 90 + 10 = 100 and 140 + 10 =
    // 150. The third curve gives -5 + 1 = -4, which is no usable life.
    const struct
    {
        GlobalCurve curve;
        float fMax;
        float fLife; // after 20 lost
    } cases[] = {
        {GlobalCurve{90.0f, 1.0f, 10.0f}, 100.0f, 80.0f}, // the maximum it had: not refilled
        {GlobalCurve{140.0f, 2.0f, 10.0f}, 150.0f, 150.0f},
        {GlobalCurve{-5.0f, 1.0f, 1.0f}, 150.0f, 130.0f}, // no life: the maximum stays
    };
    // One player goes through all the rows, so each starts from the maximum and life the row
    // before left: 100 - 20 = 80, then 80 - 20 = 60 refilled to 150, then 150 - 20 = 130.
    CPersonnage player;
    for (const auto& c : cases)
    {
        // UpdateMaxLife takes no argument and finds the loaded curves by itself, so the database
        // stays in scope until the row's checks are done.
        CGameDataXML data;
        SWorldDescriptionData world;
        // The other curves get plain values and only the life curve varies, so a change of the
        // maximum can come from nowhere else.
        for (int i = 0; i < e_CurveCount; ++i)
            world.aCurves[i] = GlobalCurve{1.0f, 1.0f, 1.0f};
        world.aCurves[e_CurvePersoLevelLife] = c.curve;
        world.difficulties.resize(1);
        ASSERT_TRUE(WriteWorldDescription(sWorld.c_str(), world));
        ASSERT_TRUE(data.LoadWorldDescription(sWorld.c_str()));
        // The loss comes before the update. With a full gauge a refill and no refill would look
        // the same.
        player.AddLife(-20.0f, false);
        EXPECT_FLOAT_EQ(player.UpdateMaxLife(), c.fMax) << c.curve.fAddValue;
        EXPECT_FLOAT_EQ(player.GetMaxLife(), c.fMax);
        EXPECT_FLOAT_EQ(player.GetLife(), c.fLife) << "refilled only by a new maximum";
    }
}

TEST(Personnage, ARemoteCopyKeepsItsActionState)
{
    CPersonnage player;
    player.SetActionState(e_PersoState_Aim);
    EXPECT_EQ(player.GetActionState(), e_PersoState_Aim);
    EXPECT_EQ(player.GetPreviousActionState(), e_PersoState_Free);
    // The local peer number is shared by the process, so it is kept here and put back at the end
    // of the test.
    const uint8_t nPeer = GetLocalPeerId();
    SetLocalPeerId(0);
    player.SetOwner(3); // another peer owns it
    // The change is refused as a whole: the previous state stays as well, so a remote copy does
    // not record a move that it never made.
    player.SetActionState(e_PersoState_Climb);
    EXPECT_EQ(player.GetActionState(), e_PersoState_Aim);
    EXPECT_EQ(player.GetPreviousActionState(), e_PersoState_Free);
    player.SetOwner(0);
    player.SetActionState(e_PersoState_Climb);
    EXPECT_EQ(player.GetActionState(), e_PersoState_Climb);
    // The previous state is Aim, the last one really held; the refused Climb left no trace.
    EXPECT_EQ(player.GetPreviousActionState(), e_PersoState_Aim);
    SetLocalPeerId(nPeer);
}

TEST(Personnage, TheTeleportedByteMarksMovesOfMoreThan1500Units)
{
    CPersonnage player;
    const float start[3] = {0, 0, 0};
    player.SetPosition(start, false);
    player.UpdateInstance(); // the first frame only records the position
    EXPECT_FALSE(player.IsTeleported());
    const struct
    {
        float fDistance;
        bool bTeleported;
    } cases[] = {{1500.0f, false}, {1501.0f, true}, {0.0f, false}};
    // The distances are steps from the place of the last UpdateInstance, not from the origin: x
    // goes 0, 1500, 3001, 3001. Exactly 1500 is still a normal move, and the last row shows that
    // the mark is gone one frame after the jump.
    float x = 0.0f;
    for (const auto& c : cases)
    {
        x += c.fDistance;
        const float at[3] = {x, 0, 0};
        player.SetPosition(at, false);
        player.UpdateInstance();
        EXPECT_EQ(player.IsTeleported(), c.bTeleported) << c.fDistance;
    }
    // The player stands at height 0, so the head point is 140 above its position.
    EXPECT_FLOAT_EQ(player.GetHeadPoint().y, 140.0f);
}

// Without a world there is no ground to snap to: the teleport places the player where asked, and that
// place becomes its start and saved position, the one it goes back to after wandering off.
TEST(Personnage, ATeleportSetsTheStartAndSavedPositionsItReturnsTo)
{
    CPersonnage player;
    player.TeleportTo(SVec3(300.0f, 12.0f, -40.0f));
    EXPECT_EQ(player.GetLogicalPosition(), SVec3(300.0f, 12.0f, -40.0f));
    EXPECT_EQ(player.GetSavedPosition(), SVec3(300.0f, 12.0f, -40.0f));
    // The player is moved away and hurt as well, so the return has both a place and a life to
    // restore.
    const float away[3] = {900.0f, 0.0f, 900.0f};
    player.SetPosition(away, false);
    player.AddLife(-30.0f, false);
    player.ReturnToStartPosition();
    EXPECT_EQ(player.GetLogicalPosition(), SVec3(300.0f, 12.0f, -40.0f));
    // The logical position and the position of the drawn instance are held separately; moving only
    // the first would leave the model behind.
    EXPECT_EQ(player.m_vPosition, SVec3(300.0f, 12.0f, -40.0f)) << "the instance goes with it";
    EXPECT_FLOAT_EQ(player.GetLife(), player.GetMaxLife()) << "the return resets the player";
}

TEST(Personnage, VibrateReachesThePadOfThePlayerOnly)
{
    CPaddleManager manager;
    CPCPaddle* pPad = CPCPaddle::Create();
    ASSERT_NE(pPad, nullptr);
    // Goal 0, player 0 and pad 0 have to be tied together first, since the player reaches its pad
    // through the manager by index.
    manager.CreateGoal(0, 0);
    manager.SetPlayerPaddle(0, 0, 0);
    const float fFrame = GetGameFrameTime();
    // The frame time is shared by the process, so it is fixed for this test and put back at the
    // end.
    SetGameFrameTime(1.0f / 60.0f);
    {
        CPersonnage player;
        player.SetPadIndex(0);
        player.Vibrate(0.5f, 1.0f, 0.2f, -1.0f);
        // The two strengths cross over: 1.0 x 65535 goes to the right motor, and 0.5 x 65535 =
        // 32767.5 is cut to 32767 for the left.
        EXPECT_EQ(pPad->m_nRightSpeed, 65535) << "the first motor value comes from the second strength";
        EXPECT_EQ(pPad->m_nLeftSpeed, 32767);
        EXPECT_FLOAT_EQ(pPad->m_fFade, 0.2f) << "a negative fade takes the hold time";
        // The end is the hold time plus the fade, 0.2 + 0.2 = 0.4.
        EXPECT_FLOAT_EQ(pPad->m_fEnd, 0.4f);

        // The motors are set to 0 first. The 65535 of the first call would otherwise still be
        // there and hide whether the next calls were ignored.
        pPad->Vibrate(0, 0, 0, 0);
        player.SetKeyboardMouseMode(true);
        player.Vibrate(1.0f, 1.0f, 1.0f, 1.0f);
        EXPECT_EQ(pPad->m_nRightSpeed, 0) << "not in keyboard-and-mouse mode";
        // The mode goes back to the pad, so from here on only the pad index can be what stops the
        // rumble.
        player.SetKeyboardMouseMode(false);
        player.SetPadIndex(-1);
        player.Vibrate(1.0f, 1.0f, 1.0f, 1.0f);
        EXPECT_EQ(pPad->m_nRightSpeed, 0) << "no pad";
        player.SetPadIndex(5);
        player.Vibrate(1.0f, 1.0f, 1.0f, 1.0f);
        EXPECT_EQ(pPad->m_nRightSpeed, 0) << "a pad index without a pad is ignored";
    }
    SetGameFrameTime(fFrame);
    // The pads are destroyed after the block, when the player that used them is already gone.
    CPCPaddle::DestroyAllPads();
}
} // namespace
