// The level's render list: made empty per level (a new list replaces an open one), null entries ignored,
// reads outside the list give null, and the close's Destroy leaves no list.
#include "engine/render/frame/handoff/LevelRenderList.h"

#include "engine/scene/instance/MorvaInstance.h"

#include <memory>

#include <gtest/gtest.h>

namespace
{
TEST(LevelRenderList, MadePerLevelFilledWithoutNullsAndDestroyed)
{
    ASSERT_EQ(CLevelRenderList::Get(), nullptr);
    int a = 0, b = 0;
    CMorvaInstance* pA = reinterpret_cast<CMorvaInstance*>(&a);
    CMorvaInstance* pB = reinterpret_cast<CMorvaInstance*>(&b);
    CLevelRenderList& list = CLevelRenderList::Create();
    EXPECT_EQ(CLevelRenderList::Get(), &list);
    list.Add(pA);
    list.Add(nullptr);
    list.Add(pB);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0), pA);
    EXPECT_EQ(list.GetAt(1), pB);
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    CLevelRenderList& next = CLevelRenderList::Create();
    EXPECT_EQ(next.GetCount(), 0) << "the next level's list starts empty";
    CLevelRenderList::Destroy();
    EXPECT_EQ(CLevelRenderList::Get(), nullptr);
    CLevelRenderList::Destroy(); // nothing without a list
}

// Entries are not owned, yet never left dangling: a render instance that ends while the list lives leaves
// it; a character's new variant takes its old one's entries; after the list goes, instances end quietly.
TEST(LevelRenderList, AnInstanceThatEndsLeavesTheListAndAVariantTakesItsEntries)
{
    auto pGone = std::make_unique<CMorvaInstance>();
    CMorvaInstance kept, oldVariant, newVariant;
    CLevelRenderList& list = CLevelRenderList::Create();
    list.Add(pGone.get());
    list.Add(&kept);
    list.Add(&oldVariant);
    pGone.reset();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0), &kept);
    list.Replace(&oldVariant, &newVariant);
    EXPECT_EQ(list.GetAt(1), &newVariant);
    list.Replace(&oldVariant, &kept); // no longer listed: nothing
    EXPECT_EQ(list.GetAt(1), &newVariant);
    list.Replace(&newVariant, nullptr);
    EXPECT_EQ(list.GetCount(), 1);
    // No mesh: nothing is granted, nothing submitted.
    EXPECT_EQ(list.SubmitRequested(), 0);
    CLevelRenderList::Destroy();
    auto pLater = std::make_unique<CMorvaInstance>();
    pLater.reset();
    EXPECT_EQ(CLevelRenderList::Get(), nullptr);
}
} // namespace
