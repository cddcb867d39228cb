#pragma once
// An action of the chat bot: a poll or a command handler. The bot relays every channel message to its
// running actions; an action reports when it has finished.
#include <cstdint>

class CIRC;

class CIRCAction
{
public:
    struct ECategory
    {
        enum Type : int32_t
        {
            Schedule = 0,
            Trigger = 1,
            Debug = 2,
        };
    };

    CIRCAction() = default;
    virtual ~CIRCAction() = default;
    CIRCAction(const CIRCAction&) = delete;
    CIRCAction& operator=(const CIRCAction&) = delete;

    virtual const char* GetName() const = 0;
    virtual int32_t GetTitle() const { return -1; }
    virtual int32_t GetDescription() const { return -1; }
    virtual int32_t GetFrequency() const = 0;
    virtual ECategory::Type GetCategory() const = 0;
    virtual void Start() = 0;
    // A chat line (origin, text): true when the action has finished.
    virtual bool OnMessage(const char* pOrigin, const char* pText) = 0;
    virtual bool Update(float fSeconds) = 0;
    // Draws at y; the y below what it drew.
    virtual float Draw(float fSeconds, float y) = 0;

    bool IsIdle() const { return m_nIdle != 0; }

private:
    friend class CIRC;
    CIRCAction* m_pNext = nullptr;
    CIRCAction* m_pPrev = nullptr;
    int32_t m_nIdle = 1;
};
