/*
 * Checks the loading of material XML files, binary material lists, textures and shader files
 * against real files written into the test folder. Most tests write their inputs, create a
 * material by name, load it and read back its draw function, its semantic values or the last log
 * line. The fixture installs a lookup that turns a material type into a draw function and removes
 * it again at teardown. Material lists reach the loader through a reader callback that walks over
 * a byte vector.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "engine/scene/assets/AssetLog.h"
#include "engine/scene/assets/LoadedFileTracker.h"
#include "engine/scene/material/MaterialFile.h"
#include "tests/engine/scene/mesh/MeshTestFixture.h"

namespace
{
int DrawBasic(MorvaEngine::SDrawItem*)
{
    return 0;
}
// Two type names resolve, both to the same function; any other type gives null, so a test can tell
// a bound material from an unbound one.
MorvaEngine::MaterialDrawFunction Library(const char* szType)
{
    return std::strcmp(szType, "basic") == 0 || std::strcmp(szType, "default") == 0 ? &DrawBasic : nullptr;
}

// stb hands over an encoded image in consecutive pieces, so each call appends; the vector must
// start empty for the result to be one valid file.
void ToVector(void* pContext, void* pData, int nSize)
{
    auto* p = static_cast<std::vector<uint8_t>*>(pContext);
    p->insert(p->end(), static_cast<uint8_t*>(pData), static_cast<uint8_t*>(pData) + nSize);
}

// Builds the smallest useful DDS: 4 bytes of magic plus a 124-byte header make 128, and an 8x8
// DXT1 image is 2x2 blocks of 8 bytes, which makes the other 32.
std::vector<uint8_t> SmallDds()
{
    std::vector<uint8_t> a(128 + 32, 0);
    const uint32_t aHeader[] = {0x20534444, 124, 0x1007, 8, 8};
    std::memcpy(a.data(), aHeader, sizeof(aHeader));
    // The pixel format sits at byte 76, after the magic and 72 bytes of header; flag 0x4 says that
    // the four-character code at byte 84 is valid.
    const uint32_t aPixelFormat[] = {32, 0x4};
    std::memcpy(&a[76], aPixelFormat, sizeof(aPixelFormat));
    std::memcpy(&a[84], "DXT1", 4);
    return a;
}

class MaterialFileTest : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        // The lookup is set after the base fixture is up and cleared before it goes down.
        SetMaterialLibraryLookup(&Library);
    }
    void TearDown() override
    {
        SetMaterialLibraryLookup(nullptr);
        AssetTablesTest::TearDown();
    }
    static float Value(int32_t nMaterial, int32_t nOffset, int nComponent = 0)
    {
        const auto* p = static_cast<const float*>(GetMaterialListSemanticValue(EngineSemantic(nOffset), nMaterial));
        // The odd number marks a missing value, so a test can tell nothing stored from a stored
        // zero.
        return p ? p[nComponent] : -12345.0f;
    }
    static std::string LastLine()
    {
        char sz[512];
        GetLastAssetLogLine(sz, sizeof(sz));
        return sz;
    }
};
} // namespace

TEST_F(MaterialFileTest, ParametersTypesAndSuffix)
{
    // The last two parameters, one without a value and one without a semantic, must not make the
    // load fail.
    WriteText("brick.mat", "<material type=\"basic\">"
                           "<parameter semantic=\"ALPHA_MASK\"><float>0.5</float><float4>9 9 9 9</float4></parameter>"
                           "<parameter semantic=\"TRANSPARENCY_TYPE\"><float></float></parameter>"
                           "<parameter semantic=\"HAIR_SPRING\"><float4>1 2</float4></parameter>"
                           "<parameter semantic=\"HAIR_GRAVITY\"/>"
                           "<parameter><float>3</float></parameter>"
                           "</material>");
    // The material is called "brick-material" but the file is brick.mat: the suffix is dropped to
    // form the file name.
    const int32_t m = MaterialCreate("brick-material");
    ASSERT_TRUE(LoadMaterialFile(m, "brick-material", nullptr, nullptr));
    EXPECT_EQ(GetMaterialDrawFunction(m), &DrawBasic);
    EXPECT_EQ(Value(m, e_EngineAlphaMask), 0.5f); // the float wins over the float4
    // An empty float keeps the placeholder.
    EXPECT_EQ(Value(m, e_EngineTransparencyType), 1.1234568e18f);
    // HAIR_SPRING is a float semantic: a float4 value does not fit it.
    EXPECT_EQ(Value(m, 18), -12345.0f);
    // Compares two booleans, so the check holds whether file tracking is on or off: materials are
    // tracked exactly when it is on.
    EXPECT_EQ(GetTrackedMaterialCount() > 0, IsFileTracking());
}

TEST_F(MaterialFileTest, UnknownSemanticNameIsLoggedAndLeftOut)
{
    WriteText("odd.mat", "<material type=\"basic\">"
                         "<parameter semantic=\"ALPHA_MASK\"><float>0.25</float></parameter>"
                         "<parameter semantic=\"NO_SUCH_SEMANTIC\"><float>4</float></parameter>"
                         "</material>");
    const int32_t m = MaterialCreate("odd");
    // An unknown semantic does not fail the load; the only sign of it is the log line.
    ASSERT_TRUE(LoadMaterialFile(m, "odd", nullptr, nullptr));
    EXPECT_EQ(GetMaterialDrawFunction(m), &DrawBasic);
    EXPECT_EQ(Value(m, e_EngineAlphaMask), 0.25f); // the names that exist still take their values
    EXPECT_NE(LastLine().find("Unknown semantic \"NO_SUCH_SEMANTIC\""), std::string::npos) << LastLine();
}

TEST_F(MaterialFileTest, MissingTypeMalformedDocumentsAndFallback)
{
    // A document without a type still loads and keeps its values, but its draw function stays
    // null.
    WriteText("notype.mat", "<material><parameter semantic=\"ALPHA_MASK\"><float>2</float></parameter></material>");
    WriteText("broken.mat", "<material type=\"basic\"><parameter");
    WriteText("wrongroot.mat", "<shader type=\"basic\"/>");
    WriteText("unknown.mat", "<material type=\"shiny\"><texture semantic=\"ALPHA_MASK\"/><texture><file/></texture></material>");
    // The value 7 marks this file, so a later check can tell that the fallback supplied the
    // material.
    WriteText("Default.mat", "<material type=\"basic\"><parameter semantic=\"ALPHA_MASK\"><float>7</float></parameter></material>");

    const int32_t m = MaterialCreate("notype");
    ASSERT_TRUE(LoadMaterialFile(m, "notype", nullptr, nullptr));
    EXPECT_EQ(Value(m, e_EngineAlphaMask), 2.0f);
    EXPECT_EQ(GetMaterialDrawFunction(m), nullptr);

    // Three ways to fail: a document that ends inside a tag, a well-formed one whose root is not a
    // material, and a name without a file.
    for (const char* szName : {"broken", "wrongroot", "absent"})
    {
        SCOPED_TRACE(szName);
        EXPECT_FALSE(LoadMaterialFile(MaterialCreate(szName), szName, nullptr, nullptr));
    }
    // An unknown type binds "default"; textures without a file are left out.
    const int32_t u = MaterialCreate("unknown");
    ASSERT_TRUE(LoadMaterialFile(u, "unknown", nullptr, nullptr));
    EXPECT_EQ(GetMaterialDrawFunction(u), &DrawBasic);

    // A list whose material cannot be loaded takes "Default" in its place.
    std::vector<uint8_t> list = {2, 0, 0, 0, 6, 'b', 'r', 'o', 'k', 'e', 'n', 6, 'n', 'o', 't', 'y', 'p', 'e'};
    // The list bytes are a four-byte little-endian count of 2, then for each name a length byte of
    // 6 and its six letters.
    size_t nAt = 0;
    // Copies n bytes and moves on, or returns false without moving when fewer than n are left. The
    // position never passes the end, so the subtraction cannot wrap.
    auto Read = [](void* pContext, void* pOut, uint32_t n) {
        auto* p = static_cast<std::pair<std::vector<uint8_t>*, size_t*>*>(pContext);
        if (n > p->first->size() - *p->second)
            return false;
        std::memcpy(pOut, p->first->data() + *p->second, n);
        *p->second += n;
        return true;
    };
    std::pair<std::vector<uint8_t>*, size_t*> ctx{&list, &nAt};
    int32_t aIndices[4] = {-1, -1, -1, -1};
    uint32_t nCount = 0;
    ASSERT_EQ(ReadMaterialList({Read, &ctx}, aIndices, &nCount, nullptr), 0);
    EXPECT_EQ(nCount, 2u);
    // "broken" cannot be parsed, so its slot holds the material from Default.mat with 7; "notype"
    // loads as itself with 2. The order of the list is kept.
    EXPECT_EQ(Value(aIndices[0], e_EngineAlphaMask), 7.0f);
    EXPECT_EQ(Value(aIndices[1], e_EngineAlphaMask), 2.0f);
    // Without "Default" the list fails.
    std::filesystem::remove(m_dir / "Default.mat");
    // The reader must go back to the start; otherwise the second read would fail for lack of bytes
    // and not for lack of a fallback.
    nAt = 0;
    EXPECT_EQ(ReadMaterialList({Read, &ctx}, aIndices, &nCount, nullptr), 1);
}

TEST_F(MaterialFileTest, PathListsPrefixTheirFolders)
{
    std::filesystem::create_directories(m_dir / "props");
    WriteText("props/barrel.mat", "<material type=\"basic\"><parameter semantic=\"ALPHA_MASK\"><float>3</float></parameter></material>");
    // Each entry here is a name followed by its folder, "barrel" then "props/", and the loader
    // joins them the other way round into props/barrel.mat.
    std::vector<uint8_t> list = {1, 0, 0, 0, 6, 'b', 'a', 'r', 'r', 'e', 'l', 6, 'p', 'r', 'o', 'p', 's', '/'};
    size_t nAt = 0;
    std::pair<std::vector<uint8_t>*, size_t*> ctx{&list, &nAt};
    auto Read = [](void* pContext, void* pOut, uint32_t n) {
        auto* p = static_cast<std::pair<std::vector<uint8_t>*, size_t*>*>(pContext);
        if (n > p->first->size() - *p->second)
            return false;
        std::memcpy(pOut, p->first->data() + *p->second, n);
        *p->second += n;
        return true;
    };
    int32_t nIndex = -1;
    uint32_t nCount = 0;
    // The caller owns the parser and destroys it after the read. Passing one is optional for
    // ReadMaterialList, which the test above calls with null.
    CMaterialXmlParser* pParser = CreateMaterialXmlParser();
    ASSERT_NE(pParser, nullptr);
    ASSERT_EQ(ReadMaterialPathList({Read, &ctx}, &nIndex, &nCount, pParser), 0);
    DestroyMaterialXmlParser(pParser);
    EXPECT_EQ(Value(nIndex, e_EngineAlphaMask), 3.0f);
    // A list cut short is malformed.
    list.resize(10);
    // Ten bytes are the count, the length byte 6 and only "barre", so the name ends one byte
    // short. The result 2 sets a malformed list apart from the 1 given for a material that cannot
    // be loaded.
    nAt = 0;
    EXPECT_EQ(ReadMaterialPathList({Read, &ctx}, &nIndex, &nCount, nullptr), 2);
}

TEST_F(MaterialFileTest, TexturesAreSharedAndDiffuseBmpClearsTheAlphaMask)
{
    const std::vector<uint8_t> rgba(4 * 4 * 4, 0x80);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(stbi_write_bmp_to_func(&ToVector, &bmp, 4, 4, 4, rgba.data()));
    // Written in lower case although both materials ask for Diffuse_Rock.BMP; the bitmap is later
    // found under the lower-case name, so the loader folds case.
    WriteBytes("diffuse_rock.bmp", bmp);
    WriteText("a.mat", "<material type=\"basic\"><parameter semantic=\"ALPHA_MASK\"><float>1</float></parameter>"
                       "<texture semantic=\"ALPHA_MASK\"><file>Diffuse_Rock.BMP</file></texture></material>");
    WriteText("b.mat", "<material type=\"basic\"><texture><file>Diffuse_Rock.BMP</file></texture></material>");
    const int32_t a = MaterialCreate("a"), b = MaterialCreate("b");
    ASSERT_TRUE(LoadMaterialFile(a, "a", nullptr, nullptr));
    // The file itself sets the mask to 1, so the 0 can only come from the diffuse bmp attached
    // after it.
    EXPECT_EQ(Value(a, e_EngineAlphaMask), 0.0f);
    ASSERT_TRUE(LoadMaterialFile(b, "b", nullptr, nullptr));
    const BitmapHandle hBitmap = BitmapFindByName("diffuse_rock.bmp");
    ASSERT_GE(hBitmap, 0);
    EXPECT_EQ(BitmapGetWidth(hBitmap), 4);
    // Two materials name the same file, yet one bitmap and one texture handle are in use: the
    // second load found the first one's texture.
    EXPECT_EQ(BitmapGetUsedCount(), 1);
    const int32_t hTexture = FindTextureHandleByBitmap(hBitmap);
    EXPECT_EQ(GetTextureHandleUsedCount(), 1);
    int32_t modes[3];
    ASSERT_TRUE(GetTextureHandleAddressModes(hTexture, modes));
    // Neither file says anything about address modes or anisotropy, so these are the values a
    // texture gets by default.
    EXPECT_EQ(modes[1], 2);
    EXPECT_EQ(GetTextureHandleEntry(hTexture)->m_fAnisotropy, 8.0f);
}

TEST_F(MaterialFileTest, TextureSearchModes)
{
    WriteBytes("rock.dds", SmallDds());
    SetTextureSearchMode(2);
    const BitmapHandle h = BitmapCreate("r");
    // The request is for a tga but only rock.dds exists. The width of 8 comes from the DDS header
    // and proves which file was read.
    EXPECT_EQ(TextureFindAndLoad(h, "Rock.TGA"), h);
    EXPECT_EQ(BitmapGetWidth(h), 8);

    // Mode 0 over four folders: only the bmp exists, found after the dds and tga searches fail.
    for (const char* sz : {"f0", "f1", "f2", "f3"})
        std::filesystem::create_directories(m_dir / sz);
    const std::vector<uint8_t> rgba(2 * 2 * 4, 0x10);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(stbi_write_bmp_to_func(&ToVector, &bmp, 2, 2, 4, rgba.data()));
    WriteBytes("f3/wall.bmp", bmp);
    std::vector<std::string> folders;
    for (int i = 0; i < 4; ++i)
        folders.push_back(m_sFolder + "f" + std::to_string(i) + "/");
    // Pointers are taken only once all strings are in the vector, because a growing vector moves
    // its strings and would leave earlier c_str pointers dangling.
    for (int i = 0; i < 4; ++i)
        SetTextureFolder(i, folders[size_t(i)].c_str());
    SetTextureSearchMode(0);
    const BitmapHandle w = BitmapCreate("w");
    EXPECT_EQ(TextureFindAndLoad(w, "Wall.PNG"), w);
    EXPECT_EQ(BitmapGetWidth(w), 2);
    EXPECT_EQ(TextureFindAndLoad(w, "nothing.png"), -1);
    // The extension asked for is replaced during the search and bmp is tried last, so the log
    // names nothing.bmp. A match of rfind at 0 means that the line starts with this text.
    EXPECT_EQ(LastLine().rfind("Cannot find texture : nothing.bmp (Failed), path ", 0), 0u) << LastLine();

    // A name that does not fit the path buffer, whole or with its extension, is refused, not cut short.
    SetTextureSearchMode(2);
    // The first name grows to 1025 characters once a four-character extension such as .dds is
    // added; the second is far too long as it stands.
    for (const std::string& sName : {std::string(1021, 'a'), std::string(2000, 'b')})
    {
        EXPECT_EQ(TextureFindAndLoad(w, sName.c_str()), -1);
        EXPECT_NE(LastLine().find("(name too long)"), std::string::npos) << LastLine();
    }
}

TEST_F(MaterialFileTest, ShaderFiles)
{
    WriteText("water_p.bin", "compiled");
    WriteText("water_v.bin", "compiled");
    EXPECT_EQ(LoadPixelShader("water", 3), 0);
    EXPECT_EQ(LoadVertexShader("water", 3, 1), 0);
    std::string sFolder2 = m_sFolder + "other/";
    SetShaderFolder(1, sFolder2.c_str()); // two folders: existence is tested
    // With two folders a missing file is noticed before loading: the call gives -101 and logs the
    // name with its _p.bin suffix.
    EXPECT_EQ(LoadPixelShader("lava", 4), -101);
    EXPECT_EQ(LastLine(), "Cannot find pixel shader file : lava_p.bin\n");
    // The file is only in the first folder, so a second folder must not hide it.
    EXPECT_EQ(LoadVertexShader("water", 4, 0), 0);
}

// Material files cut short or with a byte changed anywhere: each load either fails or gives a material
// whose draw function and semantic values can be read, and a failed load says so in the log.
TEST_F(MaterialFileTest, MutatedFilesAreRefusedOrGiveAUsableMaterial)
{
    const std::vector<uint8_t> rgba(4 * 4 * 4, 0x80);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(stbi_write_bmp_to_func(&ToVector, &bmp, 4, 4, 4, rgba.data()));
    WriteBytes("diffuse_rock.bmp", bmp);
    const std::string good = "<material type=\"basic\">"
                             "<parameter semantic=\"ALPHA_MASK\"><float>0.5</float></parameter>"
                             "<parameter semantic=\"TRANSPARENCY_TYPE\"><float4>1 2 3 4</float4></parameter>"
                             "<texture semantic=\"ALPHA_MASK\"><file>diffuse_rock.bmp</file></texture>"
                             "</material>";
    const int32_t m = MaterialCreate("mutated");
    ASSERT_GE(m, 0);
    int nLoaded = 0, nRefused = 0;
    // Every variant overwrites the same file and loads into the same material, so a load must also
    // cope with what the previous one left behind.
    auto Try = [&](const std::string& text) {
        WriteText("mutated.mat", text);
        if (!LoadMaterialFile(m, "mutated", nullptr, nullptr))
        {
            ++nRefused;
            EXPECT_NE(LastLine().find("Failed"), std::string::npos) << LastLine();
            return;
        }
        ++nLoaded;
        const auto pDraw = GetMaterialDrawFunction(m);
        // Null is accepted because a material without a type loads with no draw function.
        EXPECT_TRUE(pDraw == nullptr || pDraw == &DrawBasic);
        // The values are not compared, since a changed digit may alter them; reading them must
        // simply work.
        for (int32_t nOffset : {int32_t(e_EngineAlphaMask), int32_t(e_EngineTransparencyType)})
            (void)Value(m, nOffset);
    };
    // Cuts at 0, 3, 6 and so on, which includes the empty file.
    for (size_t n = 0; n < good.size(); n += 3)
        Try(good.substr(0, n));
    const char aBytes[] = {'<', '>', '"', '/', '\0', '\xff', ' ', '9'};
    for (size_t i = 0; i < good.size(); i += 2)
    {
        // Starts from the intact text each time, so exactly one position differs.
        std::string text = good;
        text[i] = aBytes[i % sizeof(aBytes)];
        Try(text);
    }
    // These checks keep the loops from passing without meaning, and they come before the intact
    // file is loaded so that it cannot supply the one success.
    EXPECT_GT(nRefused, 0);
    EXPECT_GT(nLoaded, 0);
    Try(good);
    EXPECT_EQ(Value(m, e_EngineAlphaMask), 0.0f) << "the whole file still loads: its diffuse bitmap clears the mask";
}
