#pragma once
// A level's script program as stored in a file, its loader and its writer, and an assembler that builds
// programs from instructions and labels.
//
// File form (all little-endian u32 unless said): "ZSCR", version 1, then the counts of code words,
// objects, variables, volumes, collisions and constants; the code words; the object entry offsets; per
// variable its initial value (i32), its dependent count and object indices; per volume, then per
// collision, its dependent count and object indices; the constants (i64). Version 2 adds, after the
// constants, the texts: their count, then per text its length in bytes (1 to kScriptMaxTextLength, no zero
// byte inside) and its bytes. A program without texts is written as version 1. The loader checks every count
// against the bytes left and every instruction, operand, jump and text reference before the program is used.
#include "engine/media/script/ScriptMachine.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kScriptMaxTextLength = 1024; // bytes of one text of a program

class CScriptProgramData
{
public:
    // False, with a log line, for a truncated or inconsistent program; the object then stays empty.
    bool LoadFromMemory(const uint8_t* pBytes, size_t nSize);
    bool LoadFile(const char* pPath);
    void WriteToMemory(std::vector<uint8_t>& out) const;
    bool SaveFile(const char* pPath) const;

    // Checks the tables (opcodes, operand indices, jump targets, object entries, dependents); false with
    // a log line naming the first fault.
    bool Validate() const;

    // Fills the tables the machine reads; they point into this object, which must outlive their use.
    SScriptProgram* GetProgram();

    std::vector<uint32_t> m_Code;
    std::vector<uint32_t> m_ObjectEntries;
    std::vector<int32_t> m_VariableValues;
    std::vector<std::vector<uint32_t>> m_VariableDependents;
    std::vector<std::vector<uint32_t>> m_VolumeDependents;
    std::vector<std::vector<uint32_t>> m_CollisionDependents;
    std::vector<int64_t> m_Constants;
    std::vector<std::string> m_Texts; // named by the text references among the constants

private:
    SScriptProgram m_Program;
    std::vector<const char*> m_TextPointers;
    std::vector<SScriptVariable> m_Variables;
    std::vector<SScriptVolume> m_Volumes;
    std::vector<SScriptCollision> m_Collisions;
};

// Builds code: objects, instructions and labels resolved when the program is finished.
class CScriptAssembler
{
public:
    // Starts an object: its entry jump over the initialisation block. Returns the object index.
    uint32_t BeginObject();
    // Ends the initialisation block (END) and starts the reaction code, the target of the entry jump.
    void BeginReaction();
    // Ends the reaction code (END).
    void EndObject();

    // One instruction with its operand words.
    CScriptAssembler& Op(uint32_t nOpcode, std::initializer_list<uint32_t> operands = {});
    // An instruction whose last operand is the offset of a label (defined before or after).
    CScriptAssembler& OpLabel(uint32_t nOpcode, std::initializer_list<uint32_t> operands, const std::string& label);
    void Label(const std::string& label);
    uint32_t Here() const { return uint32_t(m_Code.size()); }

    uint32_t AddVariable(int32_t nInitial, std::vector<uint32_t> dependents = {});
    uint32_t AddVolume(std::vector<uint32_t> dependents = {});
    uint32_t AddCollision(std::vector<uint32_t> dependents = {});
    uint32_t AddConstant(int64_t n);
    // A text (a data path, a helper name) and the constant that refers to it: pushing that constant
    // (opcode 4) puts the text's reference on the stack, to be sent as a world event's argument. The same
    // text added twice shares one entry.
    uint32_t AddText(const std::string& text);

    // Resolves the labels into the program; false (logged) when a label is missing.
    bool Finish(CScriptProgramData& out);

private:
    std::vector<uint32_t> m_Code;
    std::vector<uint32_t> m_Entries;
    std::vector<std::pair<std::string, uint32_t>> m_Labels;
    std::vector<std::pair<std::string, uint32_t>> m_Fixups; // label, code word to patch
    std::vector<int32_t> m_Values;
    std::vector<std::vector<uint32_t>> m_VarDeps, m_VolDeps, m_ColDeps;
    std::vector<int64_t> m_Constants;
    std::vector<std::string> m_Texts;
    uint32_t m_nEntryJump = 0;
};
