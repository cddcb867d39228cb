// The hint texts file: each hint's stage and text name in file order; hints without a name or a readable
// stage are skipped, and the list stops at its capacity.
#include "../DataTestSupport.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/quests/HintTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using datatest::CTempFolder;

TEST(HintTexts, TheWrittenHintsComeBackInOrderWithTheirStages)
{
    CTempFolder folder("hint_texts");
    const std::string path = folder.File(CHintTextsXML::kFileName);
    ASSERT_TRUE(WriteHintTexts(path.c_str(), {{-1, "TXT_A"}, {3, "TXT_B"}, {-1, "TXT_C"}}));
    CHintTextsXML hints;
    ASSERT_TRUE(hints.Load(path.c_str()));
    ASSERT_EQ(hints.GetHints().size(), 3u);
    EXPECT_EQ(hints.GetHints()[1].nStage, 3);
    EXPECT_EQ(hints.GetHints()[1].sTextId, "TXT_B");
    EXPECT_EQ(hints.GetHints()[2].nStage, -1);
    EXPECT_EQ(hints.GetHints()[2].sTextId, "TXT_C");
}

TEST(HintTexts, BadHintsAreSkippedAndTheListStopsAtItsCapacity)
{
    CTempFolder folder("hint_texts_bad");
    const std::string path = folder.File(CHintTextsXML::kFileName);
    std::string text = "<HintTexts><Hint Stage=\"x\" TextId=\"TXT_BAD_STAGE\"/><Hint TextId=\"TXT_NO_STAGE\"/>"
                       "<Hint Stage=\"2\"/><Hint Stage=\"2\" TextId=\"\"/>";
    for (int32_t i = 0; i < CHintTextsXML::kMaxHints + 5; ++i)
        text += "<Hint Stage=\"" + std::to_string(i) + "\" TextId=\"TXT_" + std::to_string(i) + "\"/>";
    text += "</HintTexts>";
    ASSERT_TRUE(WriteCipheredFile(path.c_str(), text.data(), text.size()));
    CHintTextsXML hints;
    ASSERT_TRUE(hints.Load(path.c_str()));
    ASSERT_EQ(int32_t(hints.GetHints().size()), CHintTextsXML::kMaxHints);
    EXPECT_EQ(hints.GetHints().front().sTextId, "TXT_0");
    EXPECT_EQ(hints.GetHints().back().nStage, CHintTextsXML::kMaxHints - 1);

    // A missing file, or one without the root, gives no hints.
    const std::string other = folder.File("Other.xml");
    const std::string wrongRoot = "<Hints><Hint Stage=\"1\" TextId=\"TXT_1\"/></Hints>";
    ASSERT_TRUE(WriteCipheredFile(other.c_str(), wrongRoot.data(), wrongRoot.size()));
    EXPECT_FALSE(hints.Load(other.c_str()));
    EXPECT_TRUE(hints.GetHints().empty());
    EXPECT_FALSE(hints.Load(folder.File("Missing.xml").c_str()));
}
} // namespace
