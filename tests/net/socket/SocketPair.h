#pragma once
// A listener on 127.0.0.1 at a port the system picks, a client connected to it and the accepted end.
#include "net/socket/Socket.h"

struct SSocketPair
{
    Network::Socket listener, client, server;
    bool Open()
    {
        if (!listener.Create(0) || !listener.Listen("127.0.0.1") || listener.GetLocalPort() == 0)
            return false;
        if (!client.Create(0) || !client.Connect("127.0.0.1", listener.GetLocalPort()))
            return false;
        return listener.Poll(60000) && listener.Accept(server);
    }
};
