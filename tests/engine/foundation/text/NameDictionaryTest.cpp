/*
 * Checks the dictionary that gives names integer ids, and the hierarchies of named nodes
 * registered on top of it. The fixture makes both arenas and then a new dictionary, so ids and
 * handles start from 0 in each of its tests. Its Register helper turns pairs of names into the
 * index pairs that RegisterHierarchy takes, and tests then query the result by handle, node index
 * or name id. The level resource and threaded loading flags are global, so teardown puts them
 * back. The last two tests run registration and lookup from several threads at once.
 */
#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
class NameDictionaryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The main arena must exist before InitNameDictionary, which puts its tables there.
        ASSERT_TRUE(MorvaEngine::CreateMainArena(8u << 20));
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(8u << 20));
        m_bWasLevelMode = IsLevelResourceMode();
        SetLevelResourceFlag(false);
        // Room for 8 hierarchies and 1024 names; tests that need other limits call this again and
        // get an empty dictionary.
        ASSERT_TRUE(InitNameDictionary(8, 1024));
    }
    void TearDown() override
    {
        SetLevelResourceFlag(m_bWasLevelMode);
        SetThreadedLoadingFlag(false);
    }

    // Registers a hierarchy from (name, parent name) pairs; a parent of "" means a root.
    int Register(const std::vector<std::pair<std::string, std::string>>& nodes)
    {
        m_names.clear();
        m_pairs.clear();
        // Gives each distinct text one index, in order of first use, and -1 for the empty text.
        // The pairs root/none and spine/root thus become {0, -1} and {1, 0}.
        auto indexOf = [&](const std::string& s) -> int32_t {
            if (s.empty())
                return -1;
            for (size_t i = 0; i < m_names.size(); ++i)
                if (m_names[i] == s)
                    return static_cast<int32_t>(i);
            m_names.push_back(s);
            return static_cast<int32_t>(m_names.size() - 1);
        };
        for (const auto& [name, parent] : nodes)
        {
            const int32_t n = indexOf(name);
            const int32_t p = indexOf(parent);
            m_pairs.push_back({n, p});
        }
        // The pointers are collected only once m_names is complete, because a push_back that moves
        // the strings would leave earlier c_str() pointers dangling.
        m_texts.clear();
        for (const auto& s : m_names)
            m_texts.push_back(s.c_str());
        // Each std::array of two ints is passed as a plain int32_t[2], so m_pairs must keep
        // exactly this element type and size.
        SHierarchyDescription d{static_cast<int32_t>(m_pairs.size()), m_texts.data(),
                                static_cast<int32_t>(m_texts.size()),
                                reinterpret_cast<const int32_t(*)[2]>(m_pairs.data())};
        return RegisterHierarchy(d);
    }

    bool m_bWasLevelMode = true;
    std::vector<std::string> m_names;
    std::vector<const char*> m_texts;
    std::vector<std::array<int32_t, 2>> m_pairs;
};
} // namespace

TEST_F(NameDictionaryTest, RegisterAndLookUp)
{
    EXPECT_EQ(NameToId("Bip01"), -1);
    const int a = RegisterName("Bip01");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(NameToId("Bip01"), a);
    EXPECT_EQ(RegisterName("Bip01"), a); // same text, same id, hint unmoved
    EXPECT_EQ(RegisterName("Bip01 Head"), 1);
    EXPECT_STREQ(NameFromId(1), "Bip01 Head");
    EXPECT_EQ(NameFromId(2), nullptr);
    EXPECT_EQ(NameFromId(-1), nullptr);
    // Past the 1024 names the dictionary has room for, as opposed to 2, which is merely not given
    // out yet.
    EXPECT_EQ(NameFromId(5000), nullptr);
    EXPECT_EQ(NameToId(nullptr), -1);
    EXPECT_EQ(RegisterName(nullptr), -1);
}

// The tables live in the main arena: when it is made again, the dictionary goes with the old one (nothing
// is found, nothing registered) until it is made again in the new arena.
TEST_F(NameDictionaryTest, AMainArenaMadeAgainTakesTheTablesAlong)
{
    ASSERT_EQ(RegisterName("Bip01"), 0);
    ASSERT_TRUE(MorvaEngine::CreateMainArena(8u << 20));
    EXPECT_EQ(NameToId("Bip01"), -1);
    EXPECT_EQ(RegisterName("Bip01 Head"), -1) << "no dictionary until it is made again";
    EXPECT_EQ(NameFromId(0), nullptr);
    // The new dictionary counts from 0 again, so an id kept from the old one may now stand for
    // another name.
    ASSERT_TRUE(InitNameDictionary(8, 1024));
    EXPECT_EQ(RegisterName("Bip01 Head"), 0);
}

TEST(NameHash, MatchesTheBytewiseFormula)
{
    // Bytes count as signed, so 0xFF adds -1 and not 255. An unsigned char here would change the
    // hash of every text with bytes above 0x7F.
    auto reference = [](const char* sz) {
        uint32_t h = 0x12345678u;
        for (const char* p = sz; *p; ++p)
            h = (h + static_cast<uint32_t>(static_cast<signed char>(*p))) * 69069u + 1234567u;
        return h;
    };
    for (const char* sz : {"", "a", "ab", "abc", "abcd", "abcde", "Bip01 L Forearm", "\xC3\xA9t\xC3\xA9 \xFF\x80",
                           "0123456789abcdefghijklmnopqrstuvwxyz"})
    {
        EXPECT_EQ(NameHash(sz), reference(sz)) << sz;
        // The bucket is the low nine bits of the hash, a number from 0 to 511.
        EXPECT_EQ(NameBucketOf(sz), static_cast<int>(reference(sz) & 511u)) << sz;
    }
}

TEST_F(NameDictionaryTest, SixtyFiveNamesInOneBucket)
{
    // This text only chooses the bucket and is never registered, so the bucket ends up with
    // exactly the 65 names below.
    const int nBucket = NameBucketOf("seed");
    std::vector<std::string> same;
    // Tries n0, n1 and so on until 65 share the bucket; with 512 buckets that takes roughly 65 x
    // 512, or 33000, tries.
    for (int i = 0; same.size() < 65; ++i)
    {
        // Appended rather than "n" + ...: GCC 12 reports a false -Wrestrict on operator+ here.
        std::string s = std::string("n") += std::to_string(i);
        if (NameBucketOf(s.c_str()) == nBucket)
            same.push_back(s);
    }
    std::vector<int> ids;
    for (const auto& s : same)
        ids.push_back(RegisterName(s.c_str()));
    EXPECT_EQ(NameBucketSize(nBucket), 65);
    // Each name must still be found under its own id however long its bucket has grown.
    for (size_t i = 0; i < same.size(); ++i)
        EXPECT_EQ(NameToId(same[i].c_str()), ids[i]) << same[i];
    EXPECT_EQ(ids[64], 64);
}

TEST_F(NameDictionaryTest, FullDictionaryEvictsAtTheHint)
{
    // The log file object outlives the test: the log keeps its pointer after closing.
    static CZorvFile s_logFile;
    // The process id in the file name keeps test processes that run at the same time apart.
    const auto logPath =
        std::filesystem::temp_directory_path() / ("names_log_" + std::to_string(::getpid()) + ".txt");
    ASSERT_TRUE(s_logFile.Open(logPath.c_str(), e_ZorvWrite | e_ZorvText, false));
    OpenLog(&s_logFile);

    // Room for four names only, so a to d take ids 0 to 3 and fill it.
    ASSERT_TRUE(InitNameDictionary(2, 4));
    for (const char* s : {"a", "b", "c", "d"})
        RegisterName(s);
    EXPECT_EQ(NameToId("d"), 3);
    // The hint stays at the last id given, 3. So e takes that id from d, and f below takes it from
    // e, while a keeps 0. An id held across an eviction therefore names another text.
    EXPECT_EQ(RegisterName("e"), 3);
    EXPECT_EQ(NameToId("d"), -1);
    EXPECT_EQ(NameToId("e"), 3);
    EXPECT_EQ(NameToId("a"), 0);
    EXPECT_STREQ(NameFromId(3), "e");
    EXPECT_EQ(RegisterName("f"), 3);
    EXPECT_EQ(NameToId("e"), -1);

    // The log is closed before its file is read back and removed.
    CloseLog();
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"d\" gives its id 3"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\"e\" gives its id 3"), std::string::npos);
    std::filesystem::remove(logPath);
}

TEST_F(NameDictionaryTest, ChainParentsAndSubtreeFlags)
{
    const int h = Register({{"root", ""}, {"spine", "root"}, {"neck", "spine"}, {"head", "neck"}, {"jaw", "head"}});
    ASSERT_GE(h, 0);
    EXPECT_EQ(HierarchyGetNodeCount(h), 5);
    // In a plain chain each node's parent is the node before it, and the root's is -1.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(HierarchyGetParent(h, i), i - 1);
    EXPECT_EQ(HierarchyGetParent(h, 5), -1);
    EXPECT_EQ(HierarchyGetNodeNameId(h, -1), -1);
    // Finding a node takes a name id and returns a node index; HierarchyFindNameId goes the other
    // way. The two kinds of number must not be mixed up, even where they happen to be equal.
    EXPECT_EQ(HierarchyFindNode(h, NameToId("head")), 3);
    EXPECT_EQ(HierarchyFindNameId(h, 4), NameToId("jaw"));
    EXPECT_EQ(HierarchyGetParentNameId(h, NameToId("jaw")), NameToId("head"));
    EXPECT_EQ(HierarchyGetParentNameId(h, NameToId("root")), -1);
    // The name is in the dictionary but not in this hierarchy, which also gives -1.
    EXPECT_EQ(HierarchyFindNode(h, RegisterName("tail")), -1);

    // Left uninitialised: the call has to write a 0 or 1 for every node, so the array needs one
    // entry per node.
    uint8_t flags[5];
    HierarchyFlagSubtree(h, 3, flags);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 5), (std::vector<uint8_t>{0, 0, 0, 1, 1}));
    HierarchyFlagSubtree(h, 0, flags);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 5), (std::vector<uint8_t>{1, 1, 1, 1, 1}));
}

TEST_F(NameDictionaryTest, BranchesAndLateParents)
{
    // "late" names a parent listed after it: it becomes a root. "self" names itself: no parent, no loop.
    const int h = Register({{"root", ""},
                            {"armL", "root"},
                            {"late", "handR"},
                            {"armR", "root"},
                            {"handR", "armR"},
                            {"handL", "armL"},
                            {"self", "self"}});
    // Parents must be listed before their children to be linked; a later or own name as parent
    // does not make the registration fail.
    ASSERT_GE(h, 0);
    EXPECT_EQ(HierarchyGetParent(h, 2), -1);
    EXPECT_EQ(HierarchyGetParent(h, 4), 3);
    EXPECT_EQ(HierarchyGetParent(h, 5), 1);
    EXPECT_EQ(HierarchyGetParent(h, 6), -1);
    EXPECT_EQ(HierarchyFindNode(h, NameToId("self")), 6);
    EXPECT_EQ(HierarchyFindNode(h, NameToId("handL")), 5);

    // A subtree need not be a run of neighbours: handL at 5 belongs to armL at 1, but nodes 2 to 4
    // between them do not.
    uint8_t flags[7];
    HierarchyFlagSubtree(h, 1, flags); // armL and handL
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 7), (std::vector<uint8_t>{0, 1, 0, 0, 0, 1, 0}));
    HierarchyFlagSubtree(h, 3, flags); // armR and handR
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 7), (std::vector<uint8_t>{0, 0, 0, 1, 1, 0, 0}));
}

TEST_F(NameDictionaryTest, RefusalsAndCheckpoint)
{
    ASSERT_TRUE(InitNameDictionary(2, 64));
    // One node more than 10000 is refused as a whole.
    std::vector<std::pair<std::string, std::string>> huge(10001, {"x", ""});
    EXPECT_EQ(Register(huge), -1);

    // The node asks for name 3 of a list that holds one name.
    const int32_t bad[1][2] = {{3, -1}};
    const char* names[] = {"a"};
    EXPECT_EQ(RegisterHierarchy(SHierarchyDescription{1, names, 1, bad}), -1);

    // Handle 0 shows that the two refused registrations used up no place in the table.
    EXPECT_EQ(Register({{"a", ""}}), 0);
    // Marks a count of 1. Restoring it drops b, whose handle 1 then reads as having no nodes.
    HierarchySaveCount();
    EXPECT_EQ(Register({{"b", ""}}), 1);
    EXPECT_EQ(Register({{"c", ""}}), -1); // table of 2 is full
    HierarchyRestoreCount();
    EXPECT_EQ(GetHierarchyCount(), 1);
    EXPECT_EQ(HierarchyGetNodeCount(1), 0);
    EXPECT_EQ(Register({{"d", ""}, {"e", "d"}}), 1); // the handle is given out again
    EXPECT_EQ(HierarchyGetParent(1, 1), 0);
}

TEST_F(NameDictionaryTest, NodesFollowTheLevelResourceMode)
{
    MorvaEngine::CMixedAllocator* pLevel = MorvaEngine::GetLevelArena();
    // The arena's top shows where nodes go: it stays put with level mode off and rises once the
    // mode is on.
    uint8_t* pTop = pLevel->GetTop();
    ASSERT_GE(Register({{"a", ""}, {"b", "a"}}), 0);
    EXPECT_EQ(pLevel->GetTop(), pTop);
    SetLevelResourceFlag(true);
    ASSERT_GE(Register({{"a", ""}, {"b", "a"}}), 0);
    EXPECT_GT(pLevel->GetTop(), pTop);
}

TEST_F(NameDictionaryTest, ThreadedRegistrationGivesOneIdPerName)
{
    // The locks are made while only this thread runs, before the flag announces threaded loading.
    CreateNameDictionaryLocks();
    SetThreadedLoadingFlag(true);
    std::vector<std::vector<int>> ids(4, std::vector<int>(300));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &ids] {
            for (int i = 0; i < 300; ++i)
            {
                // Each thread walks the same 300 names from another start: thread 0 takes 0, 7, 14
                // and thread 1 takes 13, 20, 27. Names are thus registered for the first time and
                // looked up again in mixed order. The 300 names fit in 1024 places, so no eviction
                // disturbs the ids.
                const std::string s = "bone" + std::to_string((i * 7 + t * 13) % 300);
                // Each thread writes only its own row, so the results need no lock.
                ids[t][(i * 7 + t * 13) % 300] = RegisterName(s.c_str());
                NameToId(s.c_str());
            }
        });
    for (auto& th : threads)
        th.join();
    // Every thread visits every index (7 is prime to 300); all must agree with a fresh lookup.
    for (int i = 0; i < 300; ++i)
    {
        const int id = NameToId(("bone" + std::to_string(i)).c_str());
        ASSERT_GE(id, 0);
        EXPECT_EQ(ids[0][i], id);
        for (int t = 1; t < 4; ++t)
            EXPECT_EQ(ids[t][i], id);
    }
}

// Threaded mesh loads register hierarchies and read them (their own and the others') at once: every handle
// a load can see reads back the hierarchy registered under it.
TEST_F(NameDictionaryTest, ThreadedLoadsReadHierarchiesWhileOthersRegister)
{
    // The threads register 4 x 12 = 48 hierarchies, more than the 8 the fixture allows for.
    ASSERT_TRUE(InitNameDictionary(64, 1024));
    CreateNameDictionaryLocks();
    SetThreadedLoadingFlag(true);
    // More than four threads would overrun the five names and nodes below, as thread t uses t + 2
    // of them.
    constexpr int kThreads = 4, kEach = 12;
    // One counter per thread, read only after the join, so counting needs no lock.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::vector<int>> handles(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong, &handles] {
            // A chain of t + 2 nodes: root, then each node the parent of the next.
            const std::string names[] = {"root", "spine", "neck", "head", "jaw"};
            const char* texts[5];
            int32_t nodes[5][2];
            for (int i = 0; i < 5; ++i)
            {
                texts[i] = names[i].c_str();
                nodes[i][0] = i;
                nodes[i][1] = i - 1;
            }
            const SHierarchyDescription d{t + 2, texts, 5, nodes};
            for (int k = 0; k < kEach; ++k)
            {
                const int h = RegisterHierarchy(d);
                handles[t].push_back(h);
                // Whichever thread registered it, a hierarchy has at least two nodes and node 1
                // hangs from node 0. A reader can therefore check every visible handle, and one
                // counted before its nodes were ready would show up here.
                for (int other = 0; other < GetHierarchyCount(); ++other)
                    if (HierarchyGetNodeCount(other) < 2 || HierarchyGetParent(other, 1) != 0)
                        ++wrong[t];
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(wrong[t], 0) << t;
        // Node counts differ from thread to thread, so a handle given to two threads would fail
        // for one of them.
        for (int h : handles[t])
            EXPECT_EQ(HierarchyGetNodeCount(h), t + 2) << t;
    }
}
