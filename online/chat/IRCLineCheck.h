#pragma once
// The check every line from an IRC server passes before the IRC library reads it: the library trusts a
// line's shape (a numeric of three digits followed by its parameters, a prefix followed by a command, the
// parameters a command's handler reads) and reads past its end or through a null pointer otherwise.
#include <cstddef>

namespace IRC
{
inline constexpr size_t kMaxServerLine = 510; // characters of a server line without its line end

// Whether the line (without its line end) is one the library reads safely: not empty, at most 510
// characters without a NUL, CR or LF; a prefix (":name") followed by one space and a command; a command
// followed by a space and at least one parameter; a numeric of exactly three digits other than "000"; a
// named command the library answers with an origin (NICK, JOIN, PART, QUIT, MODE, TOPIC, KICK, INVITE,
// PRIVMSG) only with a prefix; PRIVMSG and NOTICE with a target and a text, whose client-to-client form
// (between two 0x01) is closed and is no DCC offer.
bool IsUsableServerLine(const char* pLine, size_t nLength);
} // namespace IRC
