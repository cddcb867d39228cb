/*
 * Turns raw scan-code states into a dense array of key states and keeps the table of live
 * keyboards. Each update saves the old state, polls the new one and compares the two to find fresh
 * presses. Constructors enter keyboards in the table and destructors take them out, so the table
 * follows object lifetime. The PC poll also gets the device back after a failed read.
 */
#include "engine/foundation/input/Keyboard.h"

#include "engine/foundation/debug/Log.h"
#include "platform/window/InputPC.h"

#include <cstring>

namespace
{
// The 144 defined scan codes in increasing order.
constexpr uint8_t kDefinedCodes[] = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
    0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24,
    0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x56, 0x57, 0x58, 0x64, 0x65, 0x66, 0x70,
    0x73, 0x79, 0x7B, 0x7D, 0x7E, 0x8D, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x99, 0x9C, 0x9D, 0xA0,
    0xA1, 0xA2, 0xA4, 0xAE, 0xB0, 0xB2, 0xB3, 0xB5, 0xB7, 0xB8, 0xC5, 0xC7, 0xC8, 0xC9, 0xCB, 0xCD, 0xCF, 0xD0,
    0xD1, 0xD2, 0xD3, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE3, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED};
// A key number is an index into this array, so inserting a code renumbers every key after it, and
// kKeyNone must equal the new length.
static_assert(sizeof(kDefinedCodes) == kKeyNone, "144 defined scan codes");

// The inverse of kDefinedCodes, indexed by scan code.
struct SKeyTable
{
    uint8_t aKeyOfCode[256];
    SKeyTable()
    {
        // Filling with 144 first covers the gaps in the list: 0x53 gives key 82, 0x54 and 0x55
        // give 144, and 0x56 gives 83.
        std::memset(aKeyOfCode, kKeyNone, sizeof(aKeyOfCode));
        for (int k = 0; k < kKeyNone; ++k)
            aKeyOfCode[kDefinedCodes[k]] = static_cast<uint8_t>(k);
    }
};
const SKeyTable s_keys;

// Registered keyboards in creation order (main thread).
CKeyboardZozUre* s_apKeyboards[kMaxKeyboards] = {};
int s_nKeyboards = 0;
} // namespace

int KeyOfScanCode(int nScanCode)
{
    return nScanCode >= 0 && nScanCode < 256 ? s_keys.aKeyOfCode[nScanCode] : kKeyNone;
}

int ScanCodeOfKey(int nKey)
{
    // 0 is not a defined code, so it cannot be mistaken for a real key's answer.
    return nKey >= 0 && nKey < kKeyNone ? kDefinedCodes[nKey] : 0;
}

CKeyboardZozUre* CKeyboardZozUre::Create()
{
    if (s_nKeyboards >= kMaxKeyboards)
    {
        MessageBoxPrintf("CKeyboardZozUre :: Create() - too many keyboards");
        return nullptr;
    }
    return new CKeyboardPCZozUre();
}

int CKeyboardZozUre::GetCount()
{
    return s_nKeyboards;
}

CKeyboardZozUre* CKeyboardZozUre::Get(int nIndex)
{
    return nIndex >= 0 && nIndex < s_nKeyboards ? s_apKeyboards[nIndex] : nullptr;
}

void CKeyboardZozUre::DestroyAllKeyboards()
{
    // Ends because each destructor lowers s_nKeyboards; taking the last entry first means nothing
    // has to be shifted.
    while (s_nKeyboards > 0)
        delete s_apKeyboards[s_nKeyboards - 1]; // the destructor takes it off the table
}

CKeyboardZozUre::CKeyboardZozUre()
{
    m_eType = e_Type_Keyboard;
    if (s_nKeyboards >= kMaxKeyboards)
    {
        MessageBoxPrintf("CKeyboardZozUre :: CKeyboardZozUre() - too many keyboards, this one stays unregistered");
        return;
    }
    m_nInstance = s_nKeyboards;
    s_apKeyboards[s_nKeyboards++] = this;
}

CKeyboardZozUre::~CKeyboardZozUre()
{
    // A keyboard that was never registered finds no match here and leaves the table as it is.
    for (int i = 0; i < s_nKeyboards; ++i)
    {
        if (s_apKeyboards[i] != this)
            continue;
        // Closing the gap keeps the entries contiguous and in creation order, which Get relies on
        // when it checks only against the count.
        for (int j = i; j + 1 < s_nKeyboards; ++j)
            s_apKeyboards[j] = s_apKeyboards[j + 1];
        s_apKeyboards[--s_nKeyboards] = nullptr;
        break;
    }
}

void CKeyboardZozUre::ShiftState()
{
    // The copy must come before the clearing, or the previous state would be lost. Current has to
    // start at zero because the PC poll only sets keys that are down and never resets one.
    std::memcpy(m_aPrevious, m_aCurrent, sizeof(m_aCurrent));
    std::memset(m_aCurrent, 0, sizeof(m_aCurrent));
    std::memset(m_aPressed, 0, sizeof(m_aPressed));
}

void CKeyboardZozUre::Update(float)
{
    ShiftState();
    Poll();
    // A key held for several frames counts once: on the second frame both current and previous are
    // 1, which gives 0.
    for (int k = 0; k < kKeyCount; ++k)
        m_aPressed[k] = m_aCurrent[k] && !m_aPrevious[k];
}

float CKeyboardZozUre::GetPressure(int nKey)
{
    if (nKey < 0 || nKey >= kKeyCount)
        return 0.0f;
    return m_aCurrent[nKey] ? GetMaxPressure() : 0.0f;
}

CKeyboardPCZozUre::CKeyboardPCZozUre()
{
    m_bHasSystemDevice = InputSystemAddRefPC();
    m_bReady = m_bHasSystemDevice && GetInputBackendPC().AcquireKeyboard();
}

CKeyboardPCZozUre::~CKeyboardPCZozUre()
{
    GetInputBackendPC().UnacquireKeyboard();
    InputSystemReleasePC();
}

void CKeyboardPCZozUre::Poll()
{
    if (!m_bHasSystemDevice)
        return;
    IInputBackendPC& backend = GetInputBackendPC();
    if (!m_bReady)
    {
        // Acquisition is tried again on every poll until it succeeds; meanwhile all keys read as
        // up, since ShiftState has cleared them.
        if (!backend.AcquireKeyboard())
            return;
        m_bReady = 1;
    }
    uint8_t state[256];
    if (backend.ReadKeyboard(state) != e_InputOk)
    {
        // Dropping the device makes the next poll acquire it again. Keys read as up for this
        // frame, so one still held at the next good read counts as newly pressed.
        backend.UnacquireKeyboard();
        m_bReady = 0;
        std::memset(m_aCurrent, 0, sizeof(m_aCurrent));
        return;
    }
    // Bit 7 is set while a key is down. All undefined codes land in entry 144, so the store needs
    // no test of its own.
    for (int code = 0; code < 256; ++code)
        if (state[code] & 0x80)
            m_aCurrent[s_keys.aKeyOfCode[code]] = 1;
    m_aCurrent[kKeyNone] = 0; // undefined codes never press anything
}
