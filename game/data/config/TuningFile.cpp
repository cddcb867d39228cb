/*
 * Keeps a fixed table of tuning numbers that a text file of key and value lines can override.
 * LoadTuningFile finds the path, CFileVar::Load cuts the file into lines, and ParseLine writes the
 * matching entries, which GetValue reads by index. The position in the name list is the index that
 * callers use, so a name must keep its place, and DefaultValue must agree with that order. The
 * table fills itself with defaults on first use. A small separate record of clears and restarts
 * sits at the end.
 */
#include "game/data/config/TuningFile.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/database/DataMessage.h"
#include "platform/process/CallTrace.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// The names are the file's keys, in Windows-1252.
constexpr const char* kNames[CFileVar::kCount] = {
    "heure aube", // 0
    "heure crepuscule", // 1
    "duree du jour en secondes", // 2
    "heure du jour", // 3
    "inclinaison soleil", // 4
    "angle soleil", // 5
    "NUIT heure ambient", // 6
    "NUIT heure milieu de nuit", // 7
    "NUIT couleur lune R", // 8
    "NUIT couleur lune G", // 9
    "NUIT couleur lune B", // 10
    "NUIT couleur lune intensite", // 11
    "NUIT couleur ambient R", // 12
    "NUIT couleur ambient G", // 13
    "NUIT couleur ambient B", // 14
    "NUIT couleur ambient intensite", // 15
    "AUBE heure debut", // 16
    "AUBE heure rose", // 17
    "AUBE couleur lune R", // 18
    "AUBE couleur lune G", // 19
    "AUBE couleur lune B", // 20
    "AUBE couleur lune intensite", // 21
    "AUBE couleur ambient rose R", // 22
    "AUBE couleur ambient rose G", // 23
    "AUBE couleur ambient rose B", // 24
    "AUBE couleur ambient rose intensite", // 25
    "AUBE couleur soleil R", // 26
    "AUBE couleur soleil G", // 27
    "AUBE couleur soleil B", // 28
    "AUBE couleur soleil intensite", // 29
    "AUBE couleur ambient R", // 30
    "AUBE couleur ambient G", // 31
    "AUBE couleur ambient B", // 32
    "AUBE couleur ambient intensite", // 33
    "JOUR heure plein jour", // 34
    "JOUR couleur soleil R", // 35
    "JOUR couleur soleil G", // 36
    "JOUR couleur soleil B", // 37
    "JOUR couleur soleil intensite", // 38
    "JOUR couleur ambient R", // 39
    "JOUR couleur ambient G", // 40
    "JOUR couleur ambient B", // 41
    "JOUR couleur ambient intensite", // 42
    "JOUR couleur top heure", // 43
    "JOUR couleur top intensite", // 44
    "CREPUSCULE heure debut", // 45
    "CREPUSCULE couleur soleil R", // 46
    "CREPUSCULE couleur soleil G", // 47
    "CREPUSCULE couleur soleil B", // 48
    "CREPUSCULE couleur soleil intensite", // 49
    "CREPUSCULE couleur lune R", // 50
    "CREPUSCULE couleur lune G", // 51
    "CREPUSCULE couleur lune B", // 52
    "CREPUSCULE couleur lune intensite", // 53
    "CREPUSCULE couleur ambient R", // 54
    "CREPUSCULE couleur ambient G", // 55
    "CREPUSCULE couleur ambient B", // 56
    "CREPUSCULE couleur ambient intensite", // 57
    "CREPUSCULE heure orange", // 58
    "CREPUSCULE couleur ambientOrange R", // 59
    "CREPUSCULE couleur ambientOrange G", // 60
    "CREPUSCULE couleur ambientOrange B", // 61
    "CREPUSCULE couleur ambientOrange intensite", // 62
    "FOG Nuit Distance debut", // 63
    "FOG Nuit Distance fin", // 64
    "FOG Nuit couleur R", // 65
    "FOG Nuit couleur G", // 66
    "FOG Nuit couleur B", // 67
    "FOG Nuit couleur A", // 68
    "FOG Aube Distance debut", // 69
    "FOG Aube Distance fin", // 70
    "FOG Aube couleur R", // 71
    "FOG Aube couleur G", // 72
    "FOG Aube couleur B", // 73
    "FOG Aube couleur A", // 74
    "FOG Jour Distance debut", // 75
    "FOG Jour Distance fin", // 76
    "FOG Jour couleur R", // 77
    "FOG Jour couleur G", // 78
    "FOG Jour couleur B", // 79
    "FOG Jour couleur A", // 80
    "FOG Crepuscule Distance debut", // 81
    "FOG Crepuscule Distance fin", // 82
    "FOG Crepuscule couleur R", // 83
    "FOG Crepuscule couleur G", // 84
    "FOG Crepuscule couleur B", // 85
    "FOG Crepuscule couleur A", // 86
    "soleil temps min", // 87
    "soleil temps max", // 88
    "soleil-nuageux transition temps min", // 89
    "soleil-nuageux transition temps max", // 90
    "nuageux static temps max", // 91
    "nuageux-orageux transition temps min", // 92
    "nuageux-orageux transition temps max", // 93
    "orageux temps max", // 94
    "pluie debut temps min", // 95
    "pluie debut temps max", // 96
    "pluie temps min(inclut pluie debut)", // 97
    "pluie temps max(inclut pluie debut)", // 98
    "orageux+pluie-nuageux transition min", // 99
    "orageux+pluie-nuageux transition max", // 100
    "nuageux fin pluie static temps max", // 101
    "nuageux-soleil transition temps min", // 102
    "nuageux-soleil transition temps max", // 103
    "Perso Critique, proche ennemi bonus", // 104
    "Perso Critique, proche ennemi max dist", // 105
    "Perso Critique, malus deplacement", // 106
    "Perso Stamina, temps recover", // 107
    "Perso Stamina, sprint vitesse reduction par sec", // 108
    "Perso Stamina, sprint delay par sec recover apres jauge \xE0" " 0", // 109
    "Perso Stamina, grimper (pourcentage 0-100)", // 110
    "Perso Stamina, grimper delai recover (en sec)", // 111
    "Perso Stamina, melee delai recover (en sec)", // 112
    "Perso Stamina, jauge 0 - sprint facteur vitesse", // 113
    "Perso Stamina, jauge 0 - melee facteur degats", // 114
    "Perso Stamina, jauge 0 - melee facteur stopping power", // 115
    "Perso Stamina, jauge 0 - facteur vitesse curseur des critiques", // 116
    "Perso Last Stand - Temps total", // 117
    "Perso Last Stand - Malus Temps par Hit", // 118
    "Perso Last Stand - Temps min entre 2 hits", // 119
    "Perso mort raid penalit\xE9" " XP difficult\xE9" " normal", // 120
    "Perso mort raid penalit\xE9" " XP difficult\xE9" " hard", // 121
    "Perso mort raid penalit\xE9" " XP difficult\xE9" " insane", // 122
    "Perso mort camp penalit\xE9" " XP difficult\xE9" " normal", // 123
    "Perso mort camp penalit\xE9" " XP difficult\xE9" " hard", // 124
    "Perso mort camp penalit\xE9" " XP difficult\xE9" " insane", // 125
    "Perso mort coop temps r\xE9" "apparition", // 126
    "Perso Jauge pourcentage commence appliquer modificateurs", // 127
    "Perso Jauge manger temps total", // 128
    "Perso Jauge manger 0 damage mel\xE9" "e multiplicateur", // 129
    "Perso Jauge manger 0 vitesse recover stamina", // 130
    "Perso Jauge boire temps total", // 131
    "Perso Jauge boire 0 temps apparition critique multiplicateur", // 132
    "Perso Jauge boire 0 vitesse curseur", // 133
    "Perso Jauge boire 0 pourcentage r\xE9" "ussite multiplicateur", // 134
    "Aggro, Npc Alert", // 135
    "Aggro, Npc Hit", // 136
    "Aggro offset, Distance target", // 137
    "Aggro initiale pour les vagues de NPC", // 138
    "Finish moves pourcentage sant\xE9" "e Npc(0-100)", // 139
    "Perso normal - stopping power", // 140
    "Perso attaquant - stopping power", // 141
    "Map Base Sight", // 142
    "Minimap Sight", // 143
    "Minimap X Ratio", // 144
    "Minimap Y Ratio", // 145
    "Poids, limite par defaut", // 146
    "Poids, course limite poids(%)", // 147
    "Poids, course limite vitesse(%)", // 148
    "Poids, sprint limite poids(%)", // 149
    "Poids, sprint limite vitesse(%)", // 150
    "Poids, grimper limite poids(%)", // 151
    "Poids, grimper limite vitesse(%)", // 152
    "Poids, stamina limite poids(%)", // 153
    "Poids, stamina limite consommation(%)", // 154
    "Poids, chute limite poids(%)", // 155
    "Poids, chute limite d\xE9" "gats(%)", // 156
};

struct SEntry
{
    float fValue;
    // Tells that a line named this entry, not that its value was accepted.
    bool bFound;
};
SEntry s_aEntries[CFileVar::kCount]; // main thread
bool s_bInitialised = false;

// The tests rely on their order, as each later one assumes the earlier ranges are gone. Index 95
// fails the first test and gets 600 from the second, 110 gets 100 from the first, and 138 falls
// through to 6. Testing i <= 103 first would give 600 to entries 0 to 86 as well. Inserting a name
// into the list shifts these ranges.
float DefaultValue(int i)
{
    if (i <= 86 || (i >= 104 && i <= 134))
        return 100.0f;
    if (i <= 103 || (i >= 135 && i <= 137))
        return 600.0f;
    if (i <= 141)
        return 6.0f;
    if (i == 142)
        return 55.0f;
    if (i == 143)
        return 0.0f;
    if (i <= 145)
        return 0.75f;
    return 10.0f;
}

// Called by the functions that touch the entries, so none of them depends on an earlier start-up
// step. After the first run it returns at once and keeps loaded values.
void EnsureInitialised()
{
    if (s_bInitialised)
        return;
    s_bInitialised = true;
    for (int i = 0; i < CFileVar::kCount; ++i)
        s_aEntries[i] = SEntry{DefaultValue(i), false};
}

// One line of the file: "<key>:<value>" sets every entry whose name begins with the key.
void ParseLine(const char* pLine)
{
    // The first colon splits the line; a line without one, such as a blank line or a heading, is
    // skipped.
    const char* pColon = std::strchr(pLine, ':');
    if (!pColon)
        return;
    // The key is not cut out or trimmed; its length limits the comparison below.
    const size_t nKeyLength = static_cast<size_t>(pColon - pLine);
    // The loop does not stop at the first hit, so a short key sets a whole group: "NUIT couleur
    // lune:50" writes entries 8 to 11, and "heure:6" writes 0, 1 and 3. A line that starts with
    // the colon has length 0 and matches every entry.
    for (int i = 0; i < CFileVar::kCount; ++i)
    {
        // Compares bytes, so case and spaces count: a space before the colon makes "heure aube "
        // longer than the name and it no longer matches. Accented letters must be single
        // Windows-1252 bytes; in a UTF-8 file they take two bytes and a key holding one fails.
        if (std::strncmp(kNames[i], pLine, nKeyLength) != 0)
            continue;
        float fValue = 0.0f;
        // sscanf skips leading blanks and ignores what follows the number, so "12.5 text" gives
        // 12.5. In the C locale "0,75" ends at the comma and gives 0. Without any number the old
        // value stays.
        if (std::sscanf(pColon + 1, "%f", &fValue) == 1)
        {
            // Every user divides, compares or loops by these values: one that is not a finite number
            // ("nan", "inf", or out of the float range) keeps the old value.
            if (std::isfinite(fValue))
                s_aEntries[i].fValue = fValue;
            else
                LogPrintf("File Var : %s, value \"%.40s\" is not a finite number, kept\n", kNames[i], pColon + 1);
        }
        // Set even when the value was refused, so Load does not report such an entry as not found.
        // The log line then shows the value that was kept.
        s_aEntries[i].bFound = true;
        LogPrintf("File Var : %s, Updated = %f\n", kNames[i], static_cast<double>(s_aEntries[i].fValue));
    }
}
} // namespace

float CFileVar::GetValue(int nIndex)
{
    // An index outside the table gives 1, not 0, so a caller that divides by the result still gets
    // a finite number.
    if (nIndex < 0 || nIndex >= kCount)
        return 1.0f;
    EnsureInitialised();
    return s_aEntries[nIndex].fValue;
}

const char* CFileVar::GetName(int nIndex)
{
    return nIndex >= 0 && nIndex < kCount ? kNames[nIndex] : nullptr;
}

bool CFileVar::IsFound(int nIndex)
{
    // Filling the table first makes the flags false rather than stale when nothing has been
    // loaded.
    EnsureInitialised();
    return nIndex >= 0 && nIndex < kCount && s_aEntries[nIndex].bFound;
}

bool CFileVar::Load(const char* pPath)
{
    // Must come before parsing: otherwise the first GetValue would fill in the defaults over the
    // loaded values. The table is not reset here, so a second file is laid over the first, and
    // entries it lacks keep their earlier value and their found flag.
    EnsureInitialised();
    MorvaEngine::CFile file;
    if (!pPath || !file.Open(pPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileText, false))
    {
        DataMessage("Can't open file : %s", pPath ? pPath : "(null)");
        return false;
    }
    const std::unique_ptr<char[]> pChunk(new char[kChunkBytes]);
    // One byte more than the capacity, for the terminator.
    char line[kLineCapacity + 1];
    // Kept outside the read loop, so a line split between two chunks is joined in the buffer.
    int nLength = 0;
    int nLineNumber = 1;
    bool bParsing = true;
    // After an overlong line the loop still reads to the end of the file, but the inner loop no
    // longer runs.
    for (uint32_t nRead; (nRead = file.Read(pChunk.get(), kChunkBytes)) > 0;)
    {
        for (uint32_t i = 0; i < nRead && bParsing; ++i)
        {
            const char c = pChunk[i];
            // A line is parsed when its newline arrives, so the last entry of the file needs one
            // too.
            if (c == '\n')
            {
                line[nLength] = '\0';
                ParseLine(line);
                nLength = 0;
                ++nLineNumber;
                continue;
            }
            line[nLength++] = c;
            // Tested after the character is stored, so the longest usable line has kLineCapacity -
            // 1 characters. The line that reaches the limit is dropped whole, while the values set
            // by lines before it stay.
            if (nLength >= kLineCapacity)
            {
                LogPrintf("Tuning file %s: line %d has %d characters or more, the rest of the file is ignored\n",
                          pPath, nLineNumber, kLineCapacity);
                bParsing = false;
            }
        }
    }
    // Runs after a stopped parse as well, so entries that were never reached are named here. They
    // do not change the result: true means the file was opened, not that it was complete.
    for (int i = 0; i < kCount; ++i)
        if (!s_aEntries[i].bFound)
            DataMessage("error reading File Var %s, Var \"%s\" not found", pPath, kNames[i]);
    return true;
}

void CFileVar::ResetToDefaults()
{
    // Dropping the flag forces a refill, which restores every default and clears the found flags.
    s_bInitialised = false;
    EnsureInitialised();
}

bool LoadTuningFile(const char* pName)
{
    TraceCall("LoadTuningFile");
    char path[CFileVar::kPathCapacity];
    // The path buffer is filled even for a null or empty name, but it is then not used: Load gets
    // null, reports the failure and returns false.
    FindInSearchFolders(path, sizeof(path), pName ? pName : "");
    return CFileVar::Load(pName && pName[0] ? path : nullptr);
}

namespace
{
STuningState s_state; // main thread
} // namespace

void ClearTuningState()
{
    // Only the counter moves; the restart count and record stay as they are.
    ++s_state.nStateClears;
}

void RestartTuningRecord()
{
    ++s_state.nRestarts;
    // Each restart puts the first two record entries back to 1 and 0, whatever they held before.
    s_state.anRestartRecord[0] = 1;
    s_state.anRestartRecord[1] = 0;
}

const STuningState& GetTuningState()
{
    // A reference to the live record, so a caller that keeps it sees later clears and restarts.
    return s_state;
}

void ResetTuningState()
{
    // Replaces the whole record with a fresh one, so both counters also return to their initial
    // values.
    s_state = STuningState{};
}
