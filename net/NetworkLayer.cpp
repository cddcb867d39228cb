#include "net/NetworkLayer.h"

#include "platform/CallTrace.h"

namespace
{
SNetworkLayerRecord s_record; // main thread
} // namespace

void NetworkInit(int32_t nMaxPeers)
{
    TraceCall("NetworkInit");
    ++s_record.nInitCalls;
    s_record.nMaxPeers = nMaxPeers;
}

void NetworkUpdate(int32_t, int32_t, float)
{
    TraceCall("NetworkUpdate");
    ++s_record.nUpdateCalls;
}

void NetworkShutdown()
{
    TraceCall("NetworkShutdown");
    ++s_record.nShutdownCalls;
}

void SelectSocketManager(int32_t nKind)
{
    TraceCall("SelectSocketManager");
    s_record.nSocketManager = nKind;
}

void SetInviteLobby(uint64_t nLobbyId, int32_t nFlag)
{
    TraceCall("SetInviteLobby");
    ++s_record.nInviteCalls;
    s_record.nInviteLobby = nLobbyId;
    s_record.nInviteFlag = nFlag;
}

void NetworkSetStartValues(int32_t nBufferBytes, float fTime)
{
    TraceCall("NetworkSetStartValues");
    s_record.nStartBufferBytes = nBufferBytes;
    s_record.fStartTime = fTime;
}

void NetworkRaiseFrameFlag()
{
    ++s_record.nFrameFlagRaises;
}

const SNetworkLayerRecord& GetNetworkLayerRecord()
{
    return s_record;
}

void ResetNetworkLayerRecord()
{
    s_record = SNetworkLayerRecord{};
}
