#pragma once
// What the levels tests share: a fixture whose temporary folder is the data folder, with a file writer,
// and the message boxes shown meanwhile.
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/level/DataFolders.h"
#include "platform/dialog/MessageBox.h"
#include "support/RunFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace levelstest
{
class CBoxes : public IMessageBoxHandler
{
public:
    int Show(const char*, const char* pText, uint32_t) override
    {
        texts.push_back(pText ? pText : "");
        return e_AnswerOk;
    }
    std::vector<std::string> texts;
};

// A fresh folder per test, registered as the only data folder; message boxes go to m_boxes.
class CDataFolderTest : public ::testing::Test
{
protected:
    explicit CDataFolderTest(const char* pPrefix) : m_sPrefix(pPrefix) {}
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   (m_sPrefix + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        testsupport::RemoveFolderAtExit(m_folder); // a death test's child never reaches TearDown
        ClearDataFolders();
        ASSERT_TRUE(AddDataFolder((m_folder.string() + "/").c_str()));
        SetMessageBoxHandler(&m_boxes);
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        ClearDataFolders();
        std::filesystem::remove_all(m_folder);
        testsupport::ForgetFolderAtExit(m_folder);
    }
    // Writes a file under the data folder (folders made as needed); an XML data file ("*.xml") is written
    // in its enciphered form, as the game reads it.
    void Write(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path path = m_folder / relative;
        std::filesystem::create_directories(path.parent_path());
        if (path.extension() == ".xml")
            ASSERT_TRUE(WriteCipheredFile(path.string().c_str(), text.data(), text.size())) << relative;
        else
            std::ofstream(path, std::ios::binary) << text;
    }

    std::string m_sPrefix;
    std::filesystem::path m_folder;
    CBoxes m_boxes;
};
} // namespace levelstest
