/*
 * Exercises the engine's startup sequence, its light list and material table, the matrix helpers
 * and a few globals. The startup tests replace the module hooks with recorders and compare the
 * steps they log. Arenas, hooks and tables are shared by the whole process, so the order inside a
 * test matters: the old list or table is dropped first, then the arenas are made, and only then is
 * the new one filled. Settings that outlive a test, such as hooks and the level resource flag, are
 * put back at its end.
 */
#include "engine/foundation/core/EngineGlobals.h"
#include "engine/foundation/math/EngineMatrix.h"
#include "engine/foundation/core/EngineModules.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/foundation/memory/TitleSmallStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The recording hooks capture nothing, so they log to a variable at namespace scope.
std::vector<std::string> s_calls; // steps reached, in order

class EngineModulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = GetEngineModuleHooks();
        s_calls.clear();
        SEngineModuleHooks& h = GetEngineModuleHooks();
        // Empties every hook first, so that one not assigned below cannot carry over from outside
        // the test.
        h = SEngineModuleHooks{};
        h.pfnInitXmlParser = [] { s_calls.push_back("xml"); return true; };
        // Each recorder logs its arguments along with its name, so a wrong size is caught as well
        // as a wrong order. Returning true lets startup go on to the next step.
        h.pfnInitMeshTable = [](int a, int b) { s_calls.push_back("mesh " + std::to_string(a) + " " + std::to_string(b)); return true; };
        h.pfnInitCpuMeshTable = [](int a, int b) { s_calls.push_back("cpumesh " + std::to_string(a) + " " + std::to_string(b)); return true; };
        h.pfnInitBitmapTable = [](int n) { s_calls.push_back("bitmap " + std::to_string(n)); return true; };
        h.pfnInitTextureHandleTable = [](int n) { s_calls.push_back("texture " + std::to_string(n)); return true; };
        h.pfnInitAnimationComposerPools = [](int a, int b) { s_calls.push_back("composer " + std::to_string(a) + " " + std::to_string(b)); return true; };
        h.pfnInitGpuResourceTable = [](int n) { s_calls.push_back("gpu " + std::to_string(n)); return true; };
        h.pfnInitDynamicBufferRings = [](int a, int b, int c) { s_calls.push_back("rings " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c)); return true; };
        // This step returns nothing, so unlike the others it cannot stop the startup.
        h.pfnSetDefaultRenderState = [] { s_calls.push_back("renderstate"); };
    }
    void TearDown() override { GetEngineModuleHooks() = m_saved; }
    SEngineModuleHooks m_saved;
};

// Counts deletions through a pointer to the test's own counter, which therefore has to outlive the
// object.
struct SCountedLight : MorvaEngine::ILightInfoObject
{
    explicit SCountedLight(int* pDeleted) : m_pDeleted(pDeleted) {}
    ~SCountedLight() override { ++*m_pDeleted; }
    int* m_pDeleted;
};

// A positive result asks for another pass: pass 0 returns 1 and pass 1 returns 0, which makes two
// draws in all.
int DrawTwoPasses(MorvaEngine::SDrawItem* pItem)
{
    return pItem->m_nPass < 1 ? 1 : 0;
}
// Returns a value that DrawTwoPasses cannot give, so the result shows which function ran.
int HookPass(MorvaEngine::SDrawItem*)
{
    return 7;
}
// Knows a single type name. The null for other names is what makes a bind fail.
MorvaEngine::MaterialDrawFunction LookupLibrary(const char* sz)
{
    return std::string(sz) == "default" ? &DrawTwoPasses : nullptr;
}
} // namespace

TEST_F(EngineModulesTest, DefaultTableBringsUpEveryModuleInOrder)
{
    // A null table selects the built-in sizes checked below: 8 MiB for the frame arena, 120 MiB
    // for the level arena and 30 MiB for the main arena.
    ASSERT_TRUE(InitEngineModules(nullptr));
    EXPECT_EQ(MorvaEngine::GetFrameArena()->GetSubBufferSize(), 8388608u);
    EXPECT_EQ(MorvaEngine::GetFrameArena()->GetSubBufferCount(), 1u);
    EXPECT_EQ(MorvaEngine::GetLevelArena()->GetSubBufferSize(), 125829120u);
    EXPECT_EQ(MorvaEngine::GetMainArena()->GetSubBufferSize(), 31457280u);
    EXPECT_EQ(GetMaterialCapacity(), 500);
    EXPECT_EQ(RegisterName("probe"), 0); // a fresh dictionary
    EXPECT_NE(GetEngineSeed(), 0u);
    const std::vector<std::string> expected = {"xml",        "mesh 500 500",         "cpumesh 500 16",
                                               "bitmap 1000", "texture 1000",        "composer 500 2000000",
                                               "gpu 5000",   "rings 2097152 524288 1", "renderstate"};
    EXPECT_EQ(s_calls, expected);
}

TEST_F(EngineModulesTest, StopsAtTheFirstFailingStep)
{
    // Replaces only the bitmap hook, so the log ends after xml, mesh, cpumesh and bitmap, four
    // entries.
    GetEngineModuleHooks().pfnInitBitmapTable = [](int) { s_calls.push_back("bitmap"); return false; };
    EXPECT_FALSE(InitEngineModules(nullptr));
    EXPECT_EQ(s_calls.back(), "bitmap");
    EXPECT_EQ(s_calls.size(), 4u);

    // An arena without a block fails its step (and the steps after it never run).
    s_calls.clear();
    SEngineSizeTable table;
    table.m_nLevelArenaSize = 0;
    EXPECT_FALSE(InitEngineModules(&table));
    // Not even the XML step was logged, which shows that the level arena is made before the first
    // hook runs.
    EXPECT_TRUE(s_calls.empty());
    GetEngineModuleHooks().pfnInitBitmapTable = nullptr; // a step without a hook counts as done
    EXPECT_TRUE(InitEngineModules(nullptr));
}

TEST(LightInstanceList, GrowsBy256AndDeletesOnClear)
{
    // The list may hold entries from an earlier test, and its storage comes from the level arena,
    // so it is emptied before that arena is made again.
    ObjectListClear();
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    int nDeleted = 0;
    std::vector<MorvaEngine::ILightInfoObject*> objects;
    for (int i = 0; i < 257; ++i)
    {
        objects.push_back(new SCountedLight(&nDeleted));
        ASSERT_EQ(ObjectListAdd(objects.back(), i * 10), i);
        // Index 255 is the 256th object and still fits the first block. The next one, index 256,
        // makes the capacity grow to 512.
        if (i == 255)
        {
            EXPECT_EQ(ObjectListCapacity(), 256);
        }
    }
    EXPECT_EQ(ObjectListCapacity(), 512);
    for (int i = 0; i < 257; ++i)
    {
        ASSERT_EQ(ObjectListGet(i), objects[i]);
        ASSERT_EQ(ObjectListGetValue(i), i * 10);
    }
    EXPECT_EQ(ObjectListGet(257), nullptr);
    ObjectListClear();
    // The list owns what it accepted: clearing deletes all 257 objects and drops the storage too,
    // so capacity returns to 0 and not just the count.
    EXPECT_EQ(nDeleted, 257);
    EXPECT_EQ(ObjectListCount(), 0);
    EXPECT_EQ(ObjectListCapacity(), 0);

    // A level arena too small for the entries refuses with -1 and keeps the caller's object.
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1024));
    // This object lives on the stack, so a list that kept it after refusing would later delete
    // memory that was never allocated with new.
    SCountedLight keep(&nDeleted);
    EXPECT_EQ(ObjectListAdd(&keep, 1), -1);
    EXPECT_EQ(ObjectListCount(), 0);
}

TEST(MaterialTable, CreateCheckpointAndReuse)
{
    // Without this, a table left by another test at the same capacity would keep its slots, and
    // the names expected below could be old ones.
    DestroyMaterialTable();
    ASSERT_TRUE(MorvaEngine::CreateMainArena(1u << 20));
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    const bool bWasLevel = IsLevelResourceMode();
    // With the flag off, materials are taken from the main arena.
    SetLevelResourceFlag(false);
    ASSERT_TRUE(InitMaterialTable(8));
    EXPECT_EQ(MaterialCreate("Default"), 0);
    EXPECT_STREQ(GetMaterialName(0), "Default");
    EXPECT_EQ(MaterialCreate(nullptr), 1);
    // An unnamed material still takes an index; only its name is null.
    EXPECT_EQ(GetMaterialName(1), nullptr);
    MorvaEngine::CMaterial* pM = GetMaterial(0);
    ASSERT_NE(pM, nullptr);
    EXPECT_EQ(pM->m_nPasses, 1);
    EXPECT_EQ(pM->m_bEnabled, 1);

    // The count saved here is 2. Materials 2, 3 and 4 follow, and restoring the count drops them,
    // so index 2 reads as null and the next creation gets it under its own name, "d".
    MaterialTableSaveCount();
    EXPECT_EQ(MaterialCreate("a"), 2);
    EXPECT_EQ(MaterialCreate("b"), 3);
    EXPECT_EQ(MaterialCreate("c"), 4);
    MaterialTableRestoreCount();
    EXPECT_EQ(GetMaterial(2), nullptr);
    EXPECT_EQ(MaterialCreate("d"), 2);
    EXPECT_STREQ(GetMaterialName(2), "d");

    // Same capacity again: slots kept, index back to 0, existing materials reused unrenamed.
    GetMaterialIntegers()[3] = 9;
    ASSERT_TRUE(InitMaterialTable(8));
    // The integers are reset even though the materials in the slots survive.
    EXPECT_EQ(GetMaterialIntegers()[3], 0);
    // The slot already holds a material, so creation returns it and ignores the new name.
    EXPECT_EQ(MaterialCreate("renamed"), 0);
    EXPECT_STREQ(GetMaterialName(0), "Default");

    // Full: refused instead of writing past the slots.
    ASSERT_TRUE(InitMaterialTable(2));
    // A different capacity gives fresh slots, so "x" does not meet the old "Default". Two slots
    // take two materials and the third request gets -1.
    EXPECT_EQ(MaterialCreate("x"), 0);
    EXPECT_EQ(MaterialCreate("y"), 1);
    EXPECT_EQ(MaterialCreate("z"), -1);
    SetLevelResourceFlag(bWasLevel);
}

TEST(MaterialTable, BindTypeAndRunPass)
{
    DestroyMaterialTable();
    ASSERT_TRUE(MorvaEngine::CreateMainArena(1u << 20));
    ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
    ASSERT_TRUE(InitMaterialTable(4));
    const int m = MaterialCreate("m");
    SetMaterialLibraryLookup(&LookupLibrary);
    // A failed bind leaves the material without a draw function, which the next two checks
    // confirm.
    EXPECT_EQ(MaterialBindType(m, "no such type"), -1000);
    EXPECT_EQ(GetMaterialDrawFunction(m), nullptr);
    EXPECT_EQ(GetMaterialDrawFunctionBits(m), 0u);
    MorvaEngine::SDrawItem item;
    item.m_pfnDraw = GetMaterialDrawFunction(m);
    // Running an item without a function returns -2 and does not advance its pass number.
    EXPECT_EQ(MaterialRunPass(&item), -2);
    EXPECT_EQ(item.m_nPass, 0);

    EXPECT_EQ(MaterialBindType(m, "default"), 1);
    EXPECT_NE(GetMaterialDrawFunctionBits(m), 0u);
    item.m_pfnDraw = GetMaterialDrawFunction(m);
    int nPasses = 0;
    // The first call draws pass 0, gets 1 and moves to pass 1. The second draws pass 1, gets 0 and
    // still moves on, to pass 2. The loop therefore counts one positive result while the item ends
    // at 2.
    while (MaterialRunPass(&item) > 0)
        ++nPasses;
    EXPECT_EQ(nPasses, 1);
    EXPECT_EQ(item.m_nPass, 2);

    SetDrawListCallback(&HookPass);
    MorvaEngine::SDrawItem none;
    EXPECT_EQ(MaterialRunPass(&none), 7); // the hook replaces even a missing function
    // The callback and the lookup are shared by the process, so both are removed before other
    // tests draw or bind.
    SetDrawListCallback(nullptr);
    SetMaterialLibraryLookup(nullptr);
    EXPECT_NE(MaterialGetSemanticList(m), nullptr);
    // Index 99 is beyond the table's 4 slots and gives null instead of reading past them.
    EXPECT_EQ(MaterialGetSemanticList(99), nullptr);
}

// A table made again at the same capacity keeps its materials only while the arena each came from still
// holds it. Once that arena is reset or made again (a level closed, the engine's tables rebuilt), its
// memory holds whatever was taken since; a new material in the slot must not land on it.
TEST(MaterialTable, AMaterialWhoseArenaWentIsMadeAgainNotReused)
{
    // The three ways an arena can lose its contents while the material table still points into it.
    enum class EGone { LevelArenaReset, LevelArenaMadeAgain, MainArenaMadeAgain };
    struct SCase
    {
        const char* m_szName;
        bool m_bLevelMode; // where materials come from
        EGone m_eGone;
    };
    const SCase aCases[] = {
        {"level arena reset", true, EGone::LevelArenaReset},
        {"level arena made again", true, EGone::LevelArenaMadeAgain},
        {"main arena made again", false, EGone::MainArenaMadeAgain},
    };
    const bool bWasLevel = IsLevelResourceMode();
    SetMaterialLibraryLookup(&LookupLibrary);
    constexpr unsigned kFillerBytes = 4096;
    for (const SCase& c : aCases)
    {
        SCOPED_TRACE(c.m_szName);
        DestroyMaterialTable();
        ASSERT_TRUE(MorvaEngine::CreateMainArena(1u << 20));
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
        // Set before anything is created, because it decides which arena both the material and the
        // later filler come from.
        SetLevelResourceFlag(c.m_bLevelMode);
        ASSERT_TRUE(InitMaterialTable(8));
        ASSERT_EQ(MaterialCreate("old"), 0);
        ASSERT_EQ(MaterialBindType(0, "default"), 1);

        if (c.m_eGone == EGone::LevelArenaReset)
            MorvaEngine::GetLevelArena()->Reset();
        else if (c.m_eGone == EGone::LevelArenaMadeAgain)
            ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
        else
            ASSERT_TRUE(MorvaEngine::CreateMainArena(1u << 20));
        // Someone else's text now fills the start of the arena the material came from.
        MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetResourceArena();
        ASSERT_NE(pArena, nullptr);
        // The arena has just been emptied, so this block covers the memory where the old material
        // was.
        uint8_t* pFiller = pArena->AllocBytes(kFillerBytes);
        ASSERT_NE(pFiller, nullptr);
        std::fill(pFiller, pFiller + kFillerBytes, uint8_t('x'));

        ASSERT_TRUE(InitMaterialTable(8));
        // The index is 0 again, but the name "new" and the missing draw function show a newly made
        // material. A reused one would have kept "old" and its binding.
        ASSERT_EQ(MaterialCreate("new"), 0);
        EXPECT_STREQ(GetMaterialName(0), "new");
        EXPECT_EQ(GetMaterialDrawFunction(0), nullptr);
        EXPECT_EQ(MaterialBindType(0, "default"), 1);
        EXPECT_NE(GetMaterialDrawFunction(0), nullptr);
        const uint8_t* pNew = reinterpret_cast<const uint8_t*>(GetMaterial(0));
        // Checks where the material starts. The count on the next line covers the rest: a name or
        // binding written into the filler would leave fewer than 4096 'x' bytes.
        EXPECT_TRUE(pNew < pFiller || pNew >= pFiller + kFillerBytes);
        EXPECT_EQ(std::count(pFiller, pFiller + kFillerBytes, uint8_t('x')), std::ptrdiff_t(kFillerBytes));
    }
    // A material whose arena is untouched is still reused as it was.
    ASSERT_TRUE(InitMaterialTable(8));
    // The last case left its arena intact after creating "new", so this time the slot is reused
    // and the name "again" is ignored.
    ASSERT_EQ(MaterialCreate("again"), 0);
    EXPECT_STREQ(GetMaterialName(0), "new");
    DestroyMaterialTable();
    SetMaterialLibraryLookup(nullptr);
    SetLevelResourceFlag(bWasLevel);
}

TEST(EngineMatrix, MultiplyAndInverses)
{
    // a: rotation of 90 degrees about y (column vectors: x -> -z); b: translation (1, 2, 3).
    const float a[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
    // Matrices are stored row by row with the translation at indices 3, 7 and 11. Rotating (1, 2,
    // 3) by a gives (3, 2, -1), the values expected below.
    const float b[12] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3};
    float ab[12];
    Matrix34Multiply(ab, a, b);
    EXPECT_FLOAT_EQ(ab[3], 3.0f);   // a rotates b's translation
    EXPECT_FLOAT_EQ(ab[7], 2.0f);
    EXPECT_FLOAT_EQ(ab[11], -1.0f);

    float inv[12], id[12];
    // ab is a rotation and a translation without scale, as this inverse requires. Its inverse
    // carries the translation (-1, -2, -3).
    Matrix34RotationInverse(inv, ab);
    Matrix34Multiply(id, ab, inv);
    const float expect[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(id[i], expect[i], 1e-6f) << i;

    // Scales of 2, 3 and 4 make this a case for the general inverse, since transposing the upper
    // part would not undo them.
    const float m44[16] = {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1};
    float i44[16], p44[16];
    Matrix44Inverse(i44, m44);
    Matrix44Multiply(p44, m44, i44);
    // In a 4x4 array the diagonal is at indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(p44[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;

    float f44[16];
    // Must agree with the 3x4 inverse in its first twelve values; the last element is the 1 that
    // completes the fourth row.
    Matrix44FromMatrix34Inverse(f44, ab);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(f44[i], inv[i], 1e-6f);
    EXPECT_EQ(f44[15], 1.0f);

    // Looking from (0, 0, -5) at the origin: the origin lands 5 units ahead on the forward axis.
    const float eye[3] = {0, 0, -5}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    float view[16];
    Matrix44LookAt(view, eye, target, up);
    // Index 11 is the translation along the forward axis: the eye at z = -5 puts the origin at +5.
    // Index 3 is the sideways offset, which is 0 as the target is straight ahead.
    EXPECT_NEAR(view[11], 5.0f, 1e-6f);
    EXPECT_NEAR(view[3], 0.0f, 1e-6f);
    EXPECT_NEAR(view[5], 1.0f, 1e-6f);
}

TEST(EngineGlobals, ColoursAndStorage)
{
    const float c[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    float out[4] = {};
    SetGlobalColour2(c);
    GetGlobalColour2(out);
    EXPECT_EQ(out[2], 0.3f);
    CTitleSmallStoragePC* pOut = nullptr;
    // Create returns the object and also reports it through the pointer. The unique_ptr is the
    // sole owner, so pOut must not be deleted.
    std::unique_ptr<CTitleSmallStorage> p(CTitleSmallStoragePC::Create(&pOut));
    EXPECT_EQ(p.get(), pOut);
    EXPECT_NE(p->GetBlock(), nullptr);
    EXPECT_EQ(p->GetStatus(), 0);
    EXPECT_FALSE(p->IsBusy());
    // These two calls pass simply by returning; no elapsed time is measured.
    SleepZero();
    SleepMs(0.5f);
}
