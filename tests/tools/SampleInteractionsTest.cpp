/*
 * Round-trip test: writes the sample interactions into a temporary folder, deciphers the resulting
 * file, loads its text into a pool and checks the two polls and their effects.
 */
#include "game/data/database/EncipheredFiles.h"
#include "game/player/network/PollEffects.h"
#include "online/chat/IRCActionPool.h"
#include "online/chat/IRCPoll.h"
#include "support/RunFolder.h"
#include "tools/sample_data/SampleInteractions.h"

#include <gtest/gtest.h>

TEST(SampleInteractions, TheWrittenPollsReadBackWithTheirEffects)
{
    testsupport::CTempRunFolder folder;
    ASSERT_TRUE(WriteSampleInteractions(folder.Path()));
    size_t nLength = 0;
    std::unique_ptr<char[]> pText = ReadCipheredFile(folder.File(CIRCActionPool::kFileName).c_str(), &nLength);
    ASSERT_NE(pText, nullptr) << "enciphered under its own name";
    // Installed before the load so the pool's effects come from the game's reader; the previous
    // reader is kept to be put back at the end.
    const FPollEffectReader pOld = SetPollEffectReader(&ReadGamePollEffect);
    {
        // The inner scope destroys the pool before the old reader returns and while the text
        // buffer still exists.
        CIRCActionPool pool;
        ASSERT_TRUE(pool.Load(pText.get(), nLength));
        ASSERT_EQ(pool.Count(), 2);
        // The cast is unchecked, and the indices rely on the polls' order in the file.
        const CIRCPoll& walkers = *static_cast<CIRCPoll*>(pool.Get(0));
        EXPECT_STREQ(walkers.GetName(), "POLL_WALKERS");
        EXPECT_STREQ(walkers.GetChoice(0).sKey, "#walker");
        // The cast gives null for an empty slot as well as for another effect type, so the next
        // assertion covers both.
        const auto* pSpawn = dynamic_cast<const CSpawnEffect*>(walkers.GetChoice(0).apEffects[0]);
        ASSERT_NE(pSpawn, nullptr);
        EXPECT_EQ(pSpawn->GetCount(), 1);
        const CIRCPoll& potion = *static_cast<CIRCPoll*>(pool.Get(1));
        EXPECT_NE(dynamic_cast<const CPotionEffect*>(potion.GetChoice(0).apEffects[0]), nullptr);
        EXPECT_EQ(potion.GetDefinition().nDisplay, SPollDefinition::e_Ratio);
        // The second choice must leave its first effect slot empty.
        EXPECT_EQ(potion.GetChoice(1).apEffects[0], nullptr);
    }
    SetPollEffectReader(pOld);
}
