#pragma once
// The appearance choices of the playable characters, read from "CharactersCusto.xml", which names one
// "PersoApparence" file per character: body mesh, animation and mover files, character type, six lists of
// alternative textures (head, skin, shirt, shorts, boots, accessory) and two lists of optional accessories
// (hair, beard) with their own textures. The start-up object is the process's one; read-only once loaded.
// Main thread.
#include <cstdint>
#include <string>
#include <vector>

enum ECustoTextureList : int32_t
{
    e_CustoHead,
    e_CustoSkin,
    e_CustoShirt,
    e_CustoShort,
    e_CustoBoots,
    e_CustoAccessory,
    e_CustoTextureListCount
};

enum ECustoAccessoryList : int32_t
{
    e_CustoHair,
    e_CustoBeard,
    e_CustoAccessoryListCount
};

// Texts keep 255 characters; lists hold 64 textures and 32 accessories (entry 0 of an accessory list
// stays empty).
struct SCustoTextureList
{
    static constexpr int kMaxTextures = 64;
    std::string sOriginalName;
    int32_t nCount = -1; // -1 while the list has not been given
    std::vector<std::string> textures;
};

struct SCustoAccessory
{
    std::string sFile;
    int32_t nTextureCount = 0;
    std::vector<std::string> textures;
};

struct SCustoAccessoryList
{
    static constexpr int kMaxAccessories = 32;
    int32_t nCount = 0; // once given, one more than the accessories
    SCustoAccessory aAccessories[kMaxAccessories];
};

struct SPersoApparence
{
    std::string sMesh;
    std::string sAnim;
    std::string sMoverMesh;
    std::string sMoverAnim;
    SCustoTextureList aTextures[e_CustoTextureListCount];
    SCustoAccessoryList aAccessories[e_CustoAccessoryListCount];
    int32_t nCharacterType = 6;
};

class CPersoApparenceXML
{
public:
    static constexpr const char* kFileName = "CharactersCusto.xml";
    static constexpr int kMaxCharacters = 32;
    static constexpr size_t kTextCapacity = 256; // texts keep 255 characters

    // Becomes the process's one and reads the customisation file at that path, whose character files are
    // relative to the data folder (nothing for a null path).
    explicit CPersoApparenceXML(const char* pCustoPath = nullptr, const char* pDataFolder = "");
    ~CPersoApparenceXML();
    CPersoApparenceXML(const CPersoApparenceXML&) = delete;
    CPersoApparenceXML& operator=(const CPersoApparenceXML&) = delete;
    static CPersoApparenceXML* Get();

    // Clears the characters and reads the file; false when it cannot be loaded ("XML invalid (%s)").
    bool Load(const char* pCustoPath, const char* pDataFolder);
    // Reads one character file (data folder + file) into the record of that index; false when the file
    // cannot be loaded or has no "PersoApparence" root.
    bool LoadApparence(const char* pFile, int32_t nIndex);
    // Kind 0 the skin texture count, 1 head, 2 shirt, 3 short, 4 boots, 5 accessory textures, 6 the hair
    // accessory count, 7 the textures of hair accessory nHair, 8 the beard accessory count, 9 the textures
    // of beard accessory nBeard; 0 for any other kind or an index outside the records.
    int32_t GetCount(int32_t nCharacter, int32_t nKind, int32_t nHair, int32_t nBeard) const;
    int32_t GetCharacterCount() const { return m_nCount; }
    const SPersoApparence* GetApparence(int32_t nIndex) const; // null outside the characters loaded

private:
    std::string m_sDataFolder;
    int32_t m_nCount = 0;
    SPersoApparence m_aCharacters[kMaxCharacters];
};
