#pragma once
// Shared by the game-data tests: a temporary folder removed with its files, and a recorder of the data
// messages shown while it exists.
#include "platform/dialog/MessageBox.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace datatest
{
class CTempFolder
{
public:
    explicit CTempFolder(const char* pTag)
        : m_path(std::filesystem::temp_directory_path() / (std::string(pTag) + "_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_path);
    }
    ~CTempFolder() { std::filesystem::remove_all(m_path); }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = File(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_path / name); }
    std::string Read(const std::string& name) const
    {
        std::ifstream f(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_path;
};

// The texts of the message boxes shown while it exists (the previous handler comes back after).
class CMessages : public IMessageBoxHandler
{
public:
    CMessages() : m_pPrevious(GetMessageBoxHandler()) { SetMessageBoxHandler(this); }
    ~CMessages() override { SetMessageBoxHandler(m_pPrevious); }
    int Show(const char*, const char* pText, uint32_t) override
    {
        m_texts.emplace_back(pText);
        return e_AnswerOk;
    }
    const std::vector<std::string>& Texts() const { return m_texts; }
    std::string Last() const { return m_texts.empty() ? std::string() : m_texts.back(); }
    void Clear() { m_texts.clear(); }

private:
    IMessageBoxHandler* m_pPrevious;
    std::vector<std::string> m_texts;
};
} // namespace datatest
