/*
 * Loads the appearance files of the characters and answers bounds-checked queries on them. Load
 * reads the main list and hands each named file to LoadApparence, which fills the slot at
 * m_nCount; the count moves on only after a success, so the loaded characters stay contiguous from
 * 0. Missing parts inside a character file are reported without failing it. The constructor
 * registers the object in a static pointer that Get returns, and the last one constructed wins.
 */
#include "game/data/characters/PersoApparence.h"

#include "game/data/database/DataMessage.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/NameTables.h"
#include "platform/process/CallTrace.h"

#include <tinyxml2.h>

#include <cstring>
#include <utility>

namespace
{
using tinyxml2::XMLElement;

// Does not own the object: the constructor sets it and the destructor clears it.
CPersoApparenceXML* s_pPersoApparence = nullptr; // main thread

// Keeps at most 255 bytes, so a text of 300 loses its last 45. Null becomes an empty string, which
// lets callers pass an attribute without testing it first.
std::string Cut(const char* pText)
{
    return pText ? std::string(pText, strnlen(pText, CPersoApparenceXML::kTextCapacity - 1)) : std::string();
}

// The match is exact, including case. The result is used as an enum value, so each table passed in
// must follow the order of its enum.
int32_t FindName(const char* pText, const char* const* ppNames, int32_t nCount)
{
    for (int32_t i = 0; pText && i < nCount; ++i)
        if (!std::strcmp(pText, ppNames[i]))
            return i;
    return -1;
}

// Appends the "file" of each "Texture" child, up to the capacity; further ones are reported once.
void ReadTextures(std::vector<std::string>& textures, int32_t& nCount, const XMLElement* pList, const char* pPath)
{
    bool bFull = false;
    for (const XMLElement* t = pList->FirstChildElement("Texture"); t; t = t->NextSiblingElement("Texture"))
    {
        const char* pFile = t->Attribute("file");
        if (!pFile)
        {
            DataMessage("Texture without file in custo xml %s", pPath);
            continue;
        }
        if (nCount >= SCustoTextureList::kMaxTextures)
        {
            if (!std::exchange(bFull, true))
                DataMessage("More than %d textures in a list of %s, the others are ignored", SCustoTextureList::kMaxTextures, pPath);
            continue;
        }
        // Brings the vector to the length of the count so that the new text lands at index nCount.
        // The count must not be negative here, since it is converted to a size.
        textures.resize(static_cast<size_t>(nCount));
        textures.push_back(Cut(pFile));
        ++nCount;
    }
}
} // namespace

CPersoApparenceXML::CPersoApparenceXML(const char* pCustoPath, const char* pDataFolder)
{
    TraceCall("CPersoApparenceXML::CPersoApparenceXML");
    // Registered before loading, so Get returns this object during Load and also after a failed
    // one.
    s_pPersoApparence = this;
    if (pCustoPath)
        Load(pCustoPath, pDataFolder);
}

CPersoApparenceXML::~CPersoApparenceXML()
{
    // If another object was constructed since, the pointer belongs to that one and must survive
    // this destructor.
    if (s_pPersoApparence == this)
        s_pPersoApparence = nullptr;
}

CPersoApparenceXML* CPersoApparenceXML::Get()
{
    return s_pPersoApparence;
}

bool CPersoApparenceXML::Load(const char* pCustoPath, const char* pDataFolder)
{
    // Set before the loop below because LoadApparence puts it in front of each file name. The two
    // are joined without a separator, so the folder has to end with one.
    m_sDataFolder = pDataFolder ? pDataFolder : "";
    m_nCount = 0;
    // Clears every slot, not just the ones in use: GetCount accepts any slot up to the capacity
    // and would otherwise still answer from the previous load.
    for (SPersoApparence& character : m_aCharacters)
        character = SPersoApparence{};
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(pCustoPath, doc) != e_CipheredXmlLoaded || !doc.RootElement())
    {
        DataMessage("XML invalid (%s)", pCustoPath ? pCustoPath : "(null)");
        return false;
    }
    bool bFull = false;
    for (const XMLElement* p = doc.RootElement()->FirstChildElement(); p; p = p->NextSiblingElement())
    {
        // The element's name does not matter; one without a "file" attribute is skipped silently.
        const char* pFile = p->Attribute("file");
        if (!pFile)
            continue;
        if (m_nCount >= kMaxCharacters)
        {
            if (!std::exchange(bFull, true))
                DataMessage("More than %d characters in %s, the others are ignored", kMaxCharacters, pCustoPath);
            continue;
        }
        // If the first file loads, the second fails and the third loads, the third takes slot 1
        // and the count ends at 2. An index is therefore not always the position in the list.
        if (LoadApparence(pFile, m_nCount))
            ++m_nCount;
    }
    // True means that the list itself was read, even if no character file could be loaded.
    return true;
}

bool CPersoApparenceXML::LoadApparence(const char* pFile, int32_t nIndex)
{
    // Load stays within this range by itself; the check is for direct callers, whose calls do not
    // change m_nCount.
    if (nIndex < 0 || nIndex >= kMaxCharacters)
        return false;
    const std::string path = m_sDataFolder + (pFile ? pFile : "");
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(path.c_str(), doc) != e_CipheredXmlLoaded)
    {
        DataMessage("XML invalid (%s)", path.c_str());
        return false;
    }
    const XMLElement* pRoot = doc.FirstChildElement("PersoApparence");
    if (!pRoot)
        return false;
    // The slot is reset only once the document and its root are there, so a failed read leaves the
    // earlier record untouched.
    SPersoApparence& r = m_aCharacters[nIndex];
    r = SPersoApparence{};
    // A missing element or attribute leaves its text empty after its message.
    const XMLElement* pMesh = pRoot->FirstChildElement("Mesh");
    if (!pMesh || !pMesh->Attribute("file"))
        DataMessage("No mesh in custo xml ! Is data up to date ?");
    else
        r.sMesh = Cut(pMesh->Attribute("file"));
    const XMLElement* pAnim = pRoot->FirstChildElement("Anim");
    if (!pAnim || !pAnim->Attribute("file"))
        DataMessage("No anim in custo xml ! Is data up to date ?");
    else
        r.sAnim = Cut(pAnim->Attribute("file"));
    const XMLElement* pMover = pRoot->FirstChildElement("Mover");
    if (!pMover || !pMover->Attribute("mesh") || !pMover->Attribute("anim"))
        DataMessage("No mover in custo xml ! Is data up to date ?");
    // A mover with only one of its two files is reported above but still keeps the one it has; the
    // other becomes empty.
    if (pMover)
    {
        r.sMoverMesh = Cut(pMover->Attribute("mesh"));
        r.sMoverAnim = Cut(pMover->Attribute("anim"));
    }
    const XMLElement* pType = pRoot->FirstChildElement("CharacterType");
    if (!pType)
        DataMessage("No mesh type in custo xml ! Is data up to date ?");
    // Without the element, ParseBodyType receives null and its answer replaces the default type.
    r.nCharacterType = ParseBodyType(pType ? pType->GetText() : nullptr);

    static constexpr const char* kTextureTypes[e_CustoTextureListCount] = {"HEAD", "SKIN", "SHIRT", "SHORT", "BOOTS", "ACCESSORY"};
    if (!pRoot->FirstChildElement("TextureList"))
        DataMessage("At least one texture is required by texture list");
    for (const XMLElement* p = pRoot->FirstChildElement("TextureList"); p; p = p->NextSiblingElement("TextureList"))
    {
        const int32_t nType = FindName(p->Attribute("type"), kTextureTypes, e_CustoTextureListCount);
        // An unknown type or a missing original name skips the list without a message.
        if (nType < 0 || !p->Attribute("originalName"))
            continue;
        SCustoTextureList& list = r.aTextures[nType];
        list.sOriginalName = Cut(p->Attribute("originalName"));
        // A list not given yet has the count -1, which ReadTextures could not use as a length.
        // Resetting it also makes a repeated list of the same type replace the earlier one.
        list.nCount = 0;
        list.textures.clear();
        ReadTextures(list.textures, list.nCount, p, path.c_str());
    }
    static constexpr const char* kAccessoryTypes[e_CustoAccessoryListCount] = {"HAIR", "BEARD"};
    for (const XMLElement* p = pRoot->FirstChildElement("AccessoryList"); p; p = p->NextSiblingElement("AccessoryList"))
    {
        const int32_t nType = FindName(p->Attribute("type"), kAccessoryTypes, e_CustoAccessoryListCount);
        if (nType < 0)
            continue;
        SCustoAccessoryList& list = r.aAccessories[nType];
        // Counting starts at 1 because entry 0 stays empty: two accessories take entries 1 and 2
        // and give a count of 3. Of the 32 entries 31 can thus be filled, which is why the message
        // below subtracts one.
        list.nCount = 1;
        bool bFull = false;
        for (const XMLElement* a = p->FirstChildElement("Accessory"); a; a = a->NextSiblingElement("Accessory"))
        {
            if (!a->Attribute("file"))
            {
                DataMessage("Accessory without file in custo xml %s", path.c_str());
                continue;
            }
            if (list.nCount >= SCustoAccessoryList::kMaxAccessories)
            {
                if (!std::exchange(bFull, true))
                    DataMessage("More than %d accessories in a list of %s, the others are ignored",
                                SCustoAccessoryList::kMaxAccessories - 1, path.c_str());
                continue;
            }
            SCustoAccessory& accessory = list.aAccessories[list.nCount];
            accessory.sFile = Cut(a->Attribute("file"));
            ReadTextures(accessory.textures, accessory.nTextureCount, a, path.c_str());
            ++list.nCount;
        }
    }
    return true;
}

int32_t CPersoApparenceXML::GetCount(int32_t nCharacter, int32_t nKind, int32_t nHair, int32_t nBeard) const
{
    // Tested against the capacity, not against the number of loaded characters as in GetApparence.
    if (nCharacter < 0 || nCharacter >= kMaxCharacters)
        return 0;
    const SPersoApparence& r = m_aCharacters[nCharacter];
    // Only the array bounds are checked here; entry 0 is never filled and so has no textures.
    auto accessoryTextures = [](const SCustoAccessoryList& list, int32_t n) {
        return n >= 0 && n < SCustoAccessoryList::kMaxAccessories ? list.aAccessories[n].nTextureCount : 0;
    };
    switch (nKind)
    {
    // Kinds 0 and 1 are skin and head, the reverse of ECustoTextureList, so a kind cannot be used
    // as an index into aTextures. A list that was never given answers -1.
    case 0: return r.aTextures[e_CustoSkin].nCount;
    case 1: return r.aTextures[e_CustoHead].nCount;
    case 2: return r.aTextures[e_CustoShirt].nCount;
    case 3: return r.aTextures[e_CustoShort].nCount;
    case 4: return r.aTextures[e_CustoBoots].nCount;
    case 5: return r.aTextures[e_CustoAccessory].nCount;
    case 6: return r.aAccessories[e_CustoHair].nCount;
    case 7: return accessoryTextures(r.aAccessories[e_CustoHair], nHair);
    case 8: return r.aAccessories[e_CustoBeard].nCount;
    case 9: return accessoryTextures(r.aAccessories[e_CustoBeard], nBeard);
    default: return 0;
    }
}

const SPersoApparence* CPersoApparenceXML::GetApparence(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < m_nCount ? &m_aCharacters[nIndex] : nullptr;
}
