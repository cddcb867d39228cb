#pragma once
// CMoverAnim: a character's root-motion animation. Its instance carries the mover mesh (a skeleton whose
// mover bone the animations move) and plays the mover animations; the character follows that bone's
// displacement. Built once per character variant; Start begins an animation on row 0. Main thread.
#include <cstdint>
#include <memory>

class CMorvaInstance;

class CMoverAnim
{
public:
    static constexpr const char* kMoverBone = "SK_Mover";

    CMoverAnim();
    ~CMoverAnim();
    CMoverAnim(const CMoverAnim&) = delete;
    CMoverAnim& operator=(const CMoverAnim&) = delete;

    // The mover mesh and its animation file (data-relative), the bone the animations move and the rows of
    // its player. False (logged) when the mesh cannot be loaded or lacks the bone; the mover then stays
    // idle.
    bool Init(const char* pMesh, const char* pAnim, const char* pBone, int32_t nRows);
    // Plays the animation once on row 0 at that speed; nothing while the mover has no mesh.
    void Start(int32_t nAnim, float fSpeed);
    // 1 while an animation plays on row 0, else 0.
    int32_t GetState() const;
    CMorvaInstance* GetInstance() const { return m_pInstance.get(); }
    int32_t GetBone() const { return m_nBone; }

private:
    std::unique_ptr<CMorvaInstance> m_pInstance;
    int32_t m_nBone = -1;
};
