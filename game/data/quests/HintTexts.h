#pragma once
// The on-screen hint texts, read from "HintTexts.xml" in the documents folder (in its enciphered form,
// as every data file):
//
//     <HintTexts>
//         <Hint Stage="-1" TextId="TXT_HINT_WORKSHOP"/>
//     </HintTexts>
//
// Each hint names its text by its text-id name and belongs to one progress stage; the shell shows, in turn,
// the hints of the progress table's current stage. Read once at start-up; main thread.
#include <cstdint>
#include <string>
#include <vector>

struct SHintText
{
    int32_t nStage = -1;
    std::string sTextId; // a text-id name of the text tables
};

class CHintTextsXML
{
public:
    static constexpr const char* kFileName = "HintTexts.xml";
    static constexpr int32_t kMaxHints = 64; // further hints are left out, logged

    // Reads the hints of the file; a hint without a text name or with an unreadable stage is skipped and
    // logged. False (and no hints) when the file cannot be read or has no "HintTexts" root.
    bool Load(const char* pPath);
    const std::vector<SHintText>& GetHints() const { return m_Hints; }

private:
    std::vector<SHintText> m_Hints;
};

// Writes the hints in that order; false when the file cannot be written.
bool WriteHintTexts(const char* pPath, const std::vector<SHintText>& hints);
