// Material files, material lists, texture search and shader files.
//
// [SECTION] parsers
// [SECTION] material lists
// [SECTION] material files
// [SECTION] texture search
// [SECTION] shader files
#include "engine/scene/material/MaterialFile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "engine/foundation/io/File.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/assets/LoadedFileTracker.h"
#include "engine/scene/assets/SceneGpu.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureLoad.h"
#include "platform/process/FileSystem.h"
#include "platform/process/KelvarThread.h"

namespace xc = XERCES_CPP_NAMESPACE;

// ---------------------------------------------------------------------------------------------------
// [SECTION] parsers
// ---------------------------------------------------------------------------------------------------
class CMaterialXmlParser
{
public:
    xc::XercesDOMParser* m_pParser = nullptr;
    xc::HandlerBase* m_pErrors = nullptr;
    // Set only by CreateMaterialXmlParser. The shared wrapper keeps it false, so
    // DestroyMaterialXmlParser leaves the loader settings' parser alone.
    bool m_bOwned = false;
};

namespace
{
std::mutex s_sharedLock;          // the shared parser has one user at a time
CMaterialXmlParser s_shared;      // wraps the loader settings' parser

// Transcodes into a bounded buffer; false when the text is missing or cannot be transcoded.
bool Transcode(const XMLCh* p, char* pOut, size_t nCapacity)
{
    // Emptied before the first exit, so a caller that ignores the result still finds a terminated
    // string. Needs a capacity of at least 1.
    pOut[0] = 0;
    if (!p)
        return false;
    char* sz = xc::XMLString::transcode(p);
    if (!sz)
        return false;
    // A text longer than the buffer is cut, and the result is still true.
    std::snprintf(pOut, nCapacity, "%s", sz);
    xc::XMLString::release(&sz);
    return true;
}

bool EndsWith(const char* sz, const char* szEnd)
{
    const size_t n = std::strlen(sz), m = std::strlen(szEnd);
    // The length test comes first: without it a name shorter than the ending would be read from
    // before its start. The comparison is case-sensitive.
    return n >= m && std::strcmp(sz + n - m, szEnd) == 0;
}

// The first child element with the name, or null.
xc::DOMElement* FirstChild(xc::DOMElement* p, const char* szName)
{
    XMLCh* name = xc::XMLString::transcode(szName);
    xc::DOMElement* pFound = nullptr;
    // Looks at direct children only and steps over text and comment nodes. The search ends at the
    // first match, so later elements of the same name have no effect.
    for (xc::DOMNode* n = p->getFirstChild(); n && !pFound; n = n->getNextSibling())
        if (n->getNodeType() == xc::DOMNode::ELEMENT_NODE && xc::XMLString::equals(n->getNodeName(), name))
            pFound = static_cast<xc::DOMElement*>(n);
    xc::XMLString::release(&name);
    return pFound;
}

// The text of an element's first child node; false for an element without children (left to the file).
bool ChildText(xc::DOMElement* p, char* pOut, size_t nCapacity)
{
    pOut[0] = 0;
    // Only the first child counts. If that child is an element it has no node value, so Transcode
    // fails and the result is false.
    xc::DOMNode* pChild = p ? p->getFirstChild() : nullptr;
    return pChild && Transcode(pChild->getNodeValue(), pOut, nCapacity);
}

// True means the attribute is present, even when its text could not be transcoded and the buffer
// is empty. On false the buffer is not written at all, so callers must test the result before
// reading it.
bool Attribute(xc::DOMElement* p, const char* szName, char* pOut, size_t nCapacity)
{
    XMLCh* name = xc::XMLString::transcode(szName);
    const bool bHas = p->hasAttribute(name);
    if (bHas)
        Transcode(p->getAttribute(name), pOut, nCapacity);
    xc::XMLString::release(&name);
    return bHas;
}
} // namespace

// The caller owns the result and gives it back to DestroyMaterialXmlParser. A null result can
// still be passed to LoadMaterialFile, which then uses the shared parser under its lock.
CMaterialXmlParser* CreateMaterialXmlParser()
{
    if (!IsXmlParserReady())
        return nullptr;
    auto* p = new CMaterialXmlParser();
    p->m_pParser = new xc::XercesDOMParser();
    p->m_pParser->setValidationScheme(xc::XercesDOMParser::Val_Always);
    p->m_pParser->setDoNamespaces(true);
    p->m_pErrors = new xc::HandlerBase();
    // The parser does not take ownership of the handler. The pointer is kept in m_pErrors so that
    // both can be deleted together.
    p->m_pParser->setErrorHandler(p->m_pErrors);
    p->m_bOwned = true;
    return p;
}

void DestroyMaterialXmlParser(CMaterialXmlParser* p)
{
    if (!p || !p->m_bOwned)
        return;
    delete p->m_pParser;
    delete p->m_pErrors;
    delete p;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] material lists
// ---------------------------------------------------------------------------------------------------
namespace
{
// Reads a 4-byte count, then for each material a length byte and a name, followed with bPaths by a
// length byte and a folder. Returns 0 when every material is loaded, 1 when one cannot be created
// or loaded, 2 when the data ends early or breaks a limit. pIndices needs room for
// kMaxMeshMaterials entries.
int ReadList(const SMaterialListSource& src, int32_t* pIndices, uint32_t* pCount, CMaterialXmlParser* pParser, bool bPaths)
{
    uint32_t nCount = 0;
    if (pCount)
        *pCount = 0;
    if (!src.m_pfnRead(src.m_pContext, &nCount, 4))
        return 2;
    // Stored before the limit is tested, so after a result of 2 it may exceed kMaxMeshMaterials.
    // The count is meaningful only together with a result of 0.
    if (pCount)
        *pCount = nCount;
    if (nCount > static_cast<uint32_t>(kMaxMeshMaterials))
    {
        AssetLog(e_AssetLogProgram, "Material list : %u materials, at most %d\n", nCount, kMaxMeshMaterials);
        return 2;
    }
    for (uint32_t i = 0; i < nCount; ++i)
    {
        // Cleared for every material, which supplies the terminator: the longest length, 255,
        // fills bytes 0 to 254 and leaves byte 255 at zero.
        char szName[256] = {}, szFolder[256] = {};
        uint8_t nLength = 0;
        if (!src.m_pfnRead(src.m_pContext, &nLength, 1))
            return 2;
        // Lists without paths allow shorter names than the length byte could express: 127 passes,
        // 128 ends the whole list and sets the count back to 0.
        if (!bPaths && nLength > 127)
        {
            if (pCount)
                *pCount = 0;
            AssetLog(e_AssetLogProgram, "Material list : a name of %u bytes, at most 127\n", nLength);
            return 2;
        }
        if (!src.m_pfnRead(src.m_pContext, szName, nLength))
            return 2;
        if (bPaths)
        {
            if (!src.m_pfnRead(src.m_pContext, &nLength, 1) || !src.m_pfnRead(src.m_pContext, szFolder, nLength))
                return 2;
        }
        int32_t nMaterial;
        {
            // Held for the creation only and released before LoadMaterialFile, which takes loader
            // locks 5 and 6 itself.
            CKelvarMutexLock lock(LoaderLock(2));
            nMaterial = MaterialCreate(szName);
        }
        if (nMaterial < 0)
            return 1;
        const char* pFolder = bPaths ? szFolder : nullptr;
        // When the named file fails, the same material is filled from "Default", looked up without
        // the folder. A failed first try has bound no type and offered no values, so nothing of it
        // mixes with the default. Only when both fail does the list stop.
        if (!LoadMaterialFile(nMaterial, szName, pFolder, pParser) && !LoadMaterialFile(nMaterial, "Default", nullptr, pParser))
        {
            EngineErrorPrintf("Can't load mat file : %s%s.mat", pFolder ? pFolder : "", szName);
            AssetLog(e_AssetLogProgram, "Can't load mat file : %s%s.mat\n", pFolder ? pFolder : "", szName);
            return 1;
        }
        // Written only after a successful load. If entry i fails, the entries before i are filled
        // and the rest are as the caller left them.
        pIndices[i] = nMaterial;
    }
    return 0;
}
} // namespace

int ReadMaterialList(const SMaterialListSource& src, int32_t* pIndices, uint32_t* pCount, CMaterialXmlParser* pParser)
{
    return ReadList(src, pIndices, pCount, pParser, false);
}

int ReadMaterialPathList(const SMaterialListSource& src, int32_t* pIndices, uint32_t* pCount, CMaterialXmlParser* pParser)
{
    return ReadList(src, pIndices, pCount, pParser, true);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] material files
// ---------------------------------------------------------------------------------------------------
namespace
{
constexpr uint32_t kPlaceholderBits = 0x5D797520; // 1.1234568e18: a value the file did not give

float Placeholder()
{
    float f;
    // Copies the bit pattern; a cast would convert the integer's numeric value instead.
    std::memcpy(&f, &kPlaceholderBits, 4);
    return f;
}

// The combine rule, counting the semantics that took the name.
struct SOffer
{
    SMaterialSemanticContext m_Context;
    int32_t m_nMatches;
};
void CountAndCombine(int32_t nId, void* pContext, void* pUnused)
{
    // The context is the SOffer built by OfferValue. Only its inner part is handed on, so the
    // combine rule does not know about the counter.
    auto* pOffer = static_cast<SOffer*>(pContext);
    ++pOffer->m_nMatches;
    CombineMaterialSemantic(nId, &pOffer->m_Context, pUnused);
}

// Offers one value to every semantic registered under the name. pValue must match nType: one
// int32_t handle for a texture, one float, or four floats. An unknown name costs only this value;
// the rest of the material still loads.
void OfferValue(int32_t nMaterial, const char* szSemantic, const void* pValue, int32_t nType)
{
    SOffer offer{{nMaterial, pValue, nType, szSemantic}, 0};
    ForEachRegisteredList(szSemantic, kSemanticAnyType, &CountAndCombine, &offer);
    if (offer.m_nMatches == 0)
        AssetLog(e_AssetLogSection1, "WARNING : Unknown semantic \"%s\", the value is left out\n", szSemantic);
}

// Finds or loads the bitmap, gets a handle for it, sets up its sampling and offers the handle to
// the element's semantic. Every failure leaves out this texture only, since LoadMaterialParameters
// gets no result to act on.
void LoadTexture(int32_t nMaterial, xc::DOMElement* pTexture, const char* szFolder)
{
    char szFile[256];
    xc::DOMElement* pFile = FirstChild(pTexture, "file");
    if (!pFile || !ChildText(pFile, szFile, sizeof(szFile)) || !szFile[0])
    {
        AssetLog(e_AssetLogSection1, "Material %d : a texture without a file name is left out\n", nMaterial);
        return;
    }
    char szLower[256];
    // Runs up to and including the terminator, so the copy is a complete string.
    for (size_t i = 0; i <= std::strlen(szFile); ++i)
        szLower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(szFile[i])));
    // Tested on the lower-case copy, so "Diffuse_Wall.BMP" matches too. The prefix must begin the
    // file text: "walls/diffuse_a.bmp" does not match. For a match, a positive alpha mask value of
    // this material is set back to 0.
    if (std::strncmp(szLower, "diffuse_", 8) == 0 && EndsWith(szLower, ".bmp"))
    {
        const int32_t nAlpha = EngineSemantic(e_EngineAlphaMask);
        const float* p = static_cast<const float*>(GetMaterialListSemanticValue(nAlpha, nMaterial));
        if (p && *p > 0)
        {
            const float fZero = 0;
            AddMaterialSemanticValue(nAlpha, nMaterial, &fZero);
        }
    }
    char szPath[600];
    // The folder is put in front as it is, so it must bring its own separator. The original case
    // is kept, and this exact string is the key for BitmapFindByName.
    std::snprintf(szPath, sizeof(szPath), "%s%s", szFolder ? szFolder : "", szFile);
    int32_t nHandle = -1;
    {
        // Covers the search, the creation and the load together. Otherwise two loader threads
        // could both miss the same name and create the bitmap twice.
        CKelvarMutexLock lock(LoaderLock(6));
        const int32_t nExisting = BitmapFindByName(szPath);
        if (nExisting < 0)
        {
            const int32_t nBitmap = BitmapCreate(szPath);
            // A failed creation or load goes on as -1: it is still tracked and passed to
            // AllocTextureHandle, and the handle test below decides.
            const int32_t nResult = nBitmap >= 0 ? TextureFindAndLoad(nBitmap, szPath) : -1;
            TrackLoadedTexture(nMaterial, nResult, szPath);
            nHandle = AllocTextureHandle(nResult);
        }
        else
        {
            // Materials that use the same bitmap share its handle, and with it the sampling
            // settings made below.
            nHandle = FindTextureHandleByBitmap(nExisting);
            if (nHandle < 0)
                nHandle = AllocTextureHandle(nExisting);
        }
    }
    if (nHandle < 0)
        return;
    SetTextureHandleAddressModes(nHandle, 2, 3, 2);
    SetTextureHandleAnisotropy(nHandle, 8.0f);
    SetTextureHandleFilter(nHandle, 0, 0, 0);
    char szSemantic[256];
    // A texture without a semantic is loaded and tracked but not attached to the material, and no
    // warning is logged.
    if (Attribute(pTexture, "semantic", szSemantic, sizeof(szSemantic)))
        OfferValue(nMaterial, szSemantic, &nHandle, e_SemanticTexture);
}
} // namespace

// Goes through the root's children twice, all parameters first and then all textures. LoadTexture
// tests the alpha mask, so it must see the value from this file wherever the parameter stands in
// it.
void LoadMaterialParameters(int32_t nMaterial, xc::DOMElement* pRoot, const char* szFolder)
{
    XMLCh* parameter = xc::XMLString::transcode("parameter");
    XMLCh* texture = xc::XMLString::transcode("texture");
    for (xc::DOMNode* n = pRoot->getFirstChild(); n; n = n->getNextSibling())
    {
        if (n->getNodeType() != xc::DOMNode::ELEMENT_NODE || !xc::XMLString::equals(n->getNodeName(), parameter))
            continue;
        auto* e = static_cast<xc::DOMElement*>(n);
        // The placeholder survives only when the value element is empty or has no text, and it is
        // then offered like any other value. Text that is not a number gives 0 instead.
        float aValue[4] = {Placeholder(), Placeholder(), Placeholder(), Placeholder()};
        int32_t nType;
        char szText[512];
        // With both kinds present, float wins and float4 is not read. A parameter with neither is
        // skipped.
        if (xc::DOMElement* pFloat = FirstChild(e, "float"))
        {
            nType = e_SemanticFloat;
            if (ChildText(pFloat, szText, sizeof(szText)) && szText[0])
                aValue[0] = static_cast<float>(std::strtod(szText, nullptr));
        }
        else if (xc::DOMElement* pFloat4 = FirstChild(e, "float4"))
        {
            nType = e_SemanticFloat4;
            if (ChildText(pFloat4, szText, sizeof(szText)) && szText[0])
            {
                const char* p = szText;
                for (float& f : aValue)
                {
                    char* pEnd = nullptr;
                    const double d = std::strtod(p, &pEnd);
                    // When strtod reads nothing it leaves pEnd at p, and the component becomes 0.
                    // "1 0.5 2" gives 1, 0.5, 2, 0. Components are separated by white space:
                    // "1,2,3,4" gives 1, 0, 0, 0, because each later call stops at the same comma.
                    f = pEnd != p ? static_cast<float>(d) : 0.0f;
                    p = pEnd;
                }
            }
        }
        else
            continue;
        char szSemantic[256];
        if (Attribute(e, "semantic", szSemantic, sizeof(szSemantic)))
            OfferValue(nMaterial, szSemantic, aValue, nType);
    }
    for (xc::DOMNode* n = pRoot->getFirstChild(); n; n = n->getNextSibling())
        if (n->getNodeType() == xc::DOMNode::ELEMENT_NODE && xc::XMLString::equals(n->getNodeName(), texture))
            LoadTexture(nMaterial, static_cast<xc::DOMElement*>(n), szFolder);
    xc::XMLString::release(&parameter);
    xc::XMLString::release(&texture);
}

// Finds the file, parses it, binds the material type and then offers the values. Each false result
// comes before the material is changed, which the "Default" retry in ReadList relies on. A missing
// or unknown type is only logged and the result is still true.
bool LoadMaterialFile(int32_t nMaterial, const char* szName, const char* szFolder, CMaterialXmlParser* pParser)
{
    if (!szName)
        return false;
    char szBase[513];
    // A result as long as the buffer means the name was cut, and a cut name could match a
    // different file.
    if (std::snprintf(szBase, sizeof(szBase), "%s%s", szFolder ? szFolder : "", szName) >= int(sizeof(szBase)))
        return false;
    if (EndsWith(szBase, "-material"))
        szBase[std::strlen(szBase) - 9] = 0;
    char szFile[600], szPath[1024];
    std::snprintf(szFile, sizeof(szFile), "%s.mat", szBase);
    if (!FindAssetFile(e_AssetFolderMaterial, szFile, szPath, sizeof(szPath)))
        return false;
    {
        CKelvarMutexLock lock(LoaderLock(5));
        AssetLog(e_AssetLogSection1, "Loading material : %s", szPath);
        // Recorded before parsing, so a file that is found but cannot be parsed is tracked as
        // well.
        TrackLoadedMaterial(szPath, nMaterial);
    }
    // Locked only when the shared parser is used, and then held until the function returns,
    // because the document read below belongs to that parser. Callers with their own parser do not
    // wait here.
    std::unique_lock<std::mutex> sharedLock(s_sharedLock, std::defer_lock);
    if (!pParser)
    {
        sharedLock.lock();
        // Fetched again on each use, under the lock, so the wrapper follows the loader settings'
        // current parser.
        s_shared.m_pParser = static_cast<xc::XercesDOMParser*>(GetSharedXmlParser());
        pParser = &s_shared;
    }
    if (!pParser->m_pParser)
    {
        AssetLog(e_AssetLogProgram, "Material %s : the XML parser is not ready\n", szPath);
        return false;
    }
    xc::XercesDOMParser* p = pParser->m_pParser;
    bool bParsed = false;
    try
    {
        // Fatal errors throw through the default error handler; documents without a grammar are read as
        // they are.
        p->parse(szPath);
        bParsed = true;
    }
    catch (const xc::XMLException& e)
    {
        char szMessage[512];
        Transcode(e.getMessage(), szMessage, sizeof(szMessage));
        AssetLog(e_AssetLogEngine, "load material failed Failed : %s\n", szMessage);
    }
    catch (...)
    {
        // DOM exceptions, and the SAX exceptions of the default error handler for malformed text.
        AssetLog(e_AssetLogEngine, " (Failed)\n");
    }
    // After an exception the parser may hold a partial document, so it is not asked for one.
    xc::DOMDocument* pDocument = bParsed ? p->getDocument() : nullptr;
    xc::DOMElement* pRoot = pDocument ? pDocument->getDocumentElement() : nullptr;
    char szRootName[64] = {};
    if (pRoot)
        Transcode(pRoot->getTagName(), szRootName, sizeof(szRootName));
    if (!pRoot || std::strcmp(szRootName, "material") != 0)
    {
        // A failed parse has already been logged by its handler above; this message is for a
        // readable document of the wrong kind.
        if (bParsed)
            AssetLog(e_AssetLogEngine, "Material %s : the root element is not material (Failed)\n", szPath);
        // Frees the document, after which no node may be used. Both ways out after parsing do
        // this, as a parser that is used again keeps its earlier documents until its pool is
        // reset.
        p->resetDocumentPool();
        return false;
    }
    char szType[256];
    if (!Attribute(pRoot, "type", szType, sizeof(szType)))
    {
        AssetLog(e_AssetLogEngine, " (Success)\n");
        AssetLog(e_AssetLogEngine, "!!! No material type defined !!!\n");
    }
    else
    {
        AssetLog(e_AssetLogEngine, " (Success)\n");
        // Only 1 counts as bound. The fallback is the material type "default", which is not the
        // material file "Default" used by ReadList.
        if (MaterialBindType(nMaterial, szType) == 1)
            AssetLog(e_AssetLogEngine, "Bind material type : %s (Success)\n", szType);
        else
        {
            AssetLog(e_AssetLogEngine, "Bind material type : %s (Failed) -> Bind to default\n", szType);
            MaterialBindType(nMaterial, "default");
        }
    }
    // The folder given for the material file is also the prefix of its texture files.
    LoadMaterialParameters(nMaterial, pRoot, szFolder);
    p->resetDocumentPool();
    EngineLogLine("\n", false, false);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] texture search
// ---------------------------------------------------------------------------------------------------
namespace
{
// Replaces a three-letter extension, or appends one. False when the result does not fit.
bool WithExtension(const char* szName, const char* szExt, char* pOut, size_t nCapacity)
{
    // "wall.bmp" has 8 characters with the dot at 4, so "wall." is kept and "dds" added. A name
    // without a dot in that place gets the extension appended: "wall" becomes "wall.dds" and
    // "a.jpeg" becomes "a.jpeg.dds".
    const size_t n = std::strlen(szName);
    const int nWritten = (n > 4 && szName[n - 4] == '.')
                             ? std::snprintf(pOut, nCapacity, "%.*s%s", int(n - 3), szName, szExt)
                             : std::snprintf(pOut, nCapacity, "%s.%s", szName, szExt);
    return nWritten >= 0 && static_cast<size_t>(nWritten) < nCapacity;
}

int32_t TextureNameTooLong(const char* szName)
{
    AssetLog(e_AssetLogSection1, "Cannot find texture : %.64s... (name too long)\n", szName);
    return -1;
}
} // namespace

int32_t TextureFindAndLoad(int32_t nBitmap, const char* szName)
{
    if (!szName)
        return -1;
    char szLower[1024];
    // Tested before the copy, as a cut name would search for another file.
    if (std::strlen(szName) >= sizeof(szLower))
        return TextureNameTooLong(szName);
    std::snprintf(szLower, sizeof(szLower), "%s", szName);
    for (char* p = szLower; *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    const char* szFolder0 = GetTextureFolder(0) ? GetTextureFolder(0) : "";
    char szPath[2100], szTry[1024];
    // Mode 1 takes the name as it is, mode 2 its dds form, and mode 3 the dds form if that file
    // exists, else the name. Modes 1 and 2 do not check for the file, so a missing one shows up
    // only in TextureLoad. Other modes search the asset folders.
    switch (GetTextureSearchMode())
    {
    case 2:
        if (!WithExtension(szLower, "dds", szTry, sizeof(szTry)))
            return TextureNameTooLong(szLower);
        std::snprintf(szPath, sizeof(szPath), "%s%s", szFolder0, szTry);
        break;
    case 1: std::snprintf(szPath, sizeof(szPath), "%s%s", szFolder0, szLower); break;
    case 3:
        if (!WithExtension(szLower, "dds", szTry, sizeof(szTry)))
            return TextureNameTooLong(szLower);
        std::snprintf(szPath, sizeof(szPath), "%s%s", szFolder0, szTry);
        if (!MorvaEngine::CFile::Exists(szPath, nullptr))
            std::snprintf(szPath, sizeof(szPath), "%s%s", szFolder0, szLower);
        break;
    default:
    {
        bool bFound = FindAssetFile(e_AssetFolderTexture, szLower, szPath, sizeof(szPath));
        for (const char* szExt : {"dds", "tga", "bmp"})
        {
            if (bFound)
                break;
            if (!WithExtension(szLower, szExt, szTry, sizeof(szTry)))
                return TextureNameTooLong(szLower);
            // Each try replaces the name, so "wall.png" goes through "wall.dds", "wall.tga" and
            // "wall.bmp", and the failure message names the last one.
            std::snprintf(szLower, sizeof(szLower), "%s", szTry);
            bFound = FindAssetFile(e_AssetFolderTexture, szLower, szPath, sizeof(szPath));
        }
        if (!bFound)
        {
            char szCwd[1024] = {};
            if (!PlatformGetWorkingFolder(szCwd, sizeof(szCwd)))
                szCwd[0] = 0;
            AssetLog(e_AssetLogSection1, "Cannot find texture : %s (Failed), path %s\n", szLower, szCwd);
            EngineErrorPrintf("Cannot find texture : %s (Failed) path %s\n", szLower, szCwd);
            DebugPrintf("Cannot find texture : %s (Failed) path %s\n", szLower, szCwd);
            return -1;
        }
        break;
    }
    }
    AssetLog(e_AssetLogSection1, "Loading texture : %s", szPath);
    return TextureLoad(nBitmap, szPath);
}

int32_t BitmapFindOrLoad(const char* szPath, const char* szName)
{
    // szName alone is the key. If a bitmap of that name exists it is returned without looking at
    // szPath, even when that names another file.
    const int32_t nFound = BitmapFindByName(szName);
    if (nFound >= 0)
        return nFound;
    const int32_t nBitmap = BitmapCreate(szName);
    return nBitmap >= 0 ? TextureFindAndLoad(nBitmap, szPath) : -1;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] shader files
// ---------------------------------------------------------------------------------------------------
namespace
{
int LoadShader(const char* szName, int nSlot, int nLayoutSlot, bool bPixel)
{
    const char* szKind = bPixel ? "pixel" : "vertex";
    char szFile[600], szPath[1024];
    // "water" becomes "water_p.bin" or "water_v.bin". A null name is replaced by an empty one here
    // so that the message below can still be printed.
    std::snprintf(szFile, sizeof(szFile), "%s%s", szName ? szName : "", bPixel ? "_p.bin" : "_v.bin");
    if (!szName || !FindAssetFile(e_AssetFolderShader, szFile, szPath, sizeof(szPath)))
    {
        AssetLog(e_AssetLogSection1, "Cannot find %s shader file : %s\n", szKind, szFile);
        DebugPrintf("Cannot find %s shader file %s", szKind, szFile);
        return -101;
    }
    DebugPrintf("Loading %s shader file %s", szKind, szPath);
    TrackLoadedShader(bPixel ? kTrackedShaderPixel : kTrackedShaderVertex, szPath, nullptr, nullptr);
    const int n = bPixel ? GetSceneGpu()->CreatePixelShaderFromFile(szPath, nSlot)
                         : GetSceneGpu()->CreateVertexShaderFromFile(szPath, nSlot, nLayoutSlot);
    // -101 means not found, as in the return above. Other results pass to the caller without a
    // message.
    if (n == -101)
    {
        AssetLog(e_AssetLogSection1, "Cannot find %s shader file : %s\n", szKind, szPath);
        DebugPrintf("Cannot find %s shader file %s", szKind, szPath);
    }
    return n;
}
} // namespace

int LoadPixelShader(const char* szName, int nShaderSlot)
{
    // Pixel shaders have no input layout; LoadShader does not use the -1 on this path.
    return LoadShader(szName, nShaderSlot, -1, true);
}

int LoadVertexShader(const char* szName, int nShaderSlot, int nLayoutSlot)
{
    return LoadShader(szName, nShaderSlot, nLayoutSlot, false);
}
