// The reader of enciphered XML data files: which form it reads, and missing or broken files.
#include "game/data/EncipheredFiles.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Runs LoadCipheredXML on real files and checks both the returned status and what the document
// holds afterwards. The tests ask for a ".xml" name but mostly write the ".ynm" file beside it,
// which the loader tries first. Each test gets a new fixture object: SetUp creates the folder
// before the body and TearDown deletes it with its files. The process id in the folder name keeps
// test programs running at the same time apart.
class CipheredXml : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = std::filesystem::temp_directory_path() / ("ciphered_xml_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }
    std::string Write(const char* pName, const std::string& text) const
    {
        const std::string path = (m_Folder / pName).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Path(const char* pName) const { return (m_Folder / pName).string(); }
    std::filesystem::path m_Folder;
};

TEST_F(CipheredXml, TheEncipheredFormIsReadBeforeTheFileAsNamed)
{
    Write("level.xml", "<plain/>");
    Write("level.ynm", "<enciphered/>");
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(LoadCipheredXML(Path("level.xml").c_str(), doc), e_CipheredXmlLoaded);
    EXPECT_STREQ(doc.FirstChildElement()->Name(), "enciphered");
    // With the ".ynm" file gone, the same request falls back to "level.xml". The document is
    // reused, so the second load also has to replace the earlier root element.
    std::filesystem::remove(m_Folder / "level.ynm");
    ASSERT_EQ(LoadCipheredXML(Path("level.xml").c_str(), doc), e_CipheredXmlLoaded);
    EXPECT_STREQ(doc.FirstChildElement()->Name(), "plain");
}

TEST_F(CipheredXml, MissingAndBrokenFilesAreRefused)
{
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(LoadCipheredXML(Path("none.xml").c_str(), doc), e_CipheredXmlMissing);
    EXPECT_EQ(LoadCipheredXML(nullptr, doc), e_CipheredXmlMissing);
    EXPECT_EQ(LoadCipheredXML("", doc), e_CipheredXmlMissing);
    // Mismatched tags, an empty file and bytes that are not XML. The empty file exists, so it
    // counts as not parsed rather than missing.
    for (const char* pText : {"<a><b></a>", "", "\xFF\xFE<<<"})
    {
        Write("bad.ynm", pText);
        EXPECT_EQ(LoadCipheredXML(Path("bad.xml").c_str(), doc), e_CipheredXmlNotParsed) << pText;
        EXPECT_EQ(doc.FirstChildElement(), nullptr);
    }
    // A broken enciphered form is not replaced by the plain file.
    Write("bad.xml", "<plain/>");
    EXPECT_EQ(LoadCipheredXML(Path("bad.xml").c_str(), doc), e_CipheredXmlNotParsed);
}
} // namespace
