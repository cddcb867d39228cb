#pragma once
// The Steam peer-to-peer socket manager: 64 records, each naming a remote user by its 64-bit id and a
// Steam channel (0 the stream, sent reliably; 1 the datagrams, sent unreliably). Once per network tick
// Poll pulls the received packets into a 1 MB arena and hands them to the records as chains, which the
// receive threads read; packets from users not connected yet queue on the listening records as pending
// requests (with their early data) until the connection layer accepts them.
//
// Threads: Poll, the session-request callback, Accept, Close and the creation operations run on the main
// thread; ReceiveFrom and the sends on the buffer threads. States are atomics; a record's chain changes
// hands through its two events (data-available, chain-consumed).
#include <atomic>
#include <cstdint>
#include <memory>

#include "net/socket/SocketManager.h"
#include "platform/process/KelvarThread.h"

namespace Network
{

constexpr uint32_t kSteamArenaBytes = 0x100000;
constexpr uint32_t kSteamPendingRequests = 32;
constexpr uint32_t kSteamRequestBytes = 10240;
constexpr uint32_t kSteamRequestDataLimit = 10225; // used + length below this: the packet is kept
constexpr uint32_t kSteamNodeBytes = 16;
constexpr uint32_t kSteamStreamMaxMessage = 102400;
constexpr uint32_t kSteamDatagramMaxMessage = 1200;

class SocketManagerSteam : public ISocketManager
{
public:
    SocketManagerSteam();
    ~SocketManagerSteam() override;

    int32_t RegisterSocket(ISocket* pOwner) override;
    void UnregisterSocket(int32_t nIndex) override;
    const void* GetStatusBlock() const override { return &m_nPollCount; }
    // A slot of the manager that has nothing to do on any platform.
    void NoOperation() override {}
    void GetPeerName(int32_t, char*, uint32_t, char*, uint32_t) override {}
    bool CreateStreamFrom(int32_t nOther, int32_t nIndex, uint16_t nPort) override;
    bool CreateStream(int32_t nIndex, uint16_t nPort) override;
    bool CreateDatagramFrom(int32_t nOther, int32_t nIndex, uint16_t nLocalPort, uint16_t nRemotePort) override;
    bool CreateDatagram(int32_t nIndex, uint16_t nPort) override;
    bool IsOpen(int32_t nIndex) const override;
    int32_t Close(int32_t nIndex) override;
    bool ConnectNumeric(int32_t, uint32_t, uint16_t) override { return false; }
    bool Connect(int32_t nIndex, const char* pAddress, uint16_t nPort) override;
    bool SetRemoteNumeric(int32_t, uint32_t, uint16_t) override { return false; }
    bool SetRemote(int32_t nIndex, const char* pAddress, uint16_t nPort) override { return Connect(nIndex, pAddress, nPort); }
    bool Accept(int32_t nListenIndex, int32_t nIndex) override;
    int32_t Listen(int32_t nIndex) override;
    int32_t Receive(int32_t nIndex, void* pBuffer, uint32_t nSize) override;
    int32_t Send(int32_t nIndex, const void* pData, uint32_t nLength) override;
    int32_t ReceiveFrom(int32_t nIndex, uint32_t* pAddress, uint16_t* pPort, void* pBuffer, uint32_t nSize) override;
    int32_t ReceiveDatagram(int32_t nIndex, void* pBuffer, uint32_t nSize) override { return Receive(nIndex, pBuffer, nSize); }
    int32_t SendToNumeric(int32_t, uint32_t, uint16_t, const void*, uint32_t) override { return 0; }
    int32_t SendTo(int32_t, const char*, uint16_t, const void*, uint32_t) override { return 0; }
    int32_t SendDatagram(int32_t nIndex, const void* pData, uint32_t nLength) override;
    bool IsReadable(int32_t nIndex) const override;
    bool IsWritable(int32_t nIndex) const override;
    bool HasError(int32_t) const override { return false; }
    uint32_t GetMaxMessageSize(int32_t nIndex) const override;
    bool GetHostName(char*, uint32_t) override { return false; }
    int32_t GetLocalAddresses(char**, int32_t, uint32_t) override { return 0; }
    bool Startup() override;
    bool Poll() override;
    void Cleanup() override {}
    void Shutdown(int32_t nIndex) override;
    bool SetLocalAddress(int32_t nIndex, const char*) override { return nIndex >= 0 && nIndex < kSocketRecords; }
    uint16_t GetLocalPort(int32_t) const override { return 0; }
    bool PollOne(int32_t nIndex, int32_t) override { return nIndex >= 0 && nIndex < kSocketRecords; }
    uint32_t GetState(int32_t nIndex) const override;
    uint32_t GetKind(int32_t nIndex) const override;
    int32_t GetLastError() const override { return 0; }
    // The relay reports its failures through its session callbacks and keeps no last error to clear.
    void ClearLastError() override {}
    const char* GetName() const override { return "SocketManagerSteam"; }

    // The session-request callback (a user not connected yet asks for a session).
    void OnSessionRequest(uint64_t nUser);
    // A listener's pending requests (tests).
    uint32_t GetPendingCount(int32_t nListenIndex) const;
    uint64_t GetRemote(int32_t nIndex) const;

private:
    struct SNode
    {
        SNode* pNext;
        uint32_t nLength;
        uint32_t nReserved;
    };
    static_assert(sizeof(SNode) == kSteamNodeBytes, "a packet node takes 16 bytes before its payload");
    struct SRequest
    {
        uint64_t nUser = 0;
        alignas(8) uint8_t aData[kSteamRequestBytes];
        uint32_t nUsed = 0;
        SNode* pLast = nullptr;
    };
    struct SRecord
    {
        ISocket* pOwner = nullptr;
        std::atomic<uint32_t> nState{e_SocketFree};
        std::unique_ptr<SRequest[]> pRequests; // made when the record first listens
        uint32_t nRequestCount = 0, nRequestHead = 0;
        uint64_t nRemote = 0;
        uint32_t nChannel = 0;
        std::atomic<uint32_t> nReadableMirror{0};
        uint32_t nWritable = 0;
        SNode* pChain = nullptr;
        SNode* pChainLast = nullptr;
        uint32_t nOffset = 0;
        std::unique_ptr<CKelvarEvent> pDataAvailable, pChainConsumed;
        std::atomic<int32_t> nReaders{0};
    };
    SRecord* Find(int32_t nIndex);
    const SRecord* Find(int32_t nIndex) const;
    void ClearRecord(SRecord& record, uint32_t nState);
    SRequest* FindOrAddRequest(SRecord& listener, uint64_t nUser);

    SRecord m_aRecords[kSocketRecords];
    std::unique_ptr<uint8_t[]> m_pPollArena, m_pAcceptArena;
    uint32_t m_nPollOffset = 0, m_nAcceptOffset = 0;
    uint64_t m_nLastRefused = 0; // the last user whose session request was refused (logged once in a row)
    uint32_t m_nPollCount = 0;
};

SocketManagerSteam& GetSocketManagerSteamImpl();

} // namespace Network
