#pragma once
// Chat commands for development: ":vote <poll>" starts the named poll. Only the channel's owner may use
// them, and only when the bot attaches this action (a setting, off by default).
#include <cstddef>
#include <cstdint>

#include "online/chat/IRCAction.h"

class CIRC;
class CIRCActionPool;

class CIRCDebugCommands final : public CIRCAction
{
public:
    static constexpr int32_t kMaxWords = 10;
    static constexpr size_t kTextLength = 1023;

    CIRCDebugCommands(CIRC& bot, CIRCActionPool& pool) : m_Bot(bot), m_Pool(pool) {}

    const char* GetName() const override { return "CIRCDebugCommands"; }
    int32_t GetFrequency() const override { return 4; }
    ECategory::Type GetCategory() const override { return ECategory::Debug; }
    void Start() override {}
    bool OnMessage(const char* pOrigin, const char* pText) override;
    bool Update(float) override { return false; }
    float Draw(float, float y) override { return y; }

private:
    void Vote(char** ppWords, int32_t nWords);

    CIRC& m_Bot;
    CIRCActionPool& m_Pool;
};
