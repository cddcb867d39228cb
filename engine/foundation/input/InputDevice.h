#pragma once
// The base of every input source. A device is polled once a frame (Update) and answers how hard its
// button n is pressed (GetPressure), from 0 to the global maximum pressure.
#include <cstdint>

class CDevice
{
public:
    enum EType : int32_t
    {
        e_Type_None = 0,
        e_Type_Mouse = 1,
        e_Type_Keyboard = 2,
        e_Type_Surface = 3,
        e_Type_Pad = 11,
        e_Type_Surface2 = 13,
        e_Type_Surface3 = 14,
        e_Type_VirtualPadOnSurface = 15,
        e_Type_Cyberbike = 16,
    };

    virtual ~CDevice() = default;
    // Destroys every device of this object's class (a class-wide operation reached through any instance).
    virtual void DestroyAll() = 0;
    virtual void Update(float fFrameSeconds) = 0;
    // 0 .. GetMaxPressure().
    virtual float GetPressure(int nButton) = 0;

    int32_t GetType() const { return m_eType; }
    int32_t GetInstanceNumber() const { return m_nInstance; }
    bool IsReady() const { return m_bReady != 0; }

    static bool IsSurfaceTypeDevice(int32_t eType);

    int32_t m_eType = e_Type_None;
    int32_t m_nInstance = -1; // devices of the same type created before this one
    uint8_t m_bReady = 0;     // acquired or connected
};

// Global input settings (main thread).
constexpr float kMaxPressure = 1000.0f;
inline float GetMaxPressure() { return kMaxPressure; }
// Stick dead zone, 0.15 unless start-up sets another.
void SetDeadZone(float fDeadZone);
float GetDeadZone();
// x when |x| is at least the dead zone, else 0.
float ApplyDeadZone(float x);
