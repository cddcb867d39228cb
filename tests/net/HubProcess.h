/*
 * Ties a child process to the lifetime of one object. The constructor starts a worker thread that
 * stays inside the run call while the program lives, then blocks until a port number can be read
 * or the wait ends. The destructor uses that port to ask for the end and then joins the worker,
 * which is how it waits for the process itself. The port is the state both halves share: zero
 * means there is nobody to ask.
 */
#pragma once
// The project's Steam hub (tools/steam_hub) run for a test: started on a free port of 127.0.0.1 (read
// from the port file it writes) and ended by a quit frame.
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "platform/socket/SocketPC.h"
#include "platform/steam/SteamPC.h"
#include "support/RunFolder.h"
#include "ThreadWait.h"

#include <fstream>
#include <string>
#include <thread>

namespace nettest
{
class CHubProcess
{
public:
    explicit CHubProcess(const testsupport::CTempRunFolder& folder)
    {
        char sFolder[4096];
        if (!PlatformGetExecutableFolder(sFolder, sizeof(sFolder)))
            return;
        m_sProgram = std::string(sFolder) + "../../tools/steam_hub/rookfield_steam_hub";
        m_sPortFile = folder.File("hub.port");
        // Both strings must be set before this point, because the worker reads them through the
        // captured pointer.
        m_Thread = std::thread([this] {
            const char* aArgs[] = {"--port-file", m_sPortFile.c_str()};
            RunProgramAndWait(m_sProgram.c_str(), aArgs, 2);
        });
        testwait::WaitUntil([&] {
            // Opened afresh on every try: while the file is missing or still empty the extraction
            // fails, the port stays 0 and the wait goes on.
            std::ifstream file(m_sPortFile);
            unsigned nRead = 0;
            if (file >> nRead)
                m_nPort = uint16_t(nRead);
            return m_nPort != 0;
        });
    }
    ~CHubProcess()
    {
        if (m_nPort)
        {
            const int nSocket = PlatformSocketCreateStream();
            uint32_t nAddress = 0;
            PlatformSocketParseAddress("127.0.0.1", &nAddress);
            if (PlatformSocketConnectNumeric(nSocket, nAddress, m_nPort))
            {
                const uint8_t aQuit[5] = {1, 0, 0, 0, e_HubQuit};
                PlatformSocketSend(nSocket, aQuit, 5);
            }
            PlatformSocketClose(nSocket);
        }
        // Not joinable when the constructor returned early without a folder. A thread still
        // joinable at its destruction would terminate the test program.
        if (m_Thread.joinable())
            m_Thread.join();
    }
    // The worker holds this object's address, so a copy could not take it over.
    CHubProcess(const CHubProcess&) = delete;
    CHubProcess& operator=(const CHubProcess&) = delete;
    // 0 when the hub did not start.
    uint16_t GetPort() const { return m_nPort; }

private:
    std::string m_sProgram, m_sPortFile;
    uint16_t m_nPort = 0;
    std::thread m_Thread;
};
} // namespace nettest
