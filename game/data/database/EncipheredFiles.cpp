/*
 * Reads and writes data files enciphered with RC4 under a key derived from the file's own name. A
 * read checks the path, swaps its ending for "ynm", loads the bytes and deciphers them in place; a
 * write enciphers into a buffer, fills a temporary file and renames it over the target. The XML
 * functions put parsing and printing on top of these two. The key text is shared state, so it has
 * to be set before the first file is read or written and stay the same for files that belong
 * together.
 */
#include "game/data/database/EncipheredFiles.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "platform/process/FileSystem.h"

#include <tinyxml2.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
bool s_bEnciphered = false; // main thread
// A zero first character means that no text was set; GetCipherKeyText then fills in the default at
// its first call.
char s_sKeyText[kCipherKeyTextLength + 1] = {};

constexpr size_t kMaxKeyNameLength = 1023;

// The path is one the readers and writers take; a refused one is logged.
bool IsUsablePath(const char* pPath)
{
    const size_t nLength = pPath ? std::strlen(pPath) : 0;
    if (nLength >= kMinCipheredPathLength && nLength < kCipheredPathCapacity)
        return true;
    LogPrintf("Enciphered file path refused (%zu characters): %.64s\n", nLength, pPath ? pPath : "(null)");
    return false;
}

// The path with its last three characters replaced by "ynm" (the path is usable).
void MakeEncipheredName(char (&out)[kCipheredPathCapacity], const char* pPath)
{
    StringCopyBounded(out, sizeof(out), pPath);
    // Replaces exactly three characters whatever they are: "data/items.xml" becomes
    // "data/items.ynm". IsUsablePath has made sure that there are three.
    std::memcpy(out + std::strlen(out) - 3, "ynm", 3);
}
} // namespace

void SetEncipheredFileMode(bool bOn)
{
    s_bEnciphered = bOn;
}

bool IsEncipheredFileMode()
{
    return s_bEnciphered;
}

bool SetCipherKeyText(const char* pText)
{
    if (!pText || std::strlen(pText) != kCipherKeyTextLength)
        return false;
    for (size_t i = 0; i < kCipherKeyTextLength; ++i)
        if (pText[i] < 0x20 || pText[i] > 0x7E)
            return false;
    // The copied length includes the terminating zero, since the text is later appended to keys as
    // a C string.
    std::memcpy(s_sKeyText, pText, kCipherKeyTextLength + 1);
    return true;
}

const char* GetCipherKeyText()
{
    if (!s_sKeyText[0])
        std::memcpy(s_sKeyText, kDefaultCipherKeyText, kCipherKeyTextLength + 1);
    return s_sKeyText;
}

std::string MakeCipherKey(const char* pPath)
{
    const char* pBase = pPath ? pPath : "";
    // Moves the start past each separator found, so the last one of either kind wins:
    // "data\World/Items.v2.xml" leaves "Items.v2.xml", which gives "items" before the key text.
    for (const char* p = pBase; *p; ++p)
        if (*p == '/' || *p == '\\')
            pBase = p + 1;
    std::string key;
    for (const char* p = pBase; *p && *p != '.' && key.size() < kMaxKeyNameLength; ++p)
        key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    key += GetCipherKeyText();
    return key;
}

void RC4Crypt(void* pOut, const void* pIn, size_t nLength, const void* pKey, size_t nKeyLength)
{
    if (nLength == 0 || !pOut || !pIn || !pKey || nKeyLength == 0)
        return;
    const uint8_t* pKeyBytes = static_cast<const uint8_t*>(pKey);
    std::array<uint8_t, 256> state;
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (size_t i = 0; i < 256; ++i)
    {
        // The key repeats when it is shorter than 256 bytes, and the cast keeps j within the table
        // by wrapping at 256.
        j = static_cast<uint8_t>(j + state[i] + pKeyBytes[i % nKeyLength]);
        std::swap(state[i], state[j]);
    }
    const uint8_t* pSource = static_cast<const uint8_t*>(pIn);
    uint8_t* pDest = static_cast<uint8_t*>(pOut);
    uint8_t a = 0;
    uint8_t b = 0;
    for (size_t n = 0; n < nLength; ++n)
    {
        a = static_cast<uint8_t>(a + 1);
        b = static_cast<uint8_t>(b + state[a]);
        std::swap(state[a], state[b]);
        // Each input byte is read before the output byte at the same index is written, which is
        // what allows pIn and pOut to be one buffer.
        pDest[n] = pSource[n] ^ state[static_cast<uint8_t>(state[a] + state[b])];
    }
}

void RC4Transform(void* pOut, const void* pIn, size_t nLength, const char* pPath)
{
    const std::string key = MakeCipherKey(pPath);
    RC4Crypt(pOut, pIn, nLength, key.data(), key.size());
}

std::unique_ptr<char[]> ReadCipheredFile(const char* pPath, size_t* pLength)
{
    if (pLength)
        *pLength = 0;
    if (!IsUsablePath(pPath))
        return nullptr;
    char name[kCipheredPathCapacity];
    MakeEncipheredName(name, pPath);
    CZorvFile file;
    if (!file.Open(name, e_ZorvRead, false))
        return nullptr;
    const uint32_t nSize = file.GetSize();
    if (nSize > kMaxCipheredFileBytes)
    {
        LogPrintf("Enciphered file %s is larger than %zu bytes, refused\n", name, kMaxCipheredFileBytes);
        return nullptr;
    }
    std::unique_ptr<char[]> pText(new char[nSize + 1]);
    if (file.Read(pText.get(), nSize) != nSize)
    {
        LogPrintf("Enciphered file %s could not be read whole\n", name);
        return nullptr;
    }
    // The key comes from the caller's path and not from the "ynm" name, as in WriteCipheredFile;
    // both sides have to derive it from the same base name.
    RC4Transform(pText.get(), pText.get(), nSize, pPath);
    pText[nSize] = '\0';
    if (pLength)
        *pLength = nSize;
    return pText;
}

int LoadCipheredXML(const char* pPath, tinyxml2::XMLDocument& doc)
{
    // Cleared before the read, so a missing file leaves an empty document and not the previous
    // content.
    doc.Clear();
    size_t nLength = 0;
    const std::unique_ptr<char[]> pText = ReadCipheredFile(pPath, &nLength);
    if (!pText)
        return e_CipheredXmlMissing;
    return doc.Parse(pText.get(), nLength);
}

bool WriteCipheredFile(const char* pPath, const void* pText, size_t nLength)
{
    if (!IsUsablePath(pPath) || (!pText && nLength > 0) || nLength > kMaxCipheredFileBytes)
        return false;
    char name[kCipheredPathCapacity];
    MakeEncipheredName(name, pPath);
    char target[kMaxPathLength + 1];
    ResolveDataPath(target, sizeof(target), name);
    char temporary[kMaxPathLength + 1];
    StringCopyBounded(temporary, sizeof(temporary), target);
    if (!StringAppendBounded(temporary, sizeof(temporary), ".tmp"))
    {
        LogPrintf("Enciphered file %s: path too long\n", target);
        return false;
    }
    // Enciphered into a buffer of its own because the caller's text is const.
    std::vector<uint8_t> bytes(nLength);
    RC4Transform(bytes.data(), pText, nLength, pPath);
    bool bWritten = false;
    {
        CZorvFile file;
        if (file.Open(temporary, e_ZorvWrite, false))
        {
            bWritten = nLength == 0 || file.Write(bytes.data(), static_cast<uint32_t>(nLength), 1) == nLength;
            // Flush stands first in the condition so that it runs even after a short write; either
            // failure rejects the temporary file.
            bWritten = file.Flush() == 0 && bWritten;
            file.Close();
        }
    }
    // The file object's scope has ended by now, so the temporary file is closed before it is
    // renamed.
    if (bWritten && PlatformRenameFile(temporary, target))
        return true;
    PlatformDeleteFile(temporary);
    LogPrintf("Enciphered file %s could not be written\n", target);
    return false;
}

bool SaveCipheredXML(const char* pPath, const tinyxml2::XMLDocument& doc)
{
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return WriteCipheredFile(pPath, printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}
