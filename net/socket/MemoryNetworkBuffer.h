#pragma once
// Network buffers in memory: a sending buffer that keeps the messages written to it, and a receiving
// buffer fed with whole messages, for a peer played inside the process (net/object/ScriptedPeer.h) and for tests
// of the object table. The same message framing as the socket buffers (length, checksum, payload) without
// threads or compression. Both areas are made with the buffer; writing and reading allocate nothing.
// One thread (the main thread).
#include <cstdint>
#include <memory>

#include "net/socket/NetworkBuffer.h"

namespace Network
{

constexpr uint32_t kMemoryBufferBytes = 0x100000;

class CMemoryBufferOut : public INetworkBufferOut
{
public:
    CMemoryBufferOut();
    void BeginWrite() override;
    uint32_t Write(const void* pSrc, uint32_t n) override;
    uint32_t Read(void*, uint32_t) override { return 0; } // a sending buffer is never read
    uint32_t GetMessageSize() const override;
    void EndWrite() override;
    bool CanWrite() const override;
    uint32_t GetFreeSpace() const override;
    void Flush() override {}
    bool ToggleHeaderMode() override { return m_bHeaderMode = !m_bHeaderMode; }

    // The next complete message's payload (null when none): its bytes stay valid until the next write.
    const uint8_t* PeekMessage(uint32_t* pLength) const;
    void PopMessage();
    // Drops every message.
    void Clear();
    // When false the buffer refuses more (CanWrite false), as a full socket buffer does (tests).
    void SetAccepting(bool bAccepting) { m_bAccepting = bAccepting; }

private:
    std::unique_ptr<uint8_t[]> m_pBytes;
    uint32_t m_nRead = 0, m_nFill = 0, m_nHeaderAt = 0;
    bool m_bInMessage = false, m_bHeaderMode = false, m_bAccepting = true;
};

class CMemoryBufferIn : public INetworkBufferIn
{
public:
    CMemoryBufferIn();
    // Queues one message's payload (with its length and checksum); false when it does not fit.
    bool Push(const void* pPayload, uint32_t nLength);
    // Queues raw framed bytes as they would arrive (a forged length or checksum among them).
    bool PushRaw(const void* pBytes, uint32_t nLength);
    void Clear();

    void BeginRead() override;
    uint32_t GetMessageSize() const override { return m_nLeft; }
    uint32_t Read(void* pDst, uint32_t n) override;
    uint32_t Write(const void*, uint32_t) override { return 0; } // a receiving buffer is never written
    uint32_t EndRead() override;
    bool ToggleDiscard() override { return m_bDiscard = !m_bDiscard; }
    bool IsBroken() const override { return m_bBroken; }
    bool IsEmpty() override { return m_nRead == m_nFill; }
    void Flush() override {}
    bool ToggleHeaderMode() override { return m_bHeaderMode = !m_bHeaderMode; }

private:
    std::unique_ptr<uint8_t[]> m_pBytes;
    uint32_t m_nRead = 0, m_nFill = 0;
    uint32_t m_nAt = 0, m_nLeft = 0;
    bool m_bBroken = false, m_bDiscard = false, m_bHeaderMode = false;
};

} // namespace Network
