#pragma once
// The plain socket manager: 64 records over the system's IPv4 stream and datagram sockets
// (platform/SocketPC). See net/socket/SocketManager.h for the threads.
#include <atomic>
#include <cstdint>

#include "net/socket/SocketManager.h"

namespace Network
{

// The maximum datagram this manager reports for datagram sockets: the largest IPv4 UDP payload.
constexpr uint32_t kDatagramMaxMessage = 65507;
// A stream Close reads what the peer still sends until it closes its side; a peer that neither sends nor
// closes for this long is not waited for any more.
constexpr uint32_t kSocketCloseDrainLimitMs = 5000;
constexpr uint32_t kSocketCloseScratch = 1024;
// ... and at most this many bytes: a peer that keeps sending cannot hold the closing thread.
constexpr uint32_t kSocketCloseDrainMaxBytes = 1u << 20;

class SocketManagerPC : public ISocketManager
{
public:
    SocketManagerPC();

    int32_t RegisterSocket(ISocket* pOwner) override;
    void UnregisterSocket(int32_t nIndex) override;
    const void* GetStatusBlock() const override { return &m_nLastError; }
    // A slot of the manager that has nothing to do on any platform.
    void NoOperation() override {}
    void GetPeerName(int32_t nIndex, char* pHost, uint32_t nHostSize, char* pAddress, uint32_t nAddressSize) override;
    bool CreateStreamFrom(int32_t nOther, int32_t nIndex, uint16_t nPort) override;
    bool CreateStream(int32_t nIndex, uint16_t nPort) override;
    bool CreateDatagramFrom(int32_t nOther, int32_t nIndex, uint16_t nLocalPort, uint16_t nRemotePort) override;
    bool CreateDatagram(int32_t nIndex, uint16_t nPort) override;
    bool IsOpen(int32_t nIndex) const override;
    int32_t Close(int32_t nIndex) override;
    bool ConnectNumeric(int32_t nIndex, uint32_t nAddress, uint16_t nPort) override;
    bool Connect(int32_t nIndex, const char* pAddress, uint16_t nPort) override;
    bool SetRemoteNumeric(int32_t nIndex, uint32_t nAddress, uint16_t nPort) override;
    bool SetRemote(int32_t nIndex, const char* pAddress, uint16_t nPort) override;
    bool Accept(int32_t nListenIndex, int32_t nIndex) override;
    int32_t Listen(int32_t nIndex) override;
    int32_t Receive(int32_t nIndex, void* pBuffer, uint32_t nSize) override;
    int32_t Send(int32_t nIndex, const void* pData, uint32_t nLength) override;
    int32_t ReceiveFrom(int32_t nIndex, uint32_t* pAddress, uint16_t* pPort, void* pBuffer, uint32_t nSize) override;
    int32_t ReceiveDatagram(int32_t nIndex, void* pBuffer, uint32_t nSize) override;
    int32_t SendToNumeric(int32_t nIndex, uint32_t nAddress, uint16_t nPort, const void* pData, uint32_t nLength) override;
    int32_t SendTo(int32_t nIndex, const char* pAddress, uint16_t nPort, const void* pData, uint32_t nLength) override;
    int32_t SendDatagram(int32_t nIndex, const void* pData, uint32_t nLength) override;
    bool IsReadable(int32_t nIndex) const override;
    bool IsWritable(int32_t nIndex) const override;
    bool HasError(int32_t nIndex) const override;
    uint32_t GetMaxMessageSize(int32_t nIndex) const override;
    bool GetHostName(char* pBuffer, uint32_t nSize) override;
    int32_t GetLocalAddresses(char** ppBuffers, int32_t nCount, uint32_t nSize) override;
    bool Startup() override;
    bool Poll() override;
    void Cleanup() override {}
    void Shutdown(int32_t nIndex) override;
    bool SetLocalAddress(int32_t nIndex, const char* pAddress) override;
    uint16_t GetLocalPort(int32_t nIndex) const override;
    bool PollOne(int32_t nIndex, int32_t nTimeoutMs) override;
    uint32_t GetState(int32_t nIndex) const override;
    uint32_t GetKind(int32_t nIndex) const override;
    int32_t GetLastError() const override { return m_nLastError; }
    void ClearLastError() override { m_nLastError = 0; }
    const char* GetName() const override { return "SocketManagerPC"; }

    // The local address every created socket binds (network order; 0 any, the default): peers on one
    // machine keep their fixed ports on 127.0.0.2, 127.0.0.3 ... Main thread, before sockets are created.
    void SetBindAddress(uint32_t nAddress) { m_nBindAddress = nAddress; }
    uint32_t GetBindAddress() const { return m_nBindAddress; }
    // The same from dotted text; false (logged, unchanged) when it does not parse. Null or "" is any.
    bool SetBindAddressText(const char* pText);
    // Sockets select was given by the last Poll (tests).
    uint32_t GetLastPollCount() const { return m_nLastPollCount; }

private:
    struct SRecord
    {
        ISocket* pOwner = nullptr;
        std::atomic<uint32_t> nState{e_SocketFree};
        std::atomic<int> nHandle{-1};
        uint32_t nKind = e_SocketKindNone;
        uint32_t nLocalAddress = 0, nRemoteAddress = 0; // network order
        uint16_t nLocalPort = 0, nRemotePort = 0;       // host order
        uint32_t nSendBuffer = 0, nReceiveBuffer = 0, nMaxMessage = 0;
        std::atomic<uint8_t> bReadable{0}, bWritable{0}, bError{0};
        std::atomic<bool> bShut{false};
        std::atomic<bool> bOversizeLogged{false};
    };
    SRecord* Find(int32_t nIndex);
    const SRecord* Find(int32_t nIndex) const;
    void ClearRecord(SRecord& record, bool bKeepOwner);
    bool CreateSystemSocket(SRecord& record, uint32_t nKind);
    // Binds the record's socket to the address and port; a refusal is kept as the last error and logged with
    // the address, the port and the system's cause.
    bool BindRecord(SRecord& record, uint32_t nAddress, uint16_t nPort);

    SRecord m_aRecords[kSocketRecords];
    int32_t m_nLastError = 0;
    uint32_t m_nBindAddress = 0;
    uint32_t m_nLastPollCount = 0;
};

SocketManagerPC& GetSocketManagerPCImpl();

} // namespace Network
