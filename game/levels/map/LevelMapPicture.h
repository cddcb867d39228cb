#pragma once
// The level editor's map-picture export: while an export is asked for (a target and a file name), each
// frame's draw-list layer 30 is drawn into the picture's own 2048 x 2048 target, shown on the back buffer
// and written to the named file as a 24-bit BMP.
//
// One process-wide object reached through a global pointer that the level editor sets (null when there is
// none); setting it installs its draw step at the end of the frame's pass sequence. The editor writes the
// fields on the main thread while nothing draws; Draw runs on the drawing thread.
#include <cstdint>

struct RenderTargetPoolEntry;

class LevelMapPicture
{
public:
    static constexpr int32_t kSize = 2048;          // pixels a side of the editor's target
    static constexpr int32_t kFileNameCapacity = 512;

    // The editor's target (engine format 2), null before it makes one.
    RenderTargetPoolEntry* m_pTarget = nullptr;

    // The file to write; a longer name is refused (false, logged) and the name stays empty.
    bool SetFileName(const char* szFileName);
    const char* GetFileName() const { return m_szFileName; }

    // Nothing unless the target exists, the file name is not empty and layer 30 holds commands; then the
    // layer drawn into the target, the target copied to the back buffer and written to the file.
    void Draw();

    // What the export did: the draws that wrote a file, the last file written, write failures.
    int32_t GetExportCount() const { return m_nExports; }
    const char* GetLastWrittenFile() const { return m_szLastWritten; }
    int32_t GetWriteFailures() const { return m_nWriteFailures; }

private:
    char m_szFileName[kFileNameCapacity] = {};
    char m_szLastWritten[kFileNameCapacity] = {};
    int32_t m_nExports = 0;
    int32_t m_nWriteFailures = 0;
};

LevelMapPicture* GetLevelMapPicture();
// Publishes the object (null: none) and installs or removes its frame step.
void SetLevelMapPicture(LevelMapPicture* pPicture);
