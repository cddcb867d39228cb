// Script program files: loader with its checks, writer and assembler.
#include "engine/media/script/ScriptProgram.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/media/script/ScriptMachine_local.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kMagic = 0x5243535Au; // "ZSCR"
constexpr uint32_t kVersion = 1;          // without texts
constexpr uint32_t kVersionTexts = 2;     // with the texts after the constants
// Also bounds the memory one table may ask for: 2^24 words of 4 bytes are 64 MiB.
constexpr uint32_t kMaxCount = 1u << 24; // any table of a program


// Operand roles per opcode, one letter per operand: t jump/timer target, v variable, w variable or none,
// k constant, V volume, C collision, o object, r register, n event value count, - anything.
const char* Roles(uint32_t nOp)
{
    // The letters follow the operand order, starting at the word after the opcode. A string must
    // not have more letters than the opcode has operand words in g_aScriptOpLength, because
    // Validate reads one word per letter and has checked only that length. An opcode without a
    // case gets no operand checks.
    switch (nOp)
    {
    case 3: case 25: return "-";
    case 4: return "k";
    case 5: return "v";
    case 6: return "w";
    case 22: case 23: case 61: return "t";
    case 24: case 26: return "-t";
    case 28: case 64: return "n";
    case 29: case 30: case 31: case 32: case 33: case 48: case 49: case 50: return "V";
    case 34: return "Vt";
    case 35: case 36: return "r";
    case 37: case 38: case 45: case 46: return "V-";
    case 39: case 40: case 41: case 42: case 51: case 52: case 53: return "C";
    case 44: return "VV";
    case 54: case 55: case 56: return "C-";
    case 58: case 59: return "o";
    case 60: return "VV-";
    default: return "";
    }
}

// nCount little-endian words into out.
bool ReadWords(LittleEndian::CReader& reader, std::vector<uint32_t>& out, uint32_t nCount)
{
    const uint8_t* p = nullptr;
    // Both the cap and the bytes present are checked before the resize, so a false count in the
    // file fails without allocating for it.
    if (nCount > kMaxCount || !reader.Take(size_t(nCount) * 4, p))
        return false;
    out.resize(nCount);
    for (uint32_t k = 0; k < nCount; ++k)
        out[k] = LittleEndian::LoadU32(p + 4 * size_t(k));
    return true;
}

void Put(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first, whatever the host's byte order: kMagic comes out as 5A 53 43 52, which
    // reads "ZSCR" in the file.
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
}
} // namespace

bool CScriptProgramData::Validate() const
{
    const uint32_t nSize = uint32_t(m_Code.size());
    const uint32_t nObjects = uint32_t(m_ObjectEntries.size());
    // One mark per code word, set where an instruction begins. A whole pass is spent on it before
    // any operand is checked, because a jump may point forward to code not walked yet.
    std::vector<uint8_t> isStart(nSize, 0);
    for (uint32_t ip = 0; ip < nSize;)
    {
        const uint32_t nOp = m_Code[ip];
        if (nOp >= kScriptOpcodeCount)
        {
            LogPrintf("Script program: bad opcode %u at offset %u", nOp, ip);
            return false;
        }
        // Compares with the words left instead of adding to ip, so the sum cannot wrap. With 10
        // words, a two-word instruction at offset 9 is refused, since 2 > 1.
        if (g_aScriptOpLength[nOp] > nSize - ip)
        {
            LogPrintf("Script program: instruction %u at offset %u runs past the code", nOp, ip);
            return false;
        }
        isStart[ip] = 1;
        ip += g_aScriptOpLength[nOp];
    }
    // The first pass proved every opcode and length, so this walk can index the length table and
    // the operands without testing them again.
    for (uint32_t ip = 0; ip < nSize; ip += g_aScriptOpLength[m_Code[ip]])
    {
        const uint32_t nOp = m_Code[ip];
        const char* pRoles = Roles(nOp);
        for (uint32_t k = 0; pRoles[k]; ++k)
        {
            const uint32_t v = m_Code[ip + 1 + k];
            bool bOk = true;
            switch (pRoles[k])
            {
            // The size test must come first because isStart has just nSize entries. A target equal
            // to the code size is refused, and so is one that lands on an operand word.
            case 't': bOk = v < nSize && isStart[v]; break;
            case 'v': bOk = v < m_VariableValues.size(); break;
            // Either a real variable, or a word whose index bits say "none"; the bits outside the
            // mask are not looked at in that case.
            case 'w': bOk = v < m_VariableValues.size() || (v & kScriptIndexMask) == kScriptNoVariable; break;
            case 'k': bOk = v < m_Constants.size(); break;
            case 'V': bOk = v < m_VolumeDependents.size(); break;
            case 'C': bOk = v < m_CollisionDependents.size(); break;
            // Opcode 59 accepts any object number; 58, the other opcode with this role, must name
            // an entry of the object table.
            case 'o': bOk = nOp == 59 || v < nObjects; break;
            case 'r': bOk = v <= 1; break;
            case 'n': bOk = v >= 1 && v <= 11; break;
            default: break;
            }
            if (!bOk)
            {
                LogPrintf("Script program: operand %u (%u) of instruction %u at offset %u is out of range", k + 1, v,
                          nOp, ip);
                return false;
            }
        }
        // The body starts right after the opcode and its two operands. For a for-each at offset 10
        // the operands are words 11 and 12, so an instruction must begin at 13.
        if (nOp == 34 && (ip + 3 >= nSize || !isStart[ip + 3]))
        {
            LogPrintf("Script program: for-each at offset %u has no body", ip);
            return false;
        }
    }
    for (uint32_t i = 0; i < nObjects; ++i)
    {
        const uint32_t e = m_ObjectEntries[i];
        // Each object must begin with the jump (opcode 22) that BeginObject writes, and entries
        // must strictly rise, so two objects can neither share an entry nor be listed out of code
        // order. The size test guards the two lookups after it.
        if (e >= nSize || !isStart[e] || m_Code[e] != 22 || (i > 0 && e <= m_ObjectEntries[i - 1]))
        {
            LogPrintf("Script program: object %u has a bad entry %u", i, e);
            return false;
        }
    }
    // Dependents are object indices, so each must be below the object count. An empty list is
    // fine.
    auto checkDeps = [&](const std::vector<std::vector<uint32_t>>& lists, const char* pWhat) {
        for (size_t i = 0; i < lists.size(); ++i)
            for (uint32_t o : lists[i])
                if (o >= nObjects)
                {
                    LogPrintf("Script program: %s %zu depends on object %u of %u", pWhat, i, o, nObjects);
                    return false;
                }
        return true;
    };
    if (m_Texts.size() > kMaxCount)
    {
        LogPrintf("Script program: %zu texts refused", m_Texts.size());
        return false;
    }
    // GetProgram hands the texts out as plain C strings, so a zero byte inside one would cut it
    // short for whoever reads it.
    for (size_t i = 0; i < m_Texts.size(); ++i)
        if (m_Texts[i].empty() || m_Texts[i].size() > kScriptMaxTextLength ||
            m_Texts[i].find('\0') != std::string::npos)
        {
            LogPrintf("Script program: text %zu is empty, longer than %u bytes or holds a zero byte", i,
                      kScriptMaxTextLength);
            return false;
        }
    // The low 32 bits of a text reference are the index into the texts. In a program without
    // texts, any constant that has the form of a reference is therefore refused.
    for (size_t k = 0; k < m_Constants.size(); ++k)
        if (ScriptIsTextReference(uint64_t(m_Constants[k])) && uint32_t(uint64_t(m_Constants[k])) >= m_Texts.size())
        {
            LogPrintf("Script program: constant %zu names text %u of %zu", k, uint32_t(uint64_t(m_Constants[k])),
                      m_Texts.size());
            return false;
        }
    // GetProgram walks both tables with one index, so their sizes must agree.
    if (m_VariableDependents.size() != m_VariableValues.size())
    {
        LogPrintf("Script program: variable tables of different sizes");
        return false;
    }
    return checkDeps(m_VariableDependents, "variable") && checkDeps(m_VolumeDependents, "volume") &&
           checkDeps(m_CollisionDependents, "collision");
}

bool CScriptProgramData::LoadFromMemory(const uint8_t* pBytes, size_t nSize)
{
    *this = CScriptProgramData();
    LittleEndian::CReader r(pBytes, nSize);
    uint32_t nMagic = 0, nVersion = 0, aCounts[6] = {};
    bool bOk = r.ReadU32(nMagic) && r.ReadU32(nVersion);
    // After the first failed read the && skips the rest, so the counts are used only if the header
    // was read in full.
    for (uint32_t& c : aCounts)
        bOk = bOk && r.ReadU32(c);
    if (!bOk || nMagic != kMagic || (nVersion != kVersion && nVersion != kVersionTexts))
    {
        LogPrintf("Script program: not a script program (%zu bytes)", nSize);
        return false;
    }
    for (uint32_t c : aCounts)
        if (c > kMaxCount)
        {
            LogPrintf("Script program: table of %u entries refused", c);
            return false;
        }
    // Empties the whole object, so a failed load leaves no half-filled tables behind. It returns
    // false so that callers can write "return fail(...)".
    auto fail = [&](const char* pWhat) {
        LogPrintf("Script program: truncated in its %s", pWhat);
        *this = CScriptProgramData();
        return false;
    };
    if (!ReadWords(r, m_Code, aCounts[0]))
        return fail("code");
    if (!ReadWords(r, m_ObjectEntries, aCounts[1]))
        return fail("object table");
    auto readDeps = [&](std::vector<uint32_t>& deps) {
        uint32_t n = 0;
        return r.ReadU32(n) && ReadWords(r, deps, n);
    };
    // A variable takes at least 8 bytes, its value and its dependent count. With 80 bytes left, 11
    // variables are refused before the tables are resized.
    if (r.Left() / 8 < size_t(aCounts[2]))
        return fail("variables");
    m_VariableValues.resize(aCounts[2]);
    m_VariableDependents.resize(aCounts[2]);
    for (uint32_t i = 0; i < aCounts[2]; ++i)
    {
        uint32_t v = 0;
        if (!r.ReadU32(v) || !readDeps(m_VariableDependents[i]))
            return fail("variables");
        m_VariableValues[i] = int32_t(v);
    }
    // Each volume and each collision needs at least its 4-byte dependent count. With 40 bytes
    // left, 6 volumes and 5 collisions make 11 > 10 and are refused. The size_t operand makes the
    // sum wide.
    if (r.Left() / 4 < size_t(aCounts[3]) + aCounts[4])
        return fail("triggers");
    m_VolumeDependents.resize(aCounts[3]);
    for (auto& d : m_VolumeDependents)
        if (!readDeps(d))
            return fail("volumes");
    m_CollisionDependents.resize(aCounts[4]);
    for (auto& d : m_CollisionDependents)
        if (!readDeps(d))
            return fail("collisions");
    if (r.Left() / 8 < aCounts[5])
        return fail("constants");
    m_Constants.resize(aCounts[5]);
    // The bytes go straight into int64_t without conversion, which matches WriteToMemory (low word
    // first) on a little-endian host.
    r.ReadBytes(m_Constants.data(), size_t(aCounts[5]) * 8); // the bytes are there: checked above
    if (nVersion == kVersionTexts)
    {
        uint32_t nTexts = 0;
        if (!r.ReadU32(nTexts) || r.Left() / 5 < nTexts) // a length and at least one byte each
            return fail("texts");
        m_Texts.resize(nTexts);
        for (std::string& text : m_Texts)
        {
            uint32_t nLength = 0;
            const uint8_t* p = nullptr;
            if (!r.ReadU32(nLength) || nLength == 0 || nLength > kScriptMaxTextLength || !r.Take(nLength, p))
                return fail("texts");
            text.assign(reinterpret_cast<const char*>(p), nLength);
        }
    }
    // Runs last because operands, constants and dependents refer to tables that come later in the
    // file.
    if (!Validate())
    {
        *this = CScriptProgramData();
        return false;
    }
    return true;
}

bool CScriptProgramData::LoadFile(const char* pPath)
{
    std::FILE* f = pPath ? std::fopen(pPath, "rb") : nullptr;
    if (!f)
    {
        LogPrintf("Script program: cannot open \"%s\"", pPath ? pPath : "");
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t aBuf[4096];
    size_t n = 0;
    while ((n = std::fread(aBuf, 1, sizeof(aBuf), f)) > 0 && bytes.size() < (size_t(kMaxCount) * 4))
        bytes.insert(bytes.end(), aBuf, aBuf + n);
    std::fclose(f);
    return LoadFromMemory(bytes.data(), bytes.size());
}

void CScriptProgramData::WriteToMemory(std::vector<uint8_t>& out) const
{
    out.clear();
    Put(out, kMagic);
    // A program without texts is written as version 1 and ends after its constants; the loader
    // reads a text count for version 2 alone.
    Put(out, m_Texts.empty() ? kVersion : kVersionTexts);
    // The six counts must stay in the order in which LoadFromMemory fills aCounts, and the tables
    // below in the order in which it reads them.
    Put(out, uint32_t(m_Code.size()));
    Put(out, uint32_t(m_ObjectEntries.size()));
    Put(out, uint32_t(m_VariableValues.size()));
    Put(out, uint32_t(m_VolumeDependents.size()));
    Put(out, uint32_t(m_CollisionDependents.size()));
    Put(out, uint32_t(m_Constants.size()));
    for (uint32_t w : m_Code)
        Put(out, w);
    for (uint32_t w : m_ObjectEntries)
        Put(out, w);
    auto putDeps = [&](const std::vector<uint32_t>& d) {
        Put(out, uint32_t(d.size()));
        for (uint32_t o : d)
            Put(out, o);
    };
    for (size_t i = 0; i < m_VariableValues.size(); ++i)
    {
        Put(out, uint32_t(m_VariableValues[i]));
        // A variable without a dependent list is written with a count of 0, which keeps the file
        // readable when the second table is shorter.
        putDeps(i < m_VariableDependents.size() ? m_VariableDependents[i] : std::vector<uint32_t>{});
    }
    for (const auto& d : m_VolumeDependents)
        putDeps(d);
    for (const auto& d : m_CollisionDependents)
        putDeps(d);
    for (int64_t c : m_Constants)
    {
        // Low word, then high word: the constant 0x100000002 is written as 2 followed by 1.
        Put(out, uint32_t(uint64_t(c)));
        Put(out, uint32_t(uint64_t(c) >> 32));
    }
    if (m_Texts.empty())
        return;
    Put(out, uint32_t(m_Texts.size()));
    for (const std::string& text : m_Texts)
    {
        Put(out, uint32_t(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
}

bool CScriptProgramData::SaveFile(const char* pPath) const
{
    std::vector<uint8_t> bytes;
    WriteToMemory(bytes);
    // The data goes to a neighbouring file first, so pPath itself is touched only by the final
    // rename and a failed write leaves its old content. pPath must not be null here, unlike in
    // LoadFile.
    const std::string tmp = std::string(pPath) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that it runs even after a short write. It also flushes the buffer, so
    // a full disk may show up only here; the rename happens only if both succeeded.
    if (std::fclose(f) != 0 || !bOk || std::rename(tmp.c_str(), pPath) != 0)
    {
        std::remove(tmp.c_str());
        LogPrintf("Script program: cannot write \"%s\"", pPath);
        return false;
    }
    return true;
}

// Builds the tables the machine runs on from the loaded ones, and puts every variable back to its
// initial value. The result points into this object's own vectors, so it holds only until the
// object is loaded again, changed or destroyed; another call rebuilds the tables in place. It
// relies on equal variable tables, which Validate checks.
SScriptProgram* CScriptProgramData::GetProgram()
{
    m_Variables.assign(m_VariableValues.size(), SScriptVariable{});
    for (size_t i = 0; i < m_Variables.size(); ++i)
    {
        m_Variables[i].m_nValue = m_VariableValues[i];
        m_Variables[i].m_nDependentCount = uint32_t(m_VariableDependents[i].size());
        m_Variables[i].m_pDependents = m_VariableDependents[i].data();
    }
    m_Volumes.assign(m_VolumeDependents.size(), SScriptVolume{});
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        m_Volumes[i].m_nDependentCount = uint32_t(m_VolumeDependents[i].size());
        m_Volumes[i].m_pDependents = m_VolumeDependents[i].data();
    }
    m_Collisions.assign(m_CollisionDependents.size(), SScriptCollision{});
    for (size_t i = 0; i < m_Collisions.size(); ++i)
    {
        m_Collisions[i].m_nDependentCount = uint32_t(m_CollisionDependents[i].size());
        m_Collisions[i].m_pDependents = m_CollisionDependents[i].data();
    }
    m_Program = SScriptProgram{};
    m_Program.m_pCode = m_Code.data();
    m_Program.m_nCodeSize = uint32_t(m_Code.size());
    m_Program.m_pObjectEntries = m_ObjectEntries.data();
    m_Program.m_nObjectCount = uint32_t(m_ObjectEntries.size());
    m_Program.m_pVariables = m_Variables.data();
    m_Program.m_nVariableCount = uint32_t(m_Variables.size());
    m_Program.m_pVolumes = m_Volumes.data();
    m_Program.m_nVolumeCount = uint32_t(m_Volumes.size());
    m_Program.m_pCollisions = m_Collisions.data();
    m_Program.m_nCollisionCount = uint32_t(m_Collisions.size());
    m_Program.m_pConstants = m_Constants.data();
    m_Program.m_nConstantCount = uint32_t(m_Constants.size());
    m_TextPointers.clear();
    for (const std::string& text : m_Texts)
        m_TextPointers.push_back(text.c_str());
    // Taken only after the loop, because push_back may move the array while it grows. The strings
    // must stay put as well, since a short text can be stored inside the std::string itself.
    m_Program.m_ppTexts = m_TextPointers.data();
    m_Program.m_nTextCount = uint32_t(m_TextPointers.size());
    return &m_Program;
}

// ---- assembler ----

uint32_t CScriptAssembler::BeginObject()
{
    // The entry is the offset of a jump whose target is still 0. The code added next lies behind
    // that jump, and BeginReaction fills in the target, so it has to be called before the next
    // BeginObject moves m_nEntryJump.
    m_Entries.push_back(Here());
    m_nEntryJump = Here();
    m_Code.push_back(22);
    m_Code.push_back(0);
    return uint32_t(m_Entries.size() - 1);
}

void CScriptAssembler::BeginReaction()
{
    m_Code.push_back(2);
    // The closing 2 is already written, so the jump lands on the word after it. For an object at
    // offset 0 with three words of code at 2 to 4, the 2 is at 5 and word 1 becomes 6.
    m_Code[m_nEntryJump + 1] = Here();
}

void CScriptAssembler::EndObject()
{
    m_Code.push_back(2);
}

CScriptAssembler& CScriptAssembler::Op(uint32_t nOpcode, std::initializer_list<uint32_t> operands)
{
    // The operand count is not checked here. It must match the opcode's length, or Validate would
    // read the following words at the wrong offsets.
    m_Code.push_back(nOpcode);
    m_Code.insert(m_Code.end(), operands.begin(), operands.end());
    return *this;
}

CScriptAssembler& CScriptAssembler::OpLabel(uint32_t nOpcode, std::initializer_list<uint32_t> operands,
                                            const std::string& label)
{
    Op(nOpcode, operands);
    // The offset is taken after Op has added the opcode and plain operands, so it names the
    // placeholder pushed next. The label is thus always the last operand, as in the roles "t",
    // "-t" and "Vt".
    m_Fixups.emplace_back(label, Here());
    m_Code.push_back(0);
    return *this;
}

void CScriptAssembler::Label(const std::string& label)
{
    // Names the offset of the next word to be added. A label may come before or after its uses,
    // since they are resolved in Finish, and names are shared by all objects of the assembler.
    m_Labels.emplace_back(label, Here());
}

uint32_t CScriptAssembler::AddVariable(int32_t nInitial, std::vector<uint32_t> dependents)
{
    m_Values.push_back(nInitial);
    m_VarDeps.push_back(std::move(dependents));
    // The index returned here is what "v" and "w" operands hold; values and dependents are pushed
    // together, so both tables keep the same size.
    return uint32_t(m_Values.size() - 1);
}

uint32_t CScriptAssembler::AddVolume(std::vector<uint32_t> dependents)
{
    m_VolDeps.push_back(std::move(dependents));
    return uint32_t(m_VolDeps.size() - 1);
}

uint32_t CScriptAssembler::AddCollision(std::vector<uint32_t> dependents)
{
    m_ColDeps.push_back(std::move(dependents));
    return uint32_t(m_ColDeps.size() - 1);
}

uint32_t CScriptAssembler::AddConstant(int64_t n)
{
    m_Constants.push_back(n);
    return uint32_t(m_Constants.size() - 1);
}

uint32_t CScriptAssembler::AddText(const std::string& text)
{
    uint32_t nText = 0;
    // Equal texts are stored once. The loop below then looks for a constant that already refers to
    // the text, so adding the same text twice returns the same constant index.
    while (nText < m_Texts.size() && m_Texts[nText] != text)
        ++nText;
    if (nText == m_Texts.size())
        m_Texts.push_back(text);
    const int64_t nReference = ScriptTextReference(nText);
    for (uint32_t k = 0; k < m_Constants.size(); ++k)
        if (m_Constants[k] == nReference)
            return k;
    return AddConstant(nReference);
}

bool CScriptAssembler::Finish(CScriptProgramData& out)
{
    // Patches each placeholder with its label's offset. The first label of a given name wins, and
    // a missing one fails before out is touched. A label placed after the last instruction
    // resolves to the code size, which Validate refuses as a target.
    for (const auto& [label, nWord] : m_Fixups)
    {
        bool bFound = false;
        for (const auto& [name, nOffset] : m_Labels)
            if (name == label)
            {
                m_Code[nWord] = nOffset;
                bFound = true;
                break;
            }
        if (!bFound)
        {
            LogPrintf("Script assembler: label \"%s\" is not defined", label.c_str());
            return false;
        }
    }
    // Clears out completely, including tables left by an earlier GetProgram, so pointers from that
    // call are no longer valid. The assembler's tables are copied rather than moved and stay
    // usable. Validate is not called here.
    out = CScriptProgramData();
    out.m_Code = m_Code;
    out.m_ObjectEntries = m_Entries;
    out.m_VariableValues = m_Values;
    out.m_VariableDependents = m_VarDeps;
    out.m_VolumeDependents = m_VolDeps;
    out.m_CollisionDependents = m_ColDeps;
    out.m_Constants = m_Constants;
    out.m_Texts = m_Texts;
    return true;
}
