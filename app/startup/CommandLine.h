#pragma once
// The command line: "+connect_lobby <id>" joins a Steam lobby at start-up; "-device gl|memory|auto" chooses
// the render device (auto: OpenGL where a context can be made); "-framepng <file>" saves the last
// presented frame as a PNG when the game closes (scripts/run gives it on headless runs).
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

// The argument after the first "-name" option; empty when the option is absent or ends the line.
std::string FindCommandLineValue(const std::vector<std::string>& args, const char* sName);

// Applies "-device" and "-framepng": the render device choice (left as it is when absent; the game's
// entry sets auto; an unknown name is logged and auto is used) and the path the last frame is saved at.
// Call before the display is made.
void ApplyRenderCommandLine(const std::vector<std::string>& args);
