#pragma once
// Material files (".mat", XML read with the Xerces-C DOM parser), the material lists of mesh files, the
// texture search that turns texture names into files, and the compiled shader files "_v.bin" / "_p.bin".
//
// A mesh load passes its own parser when threaded loading is on; without one the shared parser of the
// loader settings is used, under its own lock. Material creation, the tracker and the texture lookup take
// loader mutexes 2, 5 and 6 while threaded loading is on.
#include <cstdint>

class CMaterialXmlParser;
namespace MorvaEngine
{
class CFile;
}

inline constexpr int kMaxMeshMaterials = 256;

// A DOM parser of its own (validation "always", namespaces on) for one load; null when the XML library is
// not ready (InitXmlParser).
CMaterialXmlParser* CreateMaterialXmlParser();
void DestroyMaterialXmlParser(CMaterialXmlParser* pParser);

// Reader of a mesh file's bytes, bounded to what the chunk holds.
struct SMaterialListSource
{
    // Reads exactly n bytes; false when they are not there.
    bool (*m_pfnRead)(void* pContext, void* pOut, uint32_t n);
    void* m_pContext;
};

// MTN1 / MTP1: pIndices receives each entry's material index. 0, 1 when a material (and its "Default") could
// not be loaded, or 2 for a malformed list (more than kMaxMeshMaterials entries, a name of 128 bytes or more,
// a short read); pCount receives the number of entries.
int ReadMaterialList(const SMaterialListSource& src, int32_t* pIndices, uint32_t* pCount, CMaterialXmlParser* pParser);
int ReadMaterialPathList(const SMaterialListSource& src, int32_t* pIndices, uint32_t* pCount, CMaterialXmlParser* pParser);

bool LoadMaterialFile(int32_t nMaterial, const char* szName, const char* szFolder, CMaterialXmlParser* pParser);

int32_t TextureFindAndLoad(int32_t nBitmap, const char* szName);
int32_t BitmapFindOrLoad(const char* szPath, const char* szName);

// 0, or -101 when the file is not found or the device refuses it.
int LoadPixelShader(const char* szName, int nShaderSlot);
int LoadVertexShader(const char* szName, int nShaderSlot, int nLayoutSlot);
