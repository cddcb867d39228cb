// Program entry: hands the command line to the application shell.
#include "app/startup/GameMain.h"
#include "platform/render/GpuDevice.h"

int main(int argc, char** argv)
{
    // The game draws with OpenGL where a context can be made ("-device" chooses otherwise).
    Gpu::SetDeviceChoice(Gpu::e_DeviceAuto);
    SGameStartup startup;
    for (int i = 1; i < argc; ++i)
        startup.args.emplace_back(argv[i]);
    return GameMain(startup);
}
