#pragma once
// The level's render list: the renderer's list of the level's render instances, made by the level load
// once the level's instances exist (filled from the level's dynamic instance table) and deleted by the
// level close. Entries are not owned: an instance destroyed while the list lives leaves it (the list hears
// of every render instance's end). One per level, reached through a process-wide pointer; main thread.
#include <cstdint>
#include <vector>

class CMorvaInstance;

class CLevelRenderList
{
public:
    // The level's list, made empty and published (an existing one is deleted first).
    static CLevelRenderList& Create();
    // Deletes the published list; nothing without one.
    static void Destroy();
    // Null while no level's list exists.
    static CLevelRenderList* Get();

    // Appends an instance (null is ignored).
    void Add(CMorvaInstance* pInstance);
    // Takes every entry of the instance out (an instance destroyed before the level closes).
    void Remove(const CMorvaInstance* pInstance);
    int32_t GetCount() const { return static_cast<int32_t>(m_apInstances.size()); }
    // Null outside 0..count-1.
    CMorvaInstance* GetAt(int32_t nIndex) const;
    // Puts pNew in pOld's entries (an instance that takes another's place, such as a character's new
    // variant); nothing when pOld is not listed. A null pNew takes the entries out.
    void Replace(const CMorvaInstance* pOld, CMorvaInstance* pNew);
    // The renderer's pass over the level's instances, once a frame after the game's own draws: each entry
    // whose draw request is granted (CMorvaInstance::RequestDraw) is submitted (SubmitDraw, the one way a
    // draw is submitted). The count submitted.
    int32_t SubmitRequested();

private:
    CLevelRenderList() = default;
    std::vector<CMorvaInstance*> m_apInstances;
};
