#pragma once
// Light files "<level path>.lit": the static lights of a level. Little-endian, no padding:
//   u32 header (ignored), u32 count N, then N records of 36 bytes (SLightFileRecord).
// The reader keeps only whole, well-formed records and logs "light file <name>: ..." for anything else.
#include <cstdint>
#include <vector>

struct SLightFileRecord
{
    uint32_t m_nInstanceId = 0; // low 24 bits: the slot in the world's instance table
    uint32_t m_nLayerMask = 3;  // replaced by 3 on load
    float m_aPosition[3] = {};
    float m_aColour[3] = {};
    float m_fRange = 0;         // world units; below 1.0 reads as 10000.0
};
static_assert(sizeof(SLightFileRecord) == 36, "light file records are 36 bytes");

constexpr const char* kLightFileExtension = ".lit";
constexpr int kLightFileMaxLevelPath = 255; // characters of the level path before the extension

enum ELightFileResult
{
    e_LightFileOk = 0,
    e_LightFileMissing,   // could not be opened: no static lights
    e_LightFileDamaged,   // cut short or with bad records: the good records before the damage are kept
    e_LightFileBadName,   // level path too long
};

// "<level path>.lit" into pOut (nCapacity bytes); false, with a log line, when the path is too long.
bool FormatLightFileName(char* pOut, int nCapacity, const char* pLevelPath);
// Reads the records of the file (through the engine's file class, so a packed ".gz" companion works).
// Records with a non-finite position, colour or range are dropped; a count beyond the file's records is
// cut to the records present.
ELightFileResult ReadLightFile(const char* pFileName, std::vector<SLightFileRecord>* pOut);
// Writes a light file of nCount records; false when it cannot be written.
bool WriteLightFile(const char* pFileName, const SLightFileRecord* pRecords, uint32_t nCount, uint32_t nHeader = 0);
// The same with a count field that may differ from the records written (fixtures of damaged files).
bool WriteLightFileWithCountField(const char* pFileName, uint32_t nCountField, const SLightFileRecord* pRecords,
                                  uint32_t nCount, uint32_t nHeader = 0);
