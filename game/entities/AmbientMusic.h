#pragma once
// The level's ambient music: a mode (1 after leaving a level) and a step every frame. The tracks come
// with the entities; this keeps the mode and counts the steps. Process-wide, main thread.
#include <cstdint>

class CAmbientMusic
{
public:
    static CAmbientMusic& Get();

    void SetMode(int32_t nMode);
    int32_t GetMode() const { return m_nMode; }
    void Update(float fSeconds);

    int32_t m_nUpdates = 0;

private:
    int32_t m_nMode = 0;
};
