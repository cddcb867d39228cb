#pragma once
// The in-game level editor as the level load and the game update drive it: made around the level's world
// sectors and loaded once in place of the game's own level reading; each frame a pre-update before the
// level's update, then its update (with the free camera's step while that camera is on) and, after the
// level object's update, its main update; deleted by the level close. The load sequence and the editing
// come with the editor's tools; this counts the steps. Main thread.
#include <cstdint>

class CGameLevel;

class CLevelEditor
{
public:
    // The editor of the level object's sectors (not owned).
    explicit CLevelEditor(CGameLevel* pSectors = nullptr) : m_pSectors(pSectors) {}
    CLevelEditor(const CLevelEditor&) = delete;
    CLevelEditor& operator=(const CLevelEditor&) = delete;

    CGameLevel* GetSectors() const { return m_pSectors; }

    // The editor's load sequence, run once by the level load right after construction.
    void Load();

    void PreUpdate();
    void Update();
    void UpdateFreeCamera();
    void MainUpdate(bool bFreeCamera);

    // Steps taken (tests).
    int32_t m_nLoads = 0;
    int32_t m_nPreUpdates = 0;
    int32_t m_nUpdates = 0;
    int32_t m_nFreeCameraSteps = 0;
    int32_t m_nMainUpdates = 0;
    bool m_bLastFreeCamera = false;

private:
    CGameLevel* m_pSectors = nullptr;
};
