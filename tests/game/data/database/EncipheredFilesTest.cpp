// Enciphered data files: the cipher, the key of a path, the reader and the writer.
#include "../DataTestSupport.h"
#include "game/data/database/EncipheredFiles.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using datatest::CTempFolder;

// Checks the path from plain XML to the enciphered file and back. A path yields a key, made of its
// lower-case base name and a shared key text; RC4 with that key turns text into file bytes, and
// the same call turns them back. Enciphered uses this to prepare input for the reader without
// going through the writer. The reader and writer take the usual path but work on a file ending in
// "ynm". The key text is a global setting, so a test that changes it must put the default back.
std::string Enciphered(const std::string& text, const std::string& path)
{
    std::string out(text.size(), '\0');
    RC4Transform(out.data(), text.data(), text.size(), path.c_str());
    return out;
}

TEST(Rc4, PublishedVectors)
{
    const struct
    {
        const char* pKey;
        const char* pPlain;
        std::vector<uint8_t> cipher;
    } cases[] = {
        {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
        {"Secret", "Attack at dawn", {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
    };
    for (const auto& c : cases)
    {
        // Sized without the terminating zero, so the nine characters of "Plaintext" give exactly
        // nine cipher bytes.
        std::vector<uint8_t> out(std::strlen(c.pPlain));
        RC4Crypt(out.data(), c.pPlain, out.size(), c.pKey, std::strlen(c.pKey));
        EXPECT_EQ(out, c.cipher) << c.pKey;
    }
}

TEST(Rc4, TransformUsesTheKeyOfThePathAndRoundTrips)
{
    // The line feed and the bytes above 0x7F show that the text is handled as raw bytes.
    const std::string text = "<WorldDescription a=\"1\"/>\n\x80\xFF";
    const std::string key = MakeCipherKey("Data/Xml/Quests.xml");
    std::string expected(text.size(), '\0');
    RC4Crypt(expected.data(), text.data(), text.size(), key.data(), key.size());
    std::string buffer = text;
    RC4Transform(buffer.data(), buffer.data(), buffer.size(), "Data/Xml/Quests.xml"); // in place
    EXPECT_EQ(buffer, expected);
    // RC4 is its own inverse under the same key. This path differs in folder, case and extension
    // but gives the same key, "quests" plus the key text, so the second pass restores the text.
    RC4Transform(buffer.data(), buffer.data(), buffer.size(), "quests.ynm");
    EXPECT_EQ(buffer, text);
    std::string untouched = "abc";
    RC4Transform(untouched.data(), "xyz", 0, "quests.xml");
    EXPECT_EQ(untouched, "abc") << "length 0 leaves out unchanged";
}

TEST(Rc4, KeyOfAPath)
{
    const std::string text = GetCipherKeyText();
    ASSERT_EQ(text.size(), kCipherKeyTextLength);
    // The base name starts after the last slash of either kind and ends at its first dot, so
    // "Quests.Old.xml" gives "quests". A slot suffix stays in, which gives each save slot a key of
    // its own.
    const struct
    {
        const char* pPath;
        const char* pPrefix;
    } cases[] = {
        {"Data/Xml/Quests.xml", "quests"},   {"quests.ynm", "quests"},
        {"Data/Xml/Quests.Old.xml", "quests"}, {"Quests.List.xml", "quests"},
        {"QuestsList_slot2.sav", "questslist_slot2"}, {"a\\b/c.xml", "c"},
        {"a/b\\c.xml", "c"},                  {"editor.conf", "editor"},
        {"NoSeparator", "noseparator"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeCipherKey(c.pPath), c.pPrefix + text) << c.pPath;
    // The name part is cut at 1023 characters, and the key text is then added in full.
    EXPECT_EQ(MakeCipherKey(std::string(2000, 'A').c_str()).size(), 1023 + kCipherKeyTextLength);
}

TEST(Rc4, KeyTextSetting)
{
    EXPECT_STREQ(GetCipherKeyText(), kDefaultCipherKeyText);
    // The first two have 5 and 20 characters, while the text accepted below has 19. The cast gives
    // null the same type as the other entries, which the braced list needs.
    for (const char* pBad : {"short", "twenty characters!!!", "eighteen+tab\there", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(SetCipherKeyText(pBad)) << (pBad ? pBad : "null");
    // A refused text must leave the current one in force.
    EXPECT_STREQ(GetCipherKeyText(), kDefaultCipherKeyText);
    ASSERT_TRUE(SetCipherKeyText("Another key text 19"));
    EXPECT_EQ(MakeCipherKey("x.xml"), "xAnother key text 19");
    // Files enciphered by other tests depend on this shared text, so the default is put back.
    ASSERT_TRUE(SetCipherKeyText(kDefaultCipherKeyText));
}

TEST(CipheredFiles, ReadOnlyInTheirEncipheredForm)
{
    CTempFolder folder("ciphered_read");
    folder.Write("level.ynm", Enciphered("<enciphered/>", "level.xml"));
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadCipheredXML(folder.File("level.xml").c_str(), doc), e_CipheredXmlLoaded);
    EXPECT_STREQ(doc.FirstChildElement()->Name(), "enciphered");
    // Any three-letter extension names the same file; "editor.conf" is read from "editor.cynm".
    EXPECT_EQ(LoadCipheredXML(folder.File("level.sav").c_str(), doc), e_CipheredXmlLoaded);
    // The last three characters of the path are replaced by "ynm", so the "c" of "conf" remains
    // and the name becomes "editor.cynm".
    folder.Write("editor.cynm", Enciphered("<editor/>", "editor.conf"));
    ASSERT_EQ(LoadCipheredXML(folder.File("editor.conf").c_str(), doc), e_CipheredXmlLoaded);
    EXPECT_STREQ(doc.FirstChildElement()->Name(), "editor");

    // Starts at a wrong value to show that the reader sets it; "<enciphered/>" has 13 characters,
    // and the terminating zero is not counted.
    size_t nLength = 99;
    const auto pText = ReadCipheredFile(folder.File("level.xml").c_str(), &nLength);
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(nLength, 13u);
    EXPECT_STREQ(pText.get(), "<enciphered/>");

    // A plain file alone is not read.
    folder.Write("plain.xml", "<plain/>");
    // The reader looks for plain.ynm, which does not exist, so the result is missing rather than a
    // parser error.
    EXPECT_EQ(LoadCipheredXML(folder.File("plain.xml").c_str(), doc), e_CipheredXmlMissing);
    EXPECT_EQ(ReadCipheredFile(folder.File("plain.xml").c_str()), nullptr);
}

TEST(CipheredFiles, BrokenFilesAndPathsGiveTheParsersCodeOrMissing)
{
    CTempFolder folder("ciphered_broken");
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(LoadCipheredXML(folder.File("none.xml").c_str(), doc), e_CipheredXmlMissing);
    // "ab" is too short to hold a three-letter extension. It is treated like null and the empty
    // path, before any parsing.
    for (const char* pPath : {static_cast<const char*>(nullptr), "", "ab"})
        EXPECT_EQ(LoadCipheredXML(pPath, doc), e_CipheredXmlMissing);
    const std::string tooLong = folder.File(std::string(600, 'a') + ".xml");
    EXPECT_EQ(LoadCipheredXML(tooLong.c_str(), doc), e_CipheredXmlMissing);

    // Empty: an empty, zero-terminated text, which the parser rejects.
    folder.Write("empty.ynm", "");
    size_t nLength = 1;
    const auto pEmpty = ReadCipheredFile(folder.File("empty.xml").c_str(), &nLength);
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(nLength, 0u);
    EXPECT_EQ(pEmpty[0], '\0');
    // A file that exists but holds nothing gives the parser's own code, which keeps it apart from
    // a missing one.
    EXPECT_EQ(LoadCipheredXML(folder.File("empty.xml").c_str(), doc), tinyxml2::XML_ERROR_EMPTY_DOCUMENT);

    const struct
    {
        const char* pName;
        std::string bytes;
    } cases[] = {
        {"other", Enciphered("<a><b/></a>", "somethingelse.xml")}, // enciphered under another name
        {"truncated", Enciphered("<a><b/></a>", "truncated.xml").substr(0, 6)},
        {"notxml", Enciphered("\xFF\xFE<<<", "notxml.xml")},
    };
    for (const auto& c : cases)
    {
        folder.Write(std::string(c.pName) + ".ynm", c.bytes);
        const int nResult = LoadCipheredXML(folder.File(std::string(c.pName) + ".xml").c_str(), doc);
        // Both checks are needed: the file was found, so the result must be a parser code, neither
        // loaded nor missing.
        EXPECT_NE(nResult, e_CipheredXmlLoaded) << c.pName;
        EXPECT_NE(nResult, e_CipheredXmlMissing) << c.pName;
        EXPECT_EQ(doc.FirstChildElement(), nullptr) << c.pName;
    }
}

TEST(CipheredFiles, WriterReplacesTheFileWhole)
{
    CTempFolder folder("ciphered_write");
    tinyxml2::XMLDocument doc;
    doc.Parse("<Root><Child value=\"3\"/></Root>");
    ASSERT_TRUE(SaveCipheredXML(folder.File("Quests.xml").c_str(), doc));
    EXPECT_TRUE(folder.Exists("Quests.ynm"));
    EXPECT_FALSE(folder.Exists("Quests.xml"));
    // No temporary file may remain after a successful save.
    EXPECT_FALSE(folder.Exists("Quests.ynm.tmp"));
    EXPECT_EQ(folder.Read("Quests.ynm").find("Child"), std::string::npos) << "not stored in the clear";
    tinyxml2::XMLDocument back;
    ASSERT_EQ(LoadCipheredXML(folder.File("quests.ynm").c_str(), back), e_CipheredXmlLoaded);
    EXPECT_EQ(back.FirstChildElement("Root")->FirstChildElement("Child")->IntAttribute("value"), 3);

    const std::string text = "<Root/>";
    ASSERT_TRUE(WriteCipheredFile(folder.File("Quests.xml").c_str(), text.data(), text.size()));
    // The new text of 7 bytes is shorter than the document saved before, so any bytes left over
    // from that one would show in the size.
    EXPECT_EQ(folder.Read("Quests.ynm").size(), text.size()) << "no terminating zero, old bytes gone";
    // The writer does not create folders; a caller has to do so first.
    EXPECT_FALSE(WriteCipheredFile(folder.File("missing/folder/x.xml").c_str(), text.data(), text.size()));
    EXPECT_FALSE(WriteCipheredFile("ab", text.data(), text.size()));
}
} // namespace
