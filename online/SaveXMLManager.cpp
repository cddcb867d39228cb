/*
 * Counts save requests and level-flow steps under a mutex, and writes and reads the options file
 * through an installed owner. SetSaveFolder and SetOptionsOwner have to run first, or SaveOptions
 * and LoadOptions log and return false. The owner turns its values into an XML document and back,
 * while this code deals with the folder, the files and the failures. The mutex does not cover the
 * folder and the owner pointer, which belong to the main thread.
 */
#include "online/SaveXMLManager.h"

#include "engine/foundation/debug/Log.h"
#include "platform/CallTrace.h"
#include "platform/FileSystem.h"

#include <tinyxml2.h>

#include <cstdio>

CSaveXMLManagerPC& CSaveXMLManagerPC::Create()
{
    static CSaveXMLManagerPC s_Manager; // main thread
    return s_Manager;
}

void CSaveXMLManagerPC::RequestSaveBase()
{
    TraceCall("CSaveXMLManagerPC::RequestSaveBase");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nBaseSaveRequests;
}

bool CSaveXMLManagerPC::RequestSaveCharacter(int32_t nCharacter)
{
    // The check comes before the lock and the count, so a refused request such as -2 or 4 leaves
    // the counter untouched.
    if (nCharacter < -1 || nCharacter > 3)
    {
        LogPrintf("Save of character %d refused\n", nCharacter);
        return false;
    }
    TraceCall("CSaveXMLManagerPC::RequestSaveCharacter");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nCharacterSaveRequests;
    return true;
}

void CSaveXMLManagerPC::LevelStep()
{
    TraceCall("CSaveXMLManagerPC::LevelStep");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nLevelSteps;
}

void CSaveXMLManagerPC::CloseStep()
{
    TraceCall("CSaveXMLManagerPC::CloseStep");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nCloseSteps;
}

void CSaveXMLManagerPC::LoadStep()
{
    TraceCall("CSaveXMLManagerPC::LoadStep");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nLoadSteps;
}

void CSaveXMLManagerPC::FrameStep()
{
    TraceCall("CSaveXMLManagerPC::FrameStep");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nFrameSteps;
}

void CSaveXMLManagerPC::SetSaveFolder(const char* pFolder)
{
    m_sSaveFolder = pFolder ? pFolder : "";
}

std::string CSaveXMLManagerPC::GetOptionsPath() const
{
    return m_sSaveFolder + "/" + kOptionsFileName;
}

// The manager keeps the bare pointer and does not delete it, so an owner has to be replaced here,
// for instance by the returned previous one, before it is destroyed.
ISaveXmlOwner* CSaveXMLManagerPC::SetOptionsOwner(ISaveXmlOwner* pOwner)
{
    ISaveXmlOwner* pPrevious = m_pOptionsOwner;
    m_pOptionsOwner = pOwner;
    return pPrevious;
}

bool CSaveXMLManagerPC::SaveOptions()
{
    TraceCall("CSaveXMLManagerPC::SaveOptions");
    if (!m_pOptionsOwner || m_sSaveFolder.empty())
    {
        LogPrintf("Options: nothing to save them to (no options or no save folder)\n");
        return false;
    }
    if (!PlatformFolderExists(m_sSaveFolder.c_str()) && !PlatformCreateFolder(m_sSaveFolder.c_str()))
    {
        LogPrintf("Options: the folder \"%s\" cannot be made\n", m_sSaveFolder.c_str());
        return false;
    }
    tinyxml2::XMLDocument document;
    m_pOptionsOwner->SaveXml(document);
    tinyxml2::XMLPrinter printer; // indented
    document.Print(&printer);

    const std::string path = GetOptionsPath();
    // The temporary file lies in the same folder as its target, so the final rename stays on one
    // volume.
    const std::string temp = path + ".tmp";
    std::FILE* pFile = std::fopen(temp.c_str(), "wb");
    if (!pFile)
    {
        LogPrintf("Options: \"%s\" cannot be written\n", path.c_str());
        return false;
    }
    // A file holding the account token is closed to other users before anything is written into it.
    bool bWritten = !m_pOptionsOwner->HoldsSecret() || PlatformRestrictFileToOwner(temp.c_str());
    // CStrSize counts the terminating zero: a document of 100 characters gives 101, and 100 bytes
    // are written.
    const size_t size = static_cast<size_t>(printer.CStrSize() - 1);
    // If the file could not be restricted to its owner, the && skips the write and the secret does
    // not go into it.
    bWritten = bWritten && std::fwrite(printer.CStr(), 1, size, pFile) == size;
    // Closing flushes the buffered bytes, so a full disk may show only here; the result therefore
    // counts as part of the write. It also has to precede the rename and the delete, which some
    // platforms refuse for an open file.
    const bool bClosed = std::fclose(pFile) == 0;
    if (!bWritten || !bClosed || !PlatformRenameFile(temp.c_str(), path.c_str()))
    {
        PlatformDeleteFile(temp.c_str());
        LogPrintf("Options: \"%s\" cannot be written, the previous file is kept\n", path.c_str());
        return false;
    }
    return true;
}

bool CSaveXMLManagerPC::LoadOptions()
{
    TraceCall("CSaveXMLManagerPC::LoadOptions");
    if (!m_pOptionsOwner)
    {
        LogPrintf("Options: no options to load\n");
        return false;
    }
    const std::string path = GetOptionsPath();
    // With no folder set the path would be "/options.xml", at the root of the drive, so an empty
    // folder is treated like an unreadable file.
    std::FILE* pFile = m_sSaveFolder.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!pFile)
    {
        LogPrintf("Options: \"%s\" cannot be read, the options are kept\n", path.c_str());
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n = 0;
    bool bTooLarge = false;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0)
    {
        text.append(buffer, n);
        // Checked after each block, so memory stays within one buffer of the limit. A file of
        // exactly 1048576 bytes passes, and one byte more is refused.
        if (text.size() > kMaxOptionsFileBytes)
        {
            bTooLarge = true;
            break;
        }
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // has to be asked before the stream is closed.
    const bool bError = std::ferror(pFile) != 0;
    std::fclose(pFile);
    if (bTooLarge || bError)
    {
        LogPrintf("Options: \"%s\" %s, the options are kept\n", path.c_str(),
                  bTooLarge ? "is too large" : "cannot be read");
        return false;
    }
    tinyxml2::XMLDocument document;
    // An empty file ends here too, as tinyxml2 reports an empty document as an error. The owner
    // sees only a document that parsed completely, so a damaged file cannot change some of its
    // values.
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    {
        // The error's name and line only: the text may hold the account token.
        LogPrintf("Options: \"%s\" is not readable XML (%s, line %d), the options are kept\n", path.c_str(),
                  document.ErrorName(), document.ErrorLineNum());
        return false;
    }
    if (!m_pOptionsOwner->LoadXml(document))
    {
        LogPrintf("Options: \"%s\" holds no options, the options are kept\n", path.c_str());
        return false;
    }
    return true;
}
