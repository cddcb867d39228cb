#pragma once
// The enciphered data files. A data file named "<name>.xml" (or a save named "<name>.sav") lies on disk as
// "<name>.ynm": the same bytes enciphered with RC4 under a key made from the file's base name. There is no
// plain fallback: a data file is found only in its enciphered form.
//
// RC4 under a key that every copy of the game holds only obfuscates the files; it is kept because stored
// files and the peers of a network game rely on it. It is no protection against anyone.
#include <cstddef>
#include <memory>
#include <string>

namespace tinyxml2
{
class XMLDocument;
}

// Mode of the data paths: while it is on, data paths name the enciphered form of a file. Initially off.
void SetEncipheredFileMode(bool bOn);
bool IsEncipheredFileMode();

// The fixed text appended to every key: 19 printable ASCII characters, shared by every reader and writer
// of these files (data, saves, tools). It is a setting so that another data set can use its own; it is
// never logged.
constexpr size_t kCipherKeyTextLength = 19;
inline constexpr const char* kDefaultCipherKeyText = "Rookfield/Data+Key7";
// Takes the text when it is exactly 19 printable ASCII characters; false (text unchanged) otherwise.
bool SetCipherKeyText(const char* pText);
const char* GetCipherKeyText();

// Paths handed to the readers and writers: at least 3 and fewer than 512 characters.
constexpr size_t kMinCipheredPathLength = 3;
constexpr size_t kCipheredPathCapacity = 512;
// Largest enciphered file read (bytes); a larger one is refused with a log line.
constexpr size_t kMaxCipheredFileBytes = 64u << 20;

// Results of LoadCipheredXML besides the XML parser's own codes (tinyxml2::XMLError, 0 on success).
enum ECipheredXmlResult
{
    e_CipheredXmlLoaded = 0,
    e_CipheredXmlMissing = 3, // the parser's "file not found"
};

// The key of a path: its base name (after the later of its last '/' or '\\'), cut at its first '.',
// lower-cased, at most 1023 characters, followed by the key text.
std::string MakeCipherKey(const char* pPath);

// RC4 as published (no keystream bytes dropped): out[i] = in[i] XOR keystream[i]; in and out may be the
// same buffer.
void RC4Crypt(void* pOut, const void* pIn, size_t nLength, const void* pKey, size_t nKeyLength);
// out[i] = in[i] XOR the RC4 keystream of the path's key, for i < nLength. In and out may be the same
// buffer; the cipher state is fresh for every call, so the same call enciphers and deciphers.
void RC4Transform(void* pOut, const void* pIn, size_t nLength, const char* pPath);

// The plain text of the enciphered form of the file (the path with its last three characters replaced by
// "ynm"), zero-terminated, with its length (without the zero) in *pLength when given. Null when the file
// cannot be opened or read, is too large, or the path is shorter than 3 or has 512 characters or more
// (the last two logged). With packed data on, the ".gz" companion is read in its place.
std::unique_ptr<char[]> ReadCipheredFile(const char* pPath, size_t* pLength = nullptr);

// Parses the enciphered form of the file into the document: 0 on success, 3 when the file cannot be read
// (ReadCipheredFile gives null), else the parser's code (for instance a file enciphered under another
// name). Nothing is reported here; each caller reports in its own words.
int LoadCipheredXML(const char* pPath, tinyxml2::XMLDocument& doc);

// Writes the text enciphered into the enciphered form of the path (last three characters replaced by
// "ynm"), without a terminating zero. The bytes go to a temporary file beside it that then replaces the
// file, so a failed write leaves the old file whole. False, with a log line, when it cannot be written.
bool WriteCipheredFile(const char* pPath, const void* pText, size_t nLength);
// Prints the document and writes it with WriteCipheredFile.
bool SaveCipheredXML(const char* pPath, const tinyxml2::XMLDocument& doc);
