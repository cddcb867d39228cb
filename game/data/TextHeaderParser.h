#pragma once
// The text headers ("/Layer1/Common.h" and "/Layer1/Local.h" under the layer folder): the names of the
// text ids. Reading their definitions comes later; until then a parse checks the file is there and
// records what it was asked.

class CTextHeaderParser
{
public:
    static constexpr int kPathCapacity = 1024;

    CTextHeaderParser();
    // Parses the header at that path; false, with a log line, when it cannot be read.
    bool Parse(const char* pPath);

    int m_nParseCalls = 0;                  // main thread
    int m_nParsed = 0;                      // parses that found their file
    char m_sLastPath[kPathCapacity] = {};   // the path of the last parse
};
