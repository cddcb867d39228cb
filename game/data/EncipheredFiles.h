#pragma once
// The enciphered data files: their mode (while it is on, data paths name the enciphered form of a file) and
// the reader of enciphered XML data files. The cipher itself comes with the game data's file layer; until
// then the enciphered form holds the XML as it is. Main thread only.
#include <cstddef>

namespace tinyxml2
{
class XMLDocument;
}

void SetEncipheredFileMode(bool bOn); // initially off
bool IsEncipheredFileMode();

// Results of LoadCipheredXML.
enum ECipheredXmlResult
{
    e_CipheredXmlLoaded = 0,
    e_CipheredXmlMissing = 1,    // neither form could be read
    e_CipheredXmlNotParsed = 2,  // read, but too large or not XML (logged with the path)
};
// Largest XML data file read (bytes).
constexpr size_t kMaxCipheredXmlBytes = 64u << 20;

// Reads the enciphered form of an XML data file (the path with its last three characters replaced by "ynm")
// and parses it into the document; when that form is missing, the file as named (the bundled sample data
// ships plain files). Data paths are matched without regard to case. Non-zero (ECipheredXmlResult) when
// the file is missing or does not parse.
int LoadCipheredXML(const char* pPath, tinyxml2::XMLDocument& doc);
