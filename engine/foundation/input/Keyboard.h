#pragma once
// Keyboards. Key n is the n-th of the 144 defined PC scan codes in increasing order (Escape 0x01 is key 0,
// 0x56 is key 83); every other scan code maps to key 144, which is never pressed. Up to 4 keyboards are
// registered process-wide in creation order; the debug keys, the menus and the editor read the first
// one's arrays directly.
#include "engine/foundation/input/InputDevice.h"

constexpr int kKeyCount = 145;     // 144 keys and the never-pressed key
constexpr int kKeyNone = 144;
constexpr int kMaxKeyboards = 4;

// The key number of a PC scan code (0..255); kKeyNone for undefined codes.
int KeyOfScanCode(int nScanCode);
// The scan code of key n (0..143); 0 for other numbers.
int ScanCodeOfKey(int nKey);

class CKeyboardZozUre : public CDevice
{
public:
    // Makes a PC keyboard and registers it; null (with a message) when 4 keyboards exist.
    static CKeyboardZozUre* Create();
    static int GetCount();
    // The keyboard registered at nIndex; null when none.
    static CKeyboardZozUre* Get(int nIndex);
    // Destroys every registered keyboard.
    static void DestroyAllKeyboards();

    void DestroyAll() override { DestroyAllKeyboards(); }
    // Step 1, the poll, then pressed-this-frame = current and not previous.
    void Update(float fFrameSeconds) override;
    // current[key] x the maximum pressure; 0 for numbers outside the keys.
    float GetPressure(int nKey) override;
    // Current to previous; current and pressed-this-frame cleared (the poll while the game is inactive).
    void ShiftState();
    virtual void Poll() = 0;

    bool IsDown(int nKey) const { return nKey >= 0 && nKey < kKeyCount && m_aCurrent[nKey]; }
    bool WasPressed(int nKey) const { return nKey >= 0 && nKey < kKeyCount && m_aPressed[nKey]; }

    uint8_t m_aCurrent[kKeyCount] = {};
    uint8_t m_aPrevious[kKeyCount] = {};
    uint8_t m_aPressed[kKeyCount] = {}; // pressed this frame

protected:
    CKeyboardZozUre();
    ~CKeyboardZozUre() override;
};

// The PC keyboard, read through the platform input layer.
class CKeyboardPCZozUre final : public CKeyboardZozUre
{
public:
    CKeyboardPCZozUre();
    ~CKeyboardPCZozUre() override;
    void Poll() override;

private:
    bool m_bHasSystemDevice = false; // took a reference on the input system
};
