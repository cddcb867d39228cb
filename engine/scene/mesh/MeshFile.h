#pragma once
// Mesh files: binary sequences of tagged chunks (tag u32, size u32 of the body, body), "p3m" files with
// byte-swapped 16-bit vertex components and "cmh" files in native layout. LoadMesh turns one into a filled
// entry of the mesh table (and of the CPU-mesh table) and returns its handle.
//
// Every count, size, number and name length read from a file is checked against the bytes and lists it
// refers to; a bad file fails with its error code, a log line naming the file and the chunk, and leaves the
// mesh's record empty. Loads may run on several job workers at once while threaded loading is on.
#include <cstddef>
#include <cstdint>

#include "engine/scene/mesh/MeshTable.h"

class CMaterialXmlParser;
namespace MorvaEngine
{
class CFile;
}

// Chunk tags (the bytes on disk are the letters in reverse order).
enum EMeshChunkTag : uint32_t
{
    e_ChunkMSH1 = 0x4D534831,
    e_ChunkNNL1 = 0x4E4E4C31,
    e_ChunkBNL1 = 0x424E4C31,
    e_ChunkBBL1 = 0x42424C31,
    e_ChunkMTN1 = 0x4D544E31,
    e_ChunkMTP1 = 0x4D545031,
    e_ChunkDLOD = 0x444C4F44,
    e_ChunkPPK1 = 0x50504B31,
    e_ChunkSTR1 = 0x53545231,
    e_ChunkCPU1 = 0x43505531,
    e_ChunkCST1 = 0x43535431,
    e_ChunkFEND = 0x46454E44,
};

// Error codes of ReadMeshChunks.
enum EMeshFileError : int
{
    e_MeshOk = 0,
    e_MeshHeaderOrMaterial = 1,   // header set-up failed or a material could not be loaded
    e_MeshStreamBeforeHeader = 2,
    e_MeshSubMeshBeforeHeader = 3,
    e_MeshSubMeshCount = 4,       // sub-mesh chunks differ from the header's count
    e_MeshStreamSkip = 5,
    e_MeshStreamSkip2 = 6,
    e_MeshUnknownSkip = 7,
    e_MeshCstSkip = 10,
    e_MeshTruncated = 11,         // a chunk or its body runs past the end of the file
    e_MeshNoEnd = 12,             // the file ends before FEND
    e_MeshTooManyMaterials = 13,  // more than 256 materials
    e_MeshBadNumber = 14,         // a material or node number outside its list
    e_MeshHierarchyTooLarge = 15, // more than 6,144 nodes for the bind block
    e_MeshScratchFull = 16,       // name lists beyond the 192,000-byte scratch area
    e_MeshNameTooLong = 17,       // a CPU1 or MTN1 name of 128 bytes or more
    e_MeshBadDescription = 18,    // inconsistent counts, strides or element lists
    e_MeshRefused = 19,           // the mesh, CPU-mesh or hierarchy table refused the content
};

inline constexpr uint32_t kMeshScratchBytes = 192000;
inline constexpr uint32_t kMeshNameMax = 127; // CPU1 and MTN1 names: at most 127 bytes

MeshHandle LoadMesh(const char* szName);
// The path of a mesh name: its last three characters become "p3m" (mode 1, swapped) or "cmh".
bool ResolveMeshPath(const char* szName, char* pOutPath, char* pOutName, bool* pSwapped, size_t nPathSize,
                     size_t nNameSize);
int ReadMeshChunks(MorvaEngine::CFile* pFile, MeshHandle hMesh, CMaterialXmlParser* pParser, bool bSwapped,
                   const char* szFileName = nullptr);
// Frees a mesh's GPU streams and empties its record: no sub-meshes, streams, bind pose or CPU mesh. The
// handle stays taken; a mesh loaded outside a level, which no level close frees, goes this way.
void MeshRelease(MeshHandle h);
// Empties a mesh record after a failed load, as MeshRelease.
void MeshResetAfterFailure(MeshHandle h);
