// The player's animation keys through the weapon animation set, the transition table and the speeds at
// which a player starts and stops walking.
#include "game/player/presentation/PersoAnimKeys.h"

#include "game/data/combat/WeaponAnimSets.h"

#include <gtest/gtest.h>

namespace
{
// The bases of the key ranges lie a hundred apart, so a result shows both the field it came from
// and the offset added: 307 can only be nAimMove plus 7.
SWeaponAnimSet BatSet()
{
    SWeaponAnimSet s;
    s.nStatic = 100;
    s.nWalk = 101;
    s.nRun = 102;
    s.nRush = 103;
    s.nReload = 104;
    s.nAimFrontUpDown = 200;
    s.nAimMove = 300;
    s.nAimTurnRightLeft = 400;
    s.nShootUp = 500;
    s.nJavelinAimStart = 600;
    return s;
}

// Ranges count up from their base: 8019 gives 300 and 8026, seven keys on, gives 307. Keys 8011 to
// 8013 give 16 to 18, which are not in the set. Keys without an entry come back unchanged, both
// inside the range (8005, 8014) and just outside it (7999, 8048).
TEST(PersoAnimKeys, KeysResolveThroughTheSetInHand)
{
    const SWeaponAnimSet set = BatSet();
    const struct
    {
        uint32_t nKey;
        int32_t nAnim;
    } cases[] = {
        {8000, 100}, {8001, 100}, {8002, 101}, {8003, 102}, {8004, 103}, {8011, 16},  {8012, 17},
        {8013, 18},  {8018, 202}, {8019, 300}, {8026, 307}, {8028, 401}, {8034, 502}, {8038, 104},
        {8047, 602}, {8005, 8005}, {8010, 8010}, {8014, 8014}, {8015, 8015}, {7999, 7999}, {8048, 8048}, {3, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePersoAnimKey(c.nKey, &set, 17), c.nAnim) << c.nKey;
    EXPECT_EQ(ResolvePersoAnimKey(8002, nullptr, 17), 0) << "no set in hand";
}

// Direction and kind both count: 16 to 17 has no blend for kind 0 but a second blend of 0.1 for
// kind 4, and 17 to 16 blends first. Numbers such as 103, 305 and 400 get their meaning from the
// set passed in.
TEST(PersoAnimKeys, TransitionsFollowTheTableInOrder)
{
    const SWeaponAnimSet set = BatSet();
    const struct
    {
        int32_t nOld;
        int32_t nNew;
        int32_t nKind;
        bool bFirst;
        bool bSecond;
        float fTime;
    } cases[] = {
        {16, 17, 0, false, false, 0.0f}, // a fall into its landing never blends
        {17, 16, 0, true, false, 0.1f},  {16, 100, 0, true, false, 0.1f}, {5, 18, 0, true, false, 0.1f},
        {19, 5, 0, true, false, 0.3f},   {103, 5, 0, true, false, 0.3f},  {5, 103, 0, true, false, 0.3f},
        {5, 14, 0, true, false, 0.1f},   {5, 305, 0, false, true, 0.2f},  {400, 200, 0, false, true, 0.15f},
        {5, 6, 0, true, false, 0.2f},    // no row
        {5, 6, 1, true, false, 0.2f},    {16, 17, 4, false, true, 0.1f},  {16, 17, 2, false, false, 0.0f},
        {5, 6, 6, false, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        const SAnimTransition t = GetPersoTransition(c.nOld, c.nNew, c.nKind, &set, 17);
        EXPECT_EQ(t.bFirst, c.bFirst) << c.nOld << " to " << c.nNew << " kind " << c.nKind;
        EXPECT_EQ(t.bSecond, c.bSecond) << c.nOld << " to " << c.nNew << " kind " << c.nKind;
        EXPECT_FLOAT_EQ(t.fTime, c.fTime) << c.nOld << " to " << c.nNew << " kind " << c.nKind;
    }
}

// The six speeds of a case are one sequence, not separate samples. Without aiming, 12.5 starts the
// walk, 5 keeps it going, 3.9 ends it and 12 does not restart it. Aiming raises the start: 20 is
// still standing, 20.5 moves.
TEST(PersoAnimKeys, WalkingStartsAboveTwelveAndStopsBelowFour)
{
    const struct
    {
        bool bAiming;
        float afSpeeds[6];
        bool abMoving[6];
    } cases[] = {
        {false, {0.0f, 12.0f, 12.5f, 5.0f, 3.9f, 12.0f}, {false, false, true, true, false, false}},
        {true, {12.5f, 20.0f, 20.5f, 4.0f, 3.0f, 15.0f}, {false, false, true, true, false, false}},
    };
    for (const auto& c : cases)
    {
        // Starts each sequence at rest. The loop never writes it again, so IsMoving itself has to
        // carry the state from one speed to the next.
        uint8_t bWasMoving = 0;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(SGroundGait::IsMoving(c.afSpeeds[i], c.bAiming, bWasMoving), c.abMoving[i])
                << (c.bAiming ? "aiming at " : "at ") << c.afSpeeds[i];
    }
}
} // namespace
