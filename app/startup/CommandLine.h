#pragma once
// The command line: "+connect_lobby <id>" joins a Steam lobby at start-up; "+direct_start" starts straight
// in play, as host, in the level "+level <path>" names (a level file under the data folder, e.g.
// "Raids/Camp/Camp/save.xml"); "+direct_join <address>" starts the same way as the direct connection's client
// of the host at that address; "-bind <address>" is the local address every plain socket binds (several
// peers on one machine: 127.0.0.2, 127.0.0.3 ...); "-steamhub <address>:<port>" with "-steamuser <id>"
// runs the Steam client's loopback stand-in through that hub as that user; "-device gl|memory|auto" chooses the render device (auto: OpenGL where a
// context can be made); "-framepng <file>" saves the last presented frame as a PNG when the game closes
// (scripts/run gives it on headless runs); "-closeinplay <seconds>" closes the game after that much game time
// in play (CloseInPlay.h); "-pressstart" opens the press-start screen before the title screen
// on the normal start.
#include <cstdint>
#include <string>
#include <vector>

// The arguments after the program name, joined with single blanks.
std::string JoinCommandLine(const std::vector<std::string>& args);

// The first non-zero lobby id given with "+connect_lobby" (the option, one separator character, any
// blanks, an unsigned decimal number); 0 when there is none. Numbers that do not fit 64 bits count as 0.
uint64_t FindConnectLobbyOption(const char* pCommandLine);

// Joins the lobby of FindConnectLobbyOption, when there is one: stores it as the invitation (flag 0) and
// runs the main game's invitation handling. Returns the id (0: nothing done).
uint64_t ParseConnectLobbyOption(const char* pCommandLine);

// The level file given with "+level": the argument after it, when it is at most 511 characters and the
// file can be read and holds a whole XML document under the data folder. Empty otherwise (logged when the
// option was given; the one-line cause, naming the file, also in pRefusal when given).
std::string FindLevelOption(const std::vector<std::string>& args, const char* pDataFolder,
                            std::string* pRefusal = nullptr);

class CMainGame;
// "+direct_start" (or "+direct_join <address>") and "+level": with both (the level valid), the configuration's direct connection is set
// as host, the main game's direct-start flag is set and the level file goes into the level path block,
// which the start-up's level load of kind 3 reads. A "+level" without a valid level gives the normal start.
// "+direct_join" sets the client role and the host address (an address that is missing, over 127
// characters or does not resolve is logged and gives the normal start).
// True when the direct start was set up. A direct start whose "+level" is given but cannot be used (missing,
// cut short, not under the data folder) is refused: false, with the one-line cause naming the file in
// pRefusal. Call after the main game object is made, before its Init.
bool ApplyDirectStartCommandLine(const std::vector<std::string>& args, CMainGame& game,
                                 std::string* pRefusal = nullptr);

// The argument after the first "-name" option; empty when the option is absent or ends the line.
std::string FindCommandLineValue(const std::vector<std::string>& args, const char* sName);

// Applies "-device" and "-framepng": the render device choice (left as it is when absent; the game's
// entry sets auto; an unknown name is logged and auto is used) and the path the last frame is saved at.
// Call before the display is made.
void ApplyRenderCommandLine(const std::vector<std::string>& args);

// The first option of names that is given with no value after it (it ends the line, or an option follows);
// nullptr when each one given has its value.
const char* FindOptionWithoutValue(const std::vector<std::string>& args, const std::vector<const char*>& names);

// The host address given with "+direct_join": empty when the option is absent; false (logged) when it is
// given without an address, with one over 127 characters, or one that does not resolve.
bool FindDirectJoinAddress(const std::vector<std::string>& args, std::string* pAddress);

// Applies "-bind", "-steamhub" and "-steamuser" (each bad value logged and left out). Call before the
// Steam client is started and before any socket is made.
void ApplyNetworkCommandLine(const std::vector<std::string>& args);

// Applies "-pressstart": the normal start's first screen is the press-start screen (left as it is when
// absent). Call before the main game's Init.
void ApplyFrontDoorCommandLine(const std::vector<std::string>& args);
