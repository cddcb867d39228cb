// Animation file registry: path hashing, capacity, level close and shared loading.
#include <gtest/gtest.h>
#include "support/RunFolder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "AnimTestData.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/scene/anim/AnimRegistry.h"
#include "engine/scene/assets/AssetLoaderSettings.h"

namespace
{
// Exercises the animation file registry through path hashing, registration and lookup, its
// capacity limit, its optional lock, level close and the shared loader. The fixture starts the
// engine, then creates the registry, and tears them down in reverse order. Entries added before
// the resident count is set survive a level close, while later ones are forgotten and read again
// on demand. The registry tests mostly store pointers to the fixture's own empty sets; the level
// close test writes real store files and loads them through the shared path.
class AnimRegistryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If this fails, the assert returns from SetUp, gtest skips the test body and m_pRegistry
        // stays null.
        ASSERT_TRUE(AnimTest::InitEngine());
        m_pRegistry = CreateColladaFileManager();
    }
    void TearDown() override
    {
        DestroyColladaFileManager();
        AnimTest::RestoreEngine();
    }

    ColladaFileManager* m_pRegistry = nullptr;
    // Serve as distinct addresses, so a test can tell which registration Find returned.
    AnimSet m_aSets[4] = {};
};
}  // namespace

TEST(AnimPathHash, IgnoresCaseAndSlashesAndShortPathsGiveTheSeed)
{
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(PathHash("Data/Anims/Hero.anim", a));
    ASSERT_TRUE(PathHash("data\\anims\\HERO.ANIM", b));
    EXPECT_EQ(a, b);
    ASSERT_TRUE(PathHash("data/anims/hero2.anim", b));
    EXPECT_NE(a, b);
    // Slashes are dropped before counting: "/a/b/c/" keeps three characters, just like "abc", and
    // so ends at the same seed value.
    for (const char* sz : {"", "abc", "/a/b/c/", "\\\\X"})
    {
        ASSERT_TRUE(PathHash(sz, a));
        EXPECT_EQ(a, 0xCD16A0B9u) << sz;
    }
    // 511 kept characters fit; one more does not.
    std::string path(511, 'a');
    EXPECT_TRUE(PathHash(("/" + path).c_str(), a));
    EXPECT_FALSE(PathHash((path + "b").c_str(), a));
}

TEST_F(AnimRegistryFixture, FindsFirstRegistrationOfAPath)
{
    EXPECT_EQ(m_pRegistry->Find("a/hero.anim"), nullptr);
    EXPECT_TRUE(m_pRegistry->Register("a/hero.anim", &m_aSets[0]));
    EXPECT_TRUE(m_pRegistry->Register("A\\HERO.anim", &m_aSets[1]));  // a second thread's late copy
    EXPECT_EQ(m_pRegistry->Find("a/Hero.anim"), &m_aSets[0]);
    // The duplicate still takes a slot, so the count is 2 although Find returns the first entry.
    EXPECT_EQ(m_pRegistry->GetCount(), 2);
}

TEST_F(AnimRegistryFixture, FullRegistryRefusesAndLogsOnceAndReleasesItsLock)
{
    m_pRegistry->CreateLock();
    ASSERT_TRUE(m_pRegistry->HasLock());
    char szPath[32];
    for (int i = 0; i < ColladaFileManager::kCapacity; ++i)
    {
        std::snprintf(szPath, sizeof(szPath), "anim%04d", i);
        ASSERT_TRUE(m_pRegistry->Register(szPath, &m_aSets[0]));
    }
    const uint32_t nLogs = AnimLogCount();
    EXPECT_FALSE(m_pRegistry->Register("one-more", &m_aSets[1]));
    EXPECT_EQ(AnimLogCount(), nLogs + 1);
    EXPECT_NE(std::strstr(AnimLogLastLine(), "max = 2048"), nullptr);
    EXPECT_EQ(m_pRegistry->GetCount(), 2048);
    // The lock was released: a further registration from another thread returns.
    bool bResult = true;
    // A second thread is needed because a lock that its owner may re-enter would hide a missing
    // release. If the refused call had kept the lock, join would hang.
    std::thread other([&] { bResult = m_pRegistry->Register("two-more", &m_aSets[1]); });
    other.join();
    EXPECT_FALSE(bResult);
    EXPECT_EQ(AnimLogCount(), nLogs + 1);
}

TEST_F(AnimRegistryFixture, LongPathIsNotRegistered)
{
    const std::string path = std::string(600, 'p') + ".anim";
    const uint32_t nLogs = AnimLogCount();
    // The path keeps 605 characters, above the 511 that PathHash accepts, so it has no hash to
    // store.
    EXPECT_FALSE(m_pRegistry->Register(path.c_str(), &m_aSets[0]));
    EXPECT_GT(AnimLogCount(), nLogs);
    EXPECT_EQ(m_pRegistry->GetCount(), 0);
    EXPECT_EQ(m_pRegistry->Find(path.c_str()), nullptr);
}

TEST_F(AnimRegistryFixture, ConcurrentRegistrationsUnderTheLockAllLand)
{
    m_pRegistry->CreateLock();
    auto work = [&](int nBase) {
        char szPath[32];
        for (int i = 0; i < 500; ++i)
        {
            // For i below 10 the path keeps three characters, such as "t05", and hashes to the
            // seed. These entries collide but still count, giving 2 * 500 = 1000.
            std::snprintf(szPath, sizeof(szPath), "t%d/%d", nBase, i);
            m_pRegistry->Register(szPath, &m_aSets[nBase]);
            m_pRegistry->Find(szPath);
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(m_pRegistry->GetCount(), 1000);
    EXPECT_EQ(m_pRegistry->Find("t1/499"), &m_aSets[1]);
}

TEST_F(AnimRegistryFixture, LevelCloseForgetsLevelFilesAndKeepsResidentOnes)
{
    const testsupport::CTempRunFolder folder;
    const std::string resident = folder.File("anim_resident.anim"), level = folder.File("anim_level.anim");
    ASSERT_TRUE(WriteAnimStoreFile(resident.c_str(), {AnimTest::MovingAnim({"root"}, 3)}));
    ASSERT_TRUE(WriteAnimStoreFile(level.c_str(), {AnimTest::MovingAnim({"a", "b"}, 3)}));

    AnimSet* pResident = LoadAnimSetShared(resident.c_str());
    ASSERT_NE(pResident, nullptr);
    EXPECT_EQ(pResident->m_nAnimCount, 1);
    // Marks the one entry present so far as resident; OnLevelClose cuts the registry back to this
    // count.
    m_pRegistry->SetResidentCount();
    AnimSet* pLevel = LoadAnimSetShared(level.c_str());
    ASSERT_NE(pLevel, nullptr);
    EXPECT_EQ(LoadAnimSetShared(level.c_str()), pLevel);  // shared, not read again

    m_pRegistry->OnLevelClose();
    EXPECT_EQ(m_pRegistry->GetCount(), 1);
    EXPECT_EQ(LoadAnimSetShared(resident.c_str()), pResident);
    AnimSet* pReread = LoadAnimSetShared(level.c_str());
    // After the close pLevel is compared as an address and no longer dereferenced.
    EXPECT_NE(pReread, pLevel);
    EXPECT_EQ(pReread->m_nAnimCount, 1);
    EXPECT_EQ(pReread->m_pAnims[0].m_nNodeCount, 2);
}

TEST_F(AnimRegistryFixture, MissingFileGivesAnEmptySharedSet)
{
    AnimSet* pSet = LoadAnimSetShared("/nonexistent/x.anim");
    // A failed load still yields a set, so callers detect it by the zero count, not by null.
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(pSet->m_nAnimCount, 0);
}

TEST_F(AnimRegistryFixture, FollowsTheLoaderSwitches)
{
    m_pRegistry->Register("main/a.anim", &m_aSets[0]);
    SetLevelResourceMode(true);
    // Turning level mode on takes the current count as the resident count, so b.anim, registered
    // afterwards, goes at level close.
    EXPECT_EQ(m_pRegistry->GetResidentCount(), 1);
    m_pRegistry->Register("level/b.anim", &m_aSets[1]);
    m_pRegistry->OnLevelClose();
    EXPECT_EQ(m_pRegistry->GetCount(), 1);
    SetLevelResourceMode(false);

    EXPECT_FALSE(m_pRegistry->HasLock());
    SetThreadedLoading(true);
    EXPECT_TRUE(m_pRegistry->HasLock());
    // The switch is global, so it is put back for the tests that follow.
    SetThreadedLoading(false);
}
