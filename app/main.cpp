// Program entry: hands the command line to the application shell.
#include "app/GameMain.h"

int main(int argc, char** argv)
{
    SGameStartup startup;
    for (int i = 1; i < argc; ++i)
        startup.args.emplace_back(argv[i]);
    return GameMain(startup);
}
