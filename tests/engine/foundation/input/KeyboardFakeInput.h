/*
 * Replaces the input devices and the message box with objects a test can script and inspect. A
 * test sets the public fields of CFakeInputBackend, lets the input system read them, and then
 * checks the counters and recorded calls. CFakeInputScope ties the backend to the lifetime of one
 * test, and CMessageRecorder does the same for message texts.
 */
#pragma once
// A scripted input backend and a message-box recorder for the device tests.
#include "platform/window/InputPC.h"
#include "platform/dialog/MessageBox.h"

#include <cstring>
#include <string>
#include <vector>

namespace inputtest
{
class CFakeInputBackend : public IInputBackendPC
{
public:
    bool AcquireKeyboard() override { return m_bAcquire; }
    void UnacquireKeyboard() override { ++m_nUnacquires; }
    bool AcquireMouse(bool bExclusive) override
    {
        m_bExclusive = bExclusive;
        return m_bAcquire;
    }
    void UnacquireMouse() override { ++m_nUnacquires; }
    EInputResultPC ReadKeyboard(uint8_t aState[256]) override
    {
        // On any other result the caller's array is left untouched.
        if (m_eKeyboardResult == e_InputOk)
            std::memcpy(aState, m_aKeys, 256);
        return m_eKeyboardResult;
    }
    EInputResultPC ReadMouse(SMouseStatePC& out) override
    {
        out = m_Mouse;
        m_Mouse.nMoveX = m_Mouse.nMoveY = m_Mouse.nWheel = 0; // motion is read once
        // A result set by the test holds for one read and then returns to e_InputOk, unlike
        // m_eKeyboardResult, which stays until it is changed.
        EInputResultPC r = m_eMouseResult;
        m_eMouseResult = e_InputOk;
        return r;
    }
    // The position and size are filled in even without a window; only the return value tells the
    // two cases apart.
    bool GetCursorClientPos(int& nX, int& nY, int& nWidth, int& nHeight) override
    {
        nX = m_nCursorX;
        nY = m_nCursorY;
        nWidth = m_nClientWidth;
        nHeight = m_nClientHeight;
        return m_bHasWindow;
    }
    // Moves the scripted cursor too, so the next GetCursorClientPos reports the new place.
    void SetCursorClientPos(int nX, int nY) override
    {
        m_nCursorX = nX;
        m_nCursorY = nY;
        ++m_nWarps;
    }
    bool ReadPad(int nIndex, SPadStatePC& out) override
    {
        // Counted before the connection check, so attempts to read an absent pad show up as well.
        ++m_anPadReads[nIndex];
        if (!m_abPadConnected[nIndex])
            return false;
        out = m_aPads[nIndex];
        return true;
    }
    void SetPadVibration(int nIndex, uint16_t nLeft, uint16_t nRight) override
    {
        m_vibrations.push_back({nIndex, nLeft, nRight});
    }

    // A held key is stored as 0x80. nScanCode must lie between 0 and 255, the range of m_aKeys.
    void Key(int nScanCode, bool bDown) { m_aKeys[nScanCode] = bDown ? 0x80 : 0; }

    struct SVibration
    {
        int nPad;
        uint16_t nLeft, nRight;
    };
    bool m_bAcquire = true;
    int m_nUnacquires = 0;
    bool m_bExclusive = false;
    uint8_t m_aKeys[256] = {};
    EInputResultPC m_eKeyboardResult = e_InputOk;
    SMouseStatePC m_Mouse;
    EInputResultPC m_eMouseResult = e_InputOk;
    bool m_bHasWindow = false;
    int m_nCursorX = 0, m_nCursorY = 0, m_nClientWidth = 1280, m_nClientHeight = 960;
    int m_nWarps = 0;
    bool m_abPadConnected[kMaxPadsPC] = {};
    SPadStatePC m_aPads[kMaxPadsPC];
    int m_anPadReads[kMaxPadsPC] = {};
    std::vector<SVibration> m_vibrations;
};

class CMessageRecorder : public IMessageBoxHandler
{
public:
    CMessageRecorder() { SetMessageBoxHandler(this); }
    ~CMessageRecorder() override { SetMessageBoxHandler(nullptr); }
    int Show(const char*, const char* pText, uint32_t) override
    {
        m_texts.emplace_back(pText);
        return 1;
    }
    // Matches part of a text, so a test need not repeat the whole message.
    bool Saw(const std::string& text) const
    {
        for (const std::string& t : m_texts)
            if (t.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> m_texts;
};

// Installs the fake backend and creates the input system for the test's lifetime.
class CFakeInputScope
{
public:
    CFakeInputScope()
    {
        // Set before the system is created, so that creation already finds the fake.
        SetInputBackendPC(&m_backend);
        InputSystemCreatePC();
    }
    // The destructor body runs before m_backend is destroyed, so the pointer is cleared while the
    // object still exists.
    ~CFakeInputScope() { SetInputBackendPC(nullptr); }
    CFakeInputBackend m_backend;
};
} // namespace inputtest
