/*
 * Loads an XML data file into a document, trying the path with the ynm ending before the path as
 * given, and holds a mode flag behind a setter and a getter. LoadCipheredXML reads the file whole
 * into memory, then parses it; it does not consult the flag.
 */
#include "game/data/EncipheredFiles.h"

#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"

#include <tinyxml2.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
bool s_bEnciphered = false; // main thread

// The whole file, when it opens; false when it cannot be opened or is larger than the limit (logged).
bool ReadWholeFile(const std::string& sName, std::string& out, bool& bTooLarge)
{
    char resolved[1024 + 4];
    ResolveDataPath(resolved, sizeof(resolved), sName.c_str());
    std::ifstream f(resolved, std::ios::binary);
    if (!f)
        return false;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    // Checked before any content is read; a failed tellg gives -1 and is refused the same way.
    if (size < 0 || static_cast<unsigned long long>(size) > kMaxCipheredXmlBytes)
    {
        LogPrintf("XML data file %s is larger than %u bytes, refused\n", resolved,
                  static_cast<unsigned>(kMaxCipheredXmlBytes));
        bTooLarge = true;
        return false;
    }
    f.seekg(0, std::ios::beg);
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return true;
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

int LoadCipheredXML(const char* pPath, tinyxml2::XMLDocument& doc)
{
    doc.Clear();
    if (!pPath || !*pPath)
        return e_CipheredXmlMissing;
    std::string enciphered = pPath;
    // data/world.xml becomes data/world.ynm; a path under three characters is tried unchanged.
    if (enciphered.size() >= 3)
        enciphered.replace(enciphered.size() - 3, 3, "ynm");
    std::string text;
    bool bTooLarge = false;
    // An oversized first file ends the load at once; the plain form is tried only when the first
    // could not be opened.
    if (!ReadWholeFile(enciphered, text, bTooLarge) && (bTooLarge || !ReadWholeFile(pPath, text, bTooLarge)))
        return bTooLarge ? e_CipheredXmlNotParsed : e_CipheredXmlMissing;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    {
        LogPrintf("XML data file %s is not readable XML (%s)\n", pPath, doc.ErrorStr());
        return e_CipheredXmlNotParsed;
    }
    return e_CipheredXmlLoaded;
}
