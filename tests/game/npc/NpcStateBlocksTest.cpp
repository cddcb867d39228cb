// The attack behaviours' and the obstacle pass's state blocks are read from a state packet field by field:
// a block of sound values is taken whole, a block with a value its sender could not have sent (a state the
// behaviour does not have, a time that is not a number, a pass kind the probe never gives) is refused with a
// log line and the shown block stays as it was; a packet too short for the block is refused as before.
#include "game/npc/attacks/AttackCallTeammates.h"
#include "game/npc/attacks/AttackExplode.h"
#include "game/npc/attacks/AttackMelee.h"
#include "game/npc/attacks/AttackObstacle.h"
#include "game/npc/attacks/AttackRange.h"
#include "game/npc/attacks/AttackSpit.h"
#include "game/npc/attacks/AttackUnderwater.h"
#include "game/npc/obstacles/PassObstacle.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace NpcStateBlocksTestData
{
// Ordered comparisons with NaN are false, so a check that merely rejects values below or above a
// limit would let it through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The block writes its own fields, so these bytes are in the form that ReadState is given.
template <class TBlock> std::vector<uint8_t> Wire(const TBlock& block)
{
    std::vector<uint8_t> bytes;
    block.Write(bytes);
    return bytes;
}

// The bytes the draw half holds (what it shows from).
std::vector<uint8_t> Shown(const CGameComponent& component)
{
    const CGC_DrawInterface* pDraw = component.GetDraw();
    const auto* p = static_cast<const uint8_t*>(pDraw->GetNetworkData());
    // Returns a copy, so bytes taken before a later ReadState do not change with it.
    return std::vector<uint8_t>(p, p + pDraw->GetNetworkDataLength());
}

// One behaviour's blocks together with the way to build it. The expected bytes are made by the
// block type itself, not typed in by hand.
struct SBlockCase
{
    const char* pName;
    // Returns a new component that the caller must own; the test puts it in a unique_ptr.
    std::function<CGameComponent*()> make;
    std::vector<uint8_t> good;              // a block its sender sends
    std::vector<std::vector<uint8_t>> bad;  // blocks no sender sends
};

// Takes the block by value, so the edit leaves the caller's good block untouched and each bad
// block differs from it in the edited field alone. The callers name TBlock because it cannot be
// deduced from a lambda passed for a std::function.
template <class TBlock> std::vector<uint8_t> Edited(TBlock block, const std::function<void(TBlock&)>& edit)
{
    edit(block);
    return Wire(block);
}

std::vector<SBlockCase> Cases()
{
    std::vector<SBlockCase> cases;
    {
        // State 0 is among the refused ones, so a block whose state was left at zero does not
        // count as sound.
        SSpitAttackBlock good;
        good.fEnterTime = 12.5f;
        good.nState = CGameComponent_AttackSpit::e_StateSpit;
        good.nSpits = 3;
        cases.push_back({"spit", [] { return new CGameComponent_AttackSpit(SNpcParams{}); }, Wire(good),
                         {Edited<SSpitAttackBlock>(good, [](auto& b) { b.nState = 0; }),
                          Edited<SSpitAttackBlock>(good, [](auto& b) { b.nState = 5; }),
                          Edited<SSpitAttackBlock>(good, [](auto& b) { b.fEnterTime = kNaN; })}});
    }
    {
        // Infinity, unlike NaN, compares normally and passes a plain lower limit, so it needs its
        // own bad block.
        SMeleeAttackBlock good;
        good.fEnterTime = 3.0f;
        good.nState = CGameComponent_Attack_Melee::e_StateStrike;
        good.nStrikes = 9;
        cases.push_back({"melee", [] { return new CGameComponent_Attack_Melee(SNpcParams{}); }, Wire(good),
                         {Edited<SMeleeAttackBlock>(good, [](auto& b) { b.nState = -7; }),
                          Edited<SMeleeAttackBlock>(good, [](auto& b) { b.fEnterTime = INFINITY; })}});
    }
    {
        // The refused counts -1 and 256 lie just outside the range of a byte, 0 to 255. Cut down
        // to a byte they would become 255 and 0 and look sound, so they must be judged at full
        // width.
        SCallTeammatesBlock good;
        good.nCallsLeft = 2;
        good.fTime = 0.25f;
        good.fEnterTime = 40.0f;
        cases.push_back({"call teammates", [] { return new CGameComponent_Attack_Call_Teammates(SNpcParams{}); },
                         Wire(good),
                         {Edited<SCallTeammatesBlock>(good, [](auto& b) { b.nCallsLeft = -1; }),
                          Edited<SCallTeammatesBlock>(good, [](auto& b) { b.nCallsLeft = 256; }),
                          Edited<SCallTeammatesBlock>(good, [](auto& b) { b.fTime = kNaN; })}});
    }
    {
        // The pitch is held to a range and not merely to being a number: -0.5 is taken and 1.5
        // refused.
        SRangeBlock good;
        good.nState = CGameComponent_AttackRange::e_RangeFire;
        good.nShotsLeft = 4;
        good.fTimer = 0.5f;
        good.nAnimCounter = 7;
        good.fPitch = -0.5f;
        cases.push_back({"range", [] { return new CGameComponent_AttackRange(SNpcParams{}); }, Wire(good),
                         {Edited<SRangeBlock>(good, [](auto& b) { b.nState = 5; }),
                          Edited<SRangeBlock>(good, [](auto& b) { b.fPitch = 1.5f; }),
                          Edited<SRangeBlock>(good, [](auto& b) { b.fTimer = kNaN; })}});
    }
    {
        // A flag of 2 is refused although C++ would read it as true, and a speed of -1 although it
        // is finite.
        SUnderwaterBlock good;
        good.nState = CNpcComponentAttackUnderwater::e_UnderwaterHunt;
        good.bBitten = 1;
        good.fTimer = 1.5f;
        good.fSpeed = 300.0f;
        cases.push_back({"underwater", [] { return new CNpcComponentAttackUnderwater(SNpcParams{}); }, Wire(good),
                         {Edited<SUnderwaterBlock>(good, [](auto& b) { b.nState = 6; }),
                          Edited<SUnderwaterBlock>(good, [](auto& b) { b.bBitten = 2; }),
                          Edited<SUnderwaterBlock>(good, [](auto& b) { b.fSpeed = -1.0f; })}});
    }
    {
        // The state is the one field edited here, once to zero and once far too high.
        SExplodeAttackBlock good;
        good.nState = CGameComponent_Attack_Explode::e_ExplodeExploding;
        cases.push_back({"explode", [] { return new CGameComponent_Attack_Explode(SNpcParams{}); }, Wire(good),
                         {Edited<SExplodeAttackBlock>(good, [](auto& b) { b.nState = 0; }),
                          Edited<SExplodeAttackBlock>(good, [](auto& b) { b.nState = 1000; })}});
    }
    {
        // A landing height of -120 belongs to the sound block, so a negative height must not be
        // refused. The bad vectors spoil index 1 of the start and index 0 of the facing, so
        // checking the first component alone would not be enough.
        SPassObstacleBlock good;
        good.fElapsed = 0.4f;
        good.probe.nPass = SObstacleProbe::e_PassVaultFall;
        good.probe.fLandingHeight = -120.0f;
        good.probe.aStart[0] = 30.0f;
        good.probe.aFacing[2] = 1.0f;
        cases.push_back({"pass obstacle", [] { return new CGameComponent_Npc_PassObstacle(SNpcParams{}); }, Wire(good),
                         {Edited<SPassObstacleBlock>(good, [](auto& b) { b.probe.nPass = 3; }),
                          Edited<SPassObstacleBlock>(good, [](auto& b) { b.probe.nPass = -2; }),
                          Edited<SPassObstacleBlock>(good, [](auto& b) { b.fElapsed = -0.1f; }),
                          Edited<SPassObstacleBlock>(good, [](auto& b) { b.probe.aStart[1] = kNaN; }),
                          Edited<SPassObstacleBlock>(good, [](auto& b) { b.probe.aFacing[0] = INFINITY; })}});
    }
    return cases;
}

// The good block is read first so that there is a known state to keep. Each refusal is then
// compared with it, and the short packet comes last.
TEST(NpcStateBlocks, ASoundBlockIsTakenWholeAndOneWithAValueNoSenderSendsLeavesTheShownBlockAsItWas)
{
    // The range-based for keeps the vector returned by Cases alive until the loop ends, so the
    // reference c stays valid.
    for (const SBlockCase& c : Cases())
    {
        SCOPED_TRACE(c.pName);
        // A fresh component for each case, deleted at the end of the pass; pDraw is used within
        // that time.
        std::unique_ptr<CGameComponent> pComponent(c.make());
        CGC_DrawInterface* pDraw = pComponent->GetDraw();
        // Without equal lengths the byte comparisons below would fail for a reason other than the
        // values.
        ASSERT_EQ(pDraw->GetNetworkDataLength(), int32_t(c.good.size()));

        // A packet holding the block and more: the block takes its own length and its values.
        std::vector<uint8_t> packet = c.good;
        // The extra byte stands for whatever follows in the packet. ReadState must return the
        // block's length and not the packet's, so that a reader can go on from there.
        packet.push_back(0xEE);
        EXPECT_EQ(pDraw->ReadState(packet.data(), int32_t(packet.size())), int32_t(c.good.size()));
        EXPECT_EQ(Shown(*pComponent), c.good);

        for (const std::vector<uint8_t>& bad : c.bad)
        {
            // A block refused for its values still returns its full length, unlike a short one,
            // which returns -1: the bytes were there and can be stepped over.
            std::string log = testsupport::CaptureLog(
                [&] { EXPECT_EQ(pDraw->ReadState(bad.data(), int32_t(bad.size())), int32_t(bad.size())); });
            EXPECT_NE(log.find("a state block with values out of range refused"), std::string::npos) << log;
            EXPECT_EQ(Shown(*pComponent), c.good) << "the refused block changed what is shown";
        }

        // Short of the block: refused by the packet's reader, the shown block unchanged.
        std::string log = testsupport::CaptureLog(
            [&] { EXPECT_EQ(pDraw->ReadState(c.good.data(), int32_t(c.good.size()) - 1), -1); });
        EXPECT_NE(log.find("error reading data"), std::string::npos) << log;
        EXPECT_EQ(Shown(*pComponent), c.good);
    }
}

// The animations allowed come from the two lists of the description: 7 from "high" and 9 from
// "low". The value -1 is taken as well, though neither list holds it.
TEST(NpcStateBlocks, TheObstacleAttackShowsOnlyAStrikeAnimationOfItsOwnDescription)
{
    SNpcParams params;
    SNpcParams high;
    high.SetInt("anim", 7);
    high.SetFloat("hitTime", 0.2f);
    high.SetFloat("damage", 5.0f);
    params.List("high").push_back(high);
    // A copy of the high entry, so the two strikes differ in their animation alone.
    SNpcParams low = high;
    low.SetInt("anim", 9);
    params.List("low").push_back(low);
    CGameComponent_Npc_AttackObstacle attack(params);
    CGC_DrawInterface* pDraw = attack.GetDraw();

    for (int16_t nAnim : {int16_t(7), int16_t(9), int16_t(-1)})
    {
        SObstacleAttackBlock block;
        block.nAnim = nAnim;
        const std::vector<uint8_t> bytes = Wire(block);
        // The block is a single 16-bit number, hence the length of 2.
        EXPECT_EQ(pDraw->ReadState(bytes.data(), int32_t(bytes.size())), 2);
        EXPECT_EQ(Shown(attack), bytes) << nAnim;
    }
    // The loop above ends with -1 shown. Reading 9 again makes a block that was kept
    // distinguishable from one reset to -1.
    SObstacleAttackBlock held;
    held.nAnim = 9;
    const std::vector<uint8_t> heldBytes = Wire(held);
    pDraw->ReadState(heldBytes.data(), 2);
    // The value 8 lies between the two known animations, so a mere range check from 7 to 9 would
    // take it. 300 does not fit a byte, and -2 shows that not every negative number passes as -1
    // does.
    for (int16_t nAnim : {int16_t(8), int16_t(300), int16_t(-2)})
    {
        SObstacleAttackBlock forged;
        forged.nAnim = nAnim;
        const std::vector<uint8_t> bytes = Wire(forged);
        std::string log = testsupport::CaptureLog([&] { EXPECT_EQ(pDraw->ReadState(bytes.data(), 2), 2); });
        EXPECT_FALSE(log.empty()) << nAnim;
        EXPECT_EQ(Shown(attack), heldBytes) << nAnim << ": a forged animation would be played";
    }
}
} // namespace NpcStateBlocksTestData
