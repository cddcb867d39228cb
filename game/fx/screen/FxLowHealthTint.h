#pragma once
// The low-health tint: a screen amount that grows as the first player's health falls below half, handed to
// the deferred composition (the effect environment's low-health amount), which draws the screen's edges
// toward dark red. One per level, made by the effect manager's Init. Main thread only.
class CLowHealthTint
{
public:
    static constexpr float kSpeed = 0.5f; // per second

    float m_fSpeed = kSpeed;
    float m_fValue = 0.0f;
    float m_fTarget = 0.0f;

    // The level's tint (null outside a level).
    static CLowHealthTint* Get();
    static void Init();
    static void Release();
    // Each frame with the effect delta time: nothing on the menu level; amount 0 without a player; the value
    // steps toward (1 - health ratio) x 0.5 while the first player is active.
    void Update();
};
