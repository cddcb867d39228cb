#pragma once
// CWrongPlace: a volume of the level where a player stands where he must not. The level's wrong places form
// a list (newest first) that IsInWrongPlace walks. Main thread.
#include "game/levels/instances/GameObject.h"

class CWrongPlace : public CInstance_Game
{
public:
    ~CWrongPlace() override;
    const char* GetClassName() const override { return "CWrongPlace"; }
    // Base reset, then joins the list.
    void Reset() override;
    // The base's, and with flag 1 the pose of its own skin, whose bone is the volume.
    void UpdateSkeleton(uint32_t nFlags) override;

    // True when the point lies inside the script volume of a wrong place; each place's skeleton is
    // refreshed at most once per frame.
    static bool IsInWrongPlace(const SVec3& vPoint);

private:
    CWrongPlace* m_pNext = nullptr;
    bool m_bListed = false;
};
