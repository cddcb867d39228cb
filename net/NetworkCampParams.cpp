#include "net/NetworkCampParams.h"

namespace Network
{

SCampParams& CNetworkCampParams::GetParams()
{
    static SCampParams s_Params; // main thread
    return s_Params;
}

} // namespace Network
