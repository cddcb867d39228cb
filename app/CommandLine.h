#pragma once
// The command line: the game's one option "+connect_lobby <id>" joins a Steam lobby at start-up.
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
