// The character interface: the registry and its removals, the double-buffered living and dead-with-loot
// lists, turning towards a point, the defaults of unanswered queries, the character's network events; and
// the clickable-instance list with the co-op choices.
#include "game/levels/level/CharacterMessage.h"

#include "engine/media/sound/GameSoundPlayer.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/ClickableList.h"
#include "game/levels/level/LevelEffects.h"
#include "engine/scene/anim/AnimStore.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"
#include "engine/foundation/math/MathConstants.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// A character with fixed sizes and a facing kept in a plain array, starting along +x. Tests read
// and write the facing and the selectable flag directly; queries not overridden here show the base
// class's defaults.
class CTestCharacter : public CCharacterMessage
{
public:
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { std::memcpy(pOut, m_aDirection, sizeof(m_aDirection)); }
    void SetDirection(const float* p) override { std::memcpy(m_aDirection, p, sizeof(m_aDirection)); }
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
    bool IsSelectable() override { return m_bSelectable; }
    float m_aDirection[3] = {1, 0, 0};
    bool m_bSelectable = true;
};

// The registry, the frame lists and the frame time are global, so each test starts and ends by
// resetting them. Characters made through Make belong to the fixture, and tests remove one by
// erasing it from the vector.
class CharacterMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CCharacterMessage::ResetCharacterLists();
        // The lists are double buffered: one swap exposes the half being filled, so it takes two
        // to flush what an earlier test left in either.
        CCharacterMessage::SwapFrameLists();
        CCharacterMessage::SwapFrameLists();
        m_previousFrameTime = GetGameFrameTime();
        // Turning is measured in speed times frame time, so a fixed 0.1 s makes the steps in the
        // tests exact.
        SetGameFrameTime(0.1f);
    }
    void TearDown() override
    {
        // Destroying a character takes it out of the registry, so this happens before the lists
        // are reset.
        m_characters.clear();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        CCharacterMessage::SwapFrameLists();
        SetGameFrameTime(m_previousFrameTime);
    }
    // Constructing the character registers it. The returned pointer stays valid when the vector
    // grows, because the vector holds owners and not the characters themselves.
    CTestCharacter* Make()
    {
        m_characters.push_back(std::make_unique<CTestCharacter>());
        return m_characters.back().get();
    }
    std::vector<std::unique_ptr<CTestCharacter>> m_characters;
    float m_previousFrameTime = 0.0f;
};
} // namespace

TEST_F(CharacterMessageTest, RegistryStaysCompactWhenCharactersLeave)
{
    CTestCharacter* a = Make();
    CTestCharacter* b = Make();
    CTestCharacter* c = Make();
    ASSERT_EQ(CCharacterMessage::GetRegistryCount(), 3);
    EXPECT_EQ(b->GetRegistryIndex(), 1);
    EXPECT_EQ(a->GetTeam(), 1);
    // The last character, c, moves from place 2 into the gap at place 1 and its stored index is
    // changed to match. Order is therefore not kept when someone leaves.
    m_characters.erase(m_characters.begin() + 1); // b leaves from the middle
    EXPECT_EQ(CCharacterMessage::GetRegistryCount(), 2);
    EXPECT_EQ(CCharacterMessage::GetRegistered(1), c);
    EXPECT_EQ(c->GetRegistryIndex(), 1);
    // The contiguous view holds the same characters in the same places.
    const std::span<CCharacterMessage* const> registry = CCharacterMessage::GetRegistry();
    ASSERT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry[0], a);
    EXPECT_EQ(registry[1], c);
    // The removal has to go by the updated index 1; the old index 2 is already past the end.
    m_characters.pop_back(); // c, from its new place
    EXPECT_EQ(CCharacterMessage::GetRegistryCount(), 1);
    EXPECT_EQ(CCharacterMessage::GetRegistered(0), a);
}

TEST_F(CharacterMessageTest, FullRegistryReportsAndTheCharacterLivesUnlisted)
{
    for (int i = 0; i < CCharacterMessage::kRegistryCapacity; ++i)
        Make();
    // Created after the registry is full, so the message box it catches belongs to the extra
    // character.
    testsupport::CRecorder recorder;
    CTestCharacter* pExtra = Make();
    // An index of -1 marks a character that exists without a place in the registry.
    EXPECT_EQ(pExtra->GetRegistryIndex(), -1);
    EXPECT_EQ(CCharacterMessage::GetRegistryCount(), CCharacterMessage::kRegistryCapacity);
    ASSERT_FALSE(recorder.Boxes().empty());
    EXPECT_NE(recorder.Boxes().back().find("Too many Characters (Player(s) and/or Npc). Max is 3000"),
              std::string::npos);
    m_characters.erase(m_characters.begin()); // a listed one leaves: the unlisted one is not moved in
    // Destroys the unlisted character. Its index of -1 must not remove anything, so the count
    // drops once, for the listed one, from 3000 to 2999.
    m_characters.pop_back();
    EXPECT_EQ(CCharacterMessage::GetRegistryCount(), CCharacterMessage::kRegistryCapacity - 1);
}

TEST_F(CharacterMessageTest, LivingListShowsTheLastFrameAndDropsPastItsCapacity)
{
    std::vector<CTestCharacter*> all;
    for (int i = 0; i < 201; ++i)
        all.push_back(Make());
    // Registration goes to the half being filled while readers see the other half, hence the count
    // of 0 until the swap.
    for (CTestCharacter* p : all)
        p->AddToLivingList();
    EXPECT_EQ(CCharacterMessage::GetListedCount(), 0) << "read during the next frame";
    CCharacterMessage::SwapFrameLists();
    ASSERT_EQ(CCharacterMessage::GetListedCount(), 200);
    EXPECT_EQ(CCharacterMessage::GetListedCharacter(199), all[199]);
    // An index past the count gives null, so callers can probe without checking the count first.
    EXPECT_EQ(CCharacterMessage::GetListedCharacter(200), nullptr) << "the 201st is not listed";

    // Characters must register again every frame: a swap starts the new half empty, so just this
    // one shows up next time. The loot list follows the same swap.
    all[5]->AddToLivingList();
    CCharacterMessage::AddToLootList(all[7]);
    CCharacterMessage::SwapFrameLists();
    EXPECT_EQ(CCharacterMessage::GetListedCount(), 1) << "the others stopped registering";
    EXPECT_EQ(CCharacterMessage::GetListedCharacter(0), all[5]);
    EXPECT_EQ(CCharacterMessage::GetLootListCount(), 1);
    EXPECT_EQ(CCharacterMessage::GetLootListed(0), all[7]);
    // Nobody registered since the last swap, so both lists come out empty.
    CCharacterMessage::SwapFrameLists();
    EXPECT_EQ(CCharacterMessage::GetListedCount(), 0);
    EXPECT_EQ(CCharacterMessage::GetLootListCount(), 0);
}

TEST_F(CharacterMessageTest, TurnTowardsStepsLandsAndKeepsItsSide)
{
    CTestCharacter* p = Make();
    const float aAhead[3] = {100.0f, 0.0f, 100.0f}; // 45 degrees from (1, 0, 0)
    // Neither 0 nor 1, so the first check shows that the flag is written even when no turn is
    // made.
    uint8_t bReached = 7;
    // The target is 0.785 radians away, less than the tolerance of 1, so it counts as reached
    // without touching the facing.
    EXPECT_FALSE(p->TurnTowards(aAhead, 1.0f, 1.0f, 2, &bReached)) << "within the tolerance";
    EXPECT_EQ(bReached, 1);
    EXPECT_FLOAT_EQ(p->m_aDirection[0], 1.0f) << "no turn";

    EXPECT_TRUE(p->TurnTowards(aAhead, 0.0f, 1.0f, 2, &bReached)); // 0.1 rad of 0.785
    EXPECT_EQ(bReached, 0);
    EXPECT_NEAR(std::atan2(p->m_aDirection[2], p->m_aDirection[0]), 0.1f, 1e-5f);
    // The step would be 100 * 0.1 = 10 radians, far more than the remaining 0.685, so it is cut to
    // end on the target instead of overshooting.
    EXPECT_TRUE(p->TurnTowards(aAhead, 0.0f, 100.0f, 2, &bReached));
    EXPECT_EQ(bReached, 1);
    EXPECT_NEAR(p->m_aDirection[0], std::cos(kPi / 4), 1e-5f) << "lands exactly on the target";
    EXPECT_NEAR(p->m_aDirection[2], std::sin(kPi / 4), 1e-5f);

    // Side 1 forces the decreasing angle: the long way round, step by step, until it lands.
    float aDirection[3] = {1.0f, 0.0f, 0.0f};
    const float aNear[3] = {100.0f, 0.0f, 10.0f};
    // With a direction passed in, the turn works on that vector and leaves the character's own
    // facing alone. The first step goes from 0 to -0.1 although the target is at about +0.1.
    ASSERT_TRUE(p->TurnTowards(aNear, 0.0f, 1.0f, 1, &bReached, aDirection));
    EXPECT_LT(aDirection[2], 0.0f) << "turned away from the nearer side";
    EXPECT_EQ(bReached, 0);
    int nSteps = 0;
    // The flag ends the loop on the landing step, which is not counted; the limit of 100 stops a
    // turn that would circle without landing.
    while (p->TurnTowards(aNear, 0.0f, 1.0f, 1, &bReached, aDirection) && !bReached && nSteps < 100)
        ++nSteps;
    EXPECT_EQ(bReached, 1);
    EXPECT_NEAR(std::atan2(aDirection[2], aDirection[0]), std::atan2(10.0f, 100.0f), 1e-4f);
    // About 6.08 radians remain after the first step, so it lands on the 61st call and the counter
    // stands at 60.
    EXPECT_GT(nSteps, 55) << "about 2 pi - 0.1 radians at 0.1 a step";
}

TEST_F(CharacterMessageTest, UnansweredQueriesKeepTheirDefaults)
{
    CTestCharacter* p = Make();
    p->m_vPosition = {10.0f, 20.0f, 30.0f};
    float v[3];
    // The point lies 100 units along the facing, here +x: 10 + 100 = 110, with y and z unchanged.
    p->GetPointAhead(v);
    EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{110.0f, 20.0f, 30.0f}));
    p->GetCentre(v);
    // Half the height above the feet: 20 + 180 / 2.
    EXPECT_FLOAT_EQ(v[1], 110.0f);
    p->GetVelocity(v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(p->GetTargetId(), -1);
    EXPECT_EQ(p->GetLife(), 0.0f);
    // Without an answer of its own the hit radius falls back to the radius, 30.
    EXPECT_FLOAT_EQ(p->GetHitRadius(), 30.0f);
    EXPECT_FALSE(p->IsOutOfPlay());
    p->m_nFlags |= CInstance_Game::kHiddenFlag;
    EXPECT_TRUE(p->IsOutOfPlay()) << "out of play while hidden, even alive";
    p->SetGameTypeKind(3);
    p->SetGameTypeSubtype(60);
    p->m_nTypeWord |= 0x10000;
    // The kind sits in the low five bits and the subtype starts at bit 5: 3 + 60 * 32 = 1923.
    // Setting the subtype keeps the kind, and the flag at bit 16 is separate from both.
    EXPECT_EQ(p->m_nTypeWord, 3u | (60u << 5) | 0x10000u);
    EXPECT_EQ(TeamOfFaction("TEAM_SURVIVORS"), 0);
    EXPECT_EQ(TeamOfFaction("TEAM_CROCO"), 2);
    EXPECT_EQ(TeamOfFaction("TEAM_ALIEN"), 3);
    EXPECT_EQ(TeamOfFaction("TEAM_OTHER"), 1);
    // A null name is accepted and gives team 1, like an unknown name.
    EXPECT_EQ(TeamOfFaction(nullptr), 1);
}

TEST_F(CharacterMessageTest, NetworkEventsPlayAtThePayloadPositionAndDropShortOnes)
{
    // Reports sound as on and keeps a copy of each request, so a test can see what would have been
    // played.
    struct CRecorder : CSilentGameSoundPlayer
    {
        bool IsSoundOn() const override { return true; }
        GameSoundHandle StartGameSound(const SGameSoundStart& s) override
        {
            started.push_back(s);
            return 1;
        }
        std::vector<SGameSoundStart> started;
    } player;
    SetGameSoundPlayer(&player);
    CTestCharacter* p = Make();
    // The payload is 20 bytes: position in the first three floats, then volume, then the sound id.
    float aPayload[5] = {1.0f, 2.0f, 3.0f, 0.5f, 0.0f};
    const int32_t nSound = 77;
    // Copies the integer's bits into the last float's place; assigning it would convert the value
    // and the receiver would read a different id.
    std::memcpy(&aPayload[4], &nSound, 4);
    EXPECT_EQ(p->OnCharacterEvent(5, aPayload, 20), 5);
    ASSERT_EQ(player.started.size(), 1u);
    EXPECT_EQ(player.started[0].m_nResourceId, 77);
    EXPECT_FLOAT_EQ(player.started[0].m_vPosition[2], 3.0f);
    EXPECT_FLOAT_EQ(player.started[0].m_fVolume, 0.5f);
    EXPECT_EQ(player.started[0].m_pOwner, nullptr);
    // The position alone takes 12 bytes, so 8 bytes cannot hold a usable event and it is dropped
    // with a log line.
    const std::string sLog = testsupport::CaptureLog([&] { p->OnCharacterEvent(5, aPayload, 8); });
    EXPECT_NE(sLog.find("event 5 of 8 bytes (record 12) dropped"), std::string::npos);
    // Twelve bytes are enough to be accepted: the position is there, and the absent fields take
    // their defaults.
    EXPECT_EQ(p->OnCharacterEvent(5, aPayload, 12), 5); // no sound id: -1 plays nothing
    EXPECT_EQ(player.started.size(), 1u);
    EXPECT_TRUE(p->IsEffectPending());
    // Clears the pending state that was still set after the sound events, and needs no payload.
    EXPECT_EQ(p->OnCharacterEvent(201, nullptr, 0), 201);
    EXPECT_FALSE(p->IsEffectPending());
    EXPECT_EQ(p->OnCharacterEvent(44, nullptr, 0), 44);
    // The player is a local object, so the global pointer has to be cleared before it goes out of
    // scope.
    SetGameSoundPlayer(nullptr);
}

namespace
{
// An instance at a fixed squared screen distance.
class CPickable : public CInstance_Game
{
public:
    // The distance is squared already, so a value of 20 is compared with the square of the search
    // radius.
    explicit CPickable(float fDistance2) : m_fDistance2(fDistance2) {}
    float GetScreenDistance2(float, float) override { return m_fDistance2; }
    float m_fDistance2;
};
} // namespace

namespace
{
// The effects layer as the bone-spark keys reach it: the record, slot and facing asked for.
class CSparkEffects : public CNoLevelEffects
{
public:
    // Keeps the address of the record so a test can check which one was used, but copies the
    // facing, since that pointer need not outlive the call.
    bool TriggerBoneSparks(SFxBoneSparkSlots& slots, int32_t nSlot, const float* pFacing3) override
    {
        pSlots = &slots;
        nFired = nSlot;
        std::memcpy(aFacing, pFacing3, sizeof(aFacing));
        return true;
    }
    const SFxBoneSparkSlots* pSlots = nullptr;
    int32_t nFired = -1;
    float aFacing[3] = {};
};

// Packs subtype, slot and anchor as three integers, the layout the character reads from a key. The
// data lives on this function's stack, so it is valid just for the duration of the call.
void PlayEffectKey(CCharacterMessage& character, int32_t nSubtype, int32_t a, int32_t b)
{
    const int32_t aData[3] = {nSubtype, a, b};
    SAnimCustomKey key{};
    key.m_nType = CCharacterMessage::kEffectKeyKind;
    key.m_pData = reinterpret_cast<const uint8_t*>(aData);
    key.m_nDataBytes = int32_t(sizeof(aData));
    character.OnMocapCustomKey(key);
}
} // namespace

TEST_F(CharacterMessageTest, ABoneSparkKeyFiresItsSlotAtTheKeysAnchorAndKeysOutOfRangeAreDropped)
{
    CSparkEffects effects;
    SetLevelEffects(&effects);
    CTestCharacter* pCharacter = Make();
    // Turned to +z, away from the default, so the facing recorded below must come from the
    // character.
    pCharacter->m_aDirection[0] = 0.0f, pCharacter->m_aDirection[2] = 1.0f;
    for (int32_t r = 0; r < CCharacterMessage::kBoneSparkRecords; ++r)
    {
        EXPECT_EQ(pCharacter->GetBoneSparkSlots(r).pCharacter, pCharacter);
        // An anchor of -1 means the slot is not attached to a node; the last slot of each record
        // is checked here.
        EXPECT_EQ(pCharacter->GetBoneSparkSlots(r).anAnchor[3], -1);
    }
    // Slot 6: record 1, its third slot, at node 12, ahead along the facing direction.
    PlayEffectKey(*pCharacter, CCharacterMessage::kEffectKeyBoneSparks, 6, 12);
    EXPECT_EQ(effects.pSlots, &pCharacter->GetBoneSparkSlots(1));
    // Records hold four slots: 6 = 1 * 4 + 2, so record 1 and slot index 2. The anchor is stored
    // in that slot.
    EXPECT_EQ(effects.nFired, 2);
    EXPECT_EQ(pCharacter->GetBoneSparkSlots(1).anAnchor[2], 12);
    EXPECT_FLOAT_EQ(effects.aFacing[2], 1.0f);

    struct SCase
    {
        int32_t nSubtype, nSlot, nAnchor;
        bool bLogged;
    };
    // A slot too high, a negative slot and a negative anchor are each logged. A different subtype
    // is simply not a spark key, so it passes silently.
    for (const SCase& c : {SCase{CCharacterMessage::kEffectKeyBoneSparks, 64, 12, true},
                           SCase{CCharacterMessage::kEffectKeyBoneSparks, -1, 12, true},
                           SCase{CCharacterMessage::kEffectKeyBoneSparks, 0, -1, true},
                           SCase{5, 0, 12, false}}) // another effect: no sparks
    {
        // Clears what the previous key recorded, so a null afterwards proves that this key fired
        // nothing.
        effects.pSlots = nullptr;
        const std::string log =
            testsupport::CaptureLog([&] { PlayEffectKey(*pCharacter, c.nSubtype, c.nSlot, c.nAnchor); });
        EXPECT_EQ(effects.pSlots, nullptr) << c.nSubtype << " " << c.nSlot << " " << c.nAnchor;
        EXPECT_EQ(log.find("Bone sparks key") != std::string::npos, c.bLogged) << c.nSlot << " " << c.nAnchor;
        // A rejected key must leave the slot unchanged too, not just skip the effect.
        EXPECT_EQ(pCharacter->GetBoneSparkSlots(0).anAnchor[0], -1);
    }
    SetLevelEffects(nullptr);
}

TEST(ClickableListTest, AddRemoveAndNearest)
{
    CPointerList* pList = CPointerList::Create();
    ASSERT_EQ(CPointerList::Get(), pList);
    CPickable a(50.0f), b(20.0f), c(20.0f);
    pList->Add(&a);
    pList->Add(&b);
    pList->Add(&c);
    pList->Remove(&a);
    ASSERT_EQ(pList->GetCount(), 2);
    // Removing the first of a, b, c moves c into place 0 and leaves b at 1, so the list does not
    // keep the order of adding.
    EXPECT_EQ(pList->GetAt(0), &c) << "the last entry takes the removed place";
    EXPECT_EQ(pList->GetAt(1), &b);
    EXPECT_EQ(pList->FindNearest(0, 0, 10.0f), &c) << "equal distances: the earlier in the list";
    // The radius is squared for the comparison: 10 gives 100 and accepts 20, while 4 gives 16 and
    // rejects it.
    EXPECT_EQ(pList->FindNearest(0, 0, 0.0f), nullptr);
    EXPECT_EQ(pList->FindNearest(0, 0, 4.0f), nullptr) << "strictly inside the radius";

    pList->Add(&a);
    pList->Add(&a);
    pList->Remove(&a);
    EXPECT_EQ(pList->GetCount(), 2) << "added twice, removed once: gone";

    std::vector<std::unique_ptr<CPickable>> more;
    // Tops the list up to its capacity with real objects, because the list stores plain pointers
    // and their owners have to stay alive.
    while (pList->GetCount() < CPointerList::kCapacity)
    {
        more.push_back(std::make_unique<CPickable>(1.0f));
        pList->Add(more.back().get());
    }
    const std::string sLog = testsupport::CaptureLog([&] {
        pList->Add(&a);
        pList->Add(&a);
    });
    EXPECT_EQ(pList->GetCount(), CPointerList::kCapacity);
    size_t nLines = 0;
    // Resumes one character past each match, so repeated reports in the same log are counted
    // separately.
    for (size_t at = sLog.find("Trop d'instances"); at != std::string::npos; at = sLog.find("Trop d'instances", at + 1))
        ++nLines;
    EXPECT_EQ(nLines, 2u) << "once per attempt";
    CPointerList::Destroy();
    EXPECT_EQ(CPointerList::Get(), nullptr);
}

TEST(ClickableListTest, CharactersOfSubtypeSixtyCountOnlyWhenSelectable)
{
    // The character below enters the global registry when constructed, so leftovers are cleared
    // first.
    CCharacterMessage::ResetCharacterLists();
    CPointerList list;
    CTestCharacter npc;
    npc.SetGameTypeSubtype(60);
    list.Add(&npc);
    // The radius is large enough for both searches to reach the character, so the selectable flag
    // alone decides the result.
    npc.m_bSelectable = false;
    EXPECT_EQ(list.FindNearest(0, 0, 1e6f), nullptr);
    npc.m_bSelectable = true;
    EXPECT_EQ(list.FindNearest(0, 0, 1e6f), &npc);
    CCharacterMessage::ResetCharacterLists();
}

TEST(CoopChoicesTest, SetAndReset)
{
    // The choices are global, so the table is put into a known state first.
    ResetAllCoopChoices();
    SetCoopChoice(2, 3);
    SetCoopChoice(4, 1);  // no such slot
    SetCoopChoice(1, 9);  // no such character
    const SCoopChoice* p = IndexEightByteEntry(GetCoopChoices(), 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nChosen, 1);
    EXPECT_EQ(p->m_nCharacter, 3);
    // Slot 1 exists, but the character number was refused, so the whole entry stays unset.
    EXPECT_EQ(IndexEightByteEntry(GetCoopChoices(), 1)->m_nChosen, 0);
    // Valid slots are 0 to 3; an index past them gives null, so the refused write to slot 4 had
    // nowhere to go.
    EXPECT_EQ(IndexEightByteEntry(GetCoopChoices(), 4), nullptr);
    ResetAllCoopChoices();
    EXPECT_EQ(IndexEightByteEntry(GetCoopChoices(), 2)->m_nChosen, 0);
    EXPECT_GT(GetSystemTimeSeconds(), 1.0e9) << "seconds since the epoch";
    // The two clocks are read one after the other, hence a tolerance in seconds; the check is that
    // both count from the same start and differ just in unit.
    EXPECT_NEAR(GetSystemTimeMilliseconds() / 1000.0, GetSystemTimeSeconds(), 5.0);
}
