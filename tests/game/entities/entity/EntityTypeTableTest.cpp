// The entity type table: what an entry keeps of its name and parameter, its hash, and its bounds.
#include "game/entities/entity/EntityTypeTable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Recomputes the expected hash apart from the table's own code. Each step multiplies by 33 and
// then XORs in the next byte: "C" (67) gives 5381 * 33 = 177573, and XOR 67 makes that 177638. The
// arithmetic is unsigned so that overflow wraps, and an empty text returns the seed 5381.
int32_t ReferenceHash(const std::string& text)
{
    uint32_t h = 5381;
    for (size_t i = 0; i < text.size() && i < 1023; ++i)
        h = h * 33u ^ uint8_t(text[i]);
    return int32_t(h);
}

TEST(EntityTypeTable, EntriesKeepTheParameterOnlyWithAFlagAndHashWhatTheyKeep)
{
    CEntityTypeTable table;
    // Constructing a table is enough to make it the one Get() returns.
    EXPECT_EQ(CEntityTypeTable::Get(), &table);
    EXPECT_EQ(CEntityTypeTable::Hash("", ""), 5381);

    EXPECT_EQ(table.Register("Crate", 0, "Meshes/crate.msh"), 0);
    // The same name and parameter get a second entry, so equal registrations are not merged and
    // the index follows the order of registration.
    EXPECT_EQ(table.Register("Crate", 1, "Meshes/crate.msh"), 1);
    EXPECT_EQ(table.Register("Car", 2, nullptr), 2);

    EXPECT_STREQ(table.GetParameter(0), "") << "flag 0: the parameter is not kept";
    EXPECT_EQ(table.GetEntry(0)->nHash, ReferenceHash("Crate"));
    EXPECT_STREQ(table.GetParameter(1), "Meshes/crate.msh");
    // Name and parameter are hashed as one run of characters with no separator between them.
    EXPECT_EQ(table.GetEntry(1)->nHash, ReferenceHash("CrateMeshes/crate.msh"));
    EXPECT_EQ(table.GetEntry(1)->nFlag, 1);
    EXPECT_STREQ(table.GetParameter(2), "");
    EXPECT_STREQ(table.GetName(2), "Car");

    // With three entries registered, 3 is the first index past the end, although it still lies
    // within the capacity.
    for (int32_t nIndex : {-1, 3, CEntityTypeTable::kCapacity})
    {
        EXPECT_EQ(table.GetEntry(nIndex), nullptr) << nIndex;
        EXPECT_EQ(table.GetName(nIndex), nullptr) << nIndex;
        EXPECT_EQ(table.GetParameter(nIndex), nullptr) << nIndex;
    }
}

TEST(EntityTypeTable, LongTextsAreCutAndTheHashCoversAtMost1023Characters)
{
    CEntityTypeTable table;
    const std::string name(600, 'n');
    const std::string parameter(600, 'p');
    const int32_t nIndex = table.Register(name.c_str(), 1, parameter.c_str());
    ASSERT_EQ(nIndex, 0);
    EXPECT_EQ(std::string(table.GetName(nIndex)), name.substr(0, 511));
    EXPECT_EQ(std::string(table.GetParameter(nIndex)), parameter.substr(0, 511));
    // The hash is taken from the uncut texts: 600 characters of name and the first 423 of the
    // parameter make 1023. Hashing the two stored texts would cover only 511 + 511 = 1022.
    EXPECT_EQ(table.GetEntry(nIndex)->nHash, ReferenceHash((name + parameter).substr(0, 1023)));
}

TEST(EntityTypeTable, AFullTableAndANamelessTypeAreRefused)
{
    CEntityTypeTable table;
    // The refused registration uses up no entry, which is why the loop below still starts at index
    // 0.
    EXPECT_EQ(table.Register(nullptr, 0, ""), -1);
    for (int32_t i = 0; i < CEntityTypeTable::kCapacity; ++i)
        ASSERT_EQ(table.Register("Building", 0, nullptr), i);
    EXPECT_EQ(table.Register("OneTooMany", 0, nullptr), -1);
    EXPECT_EQ(table.GetCount(), CEntityTypeTable::kCapacity);
    EXPECT_STREQ(table.GetName(CEntityTypeTable::kCapacity - 1), "Building");
}

TEST(EntityTypeTable, TheTableIsWithdrawnWithItsObject)
{
    {
        CEntityTypeTable table;
        ASSERT_EQ(CEntityTypeTable::Get(), &table);
    }
    EXPECT_EQ(CEntityTypeTable::Get(), nullptr);
}
} // namespace
