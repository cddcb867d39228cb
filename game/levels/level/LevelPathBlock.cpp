#include "game/levels/level/LevelPathBlock.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/BoundedString.h"
#include "platform/process/CallTrace.h"
#include "platform/process/FileSystem.h"
#include "platform/dialog/LinePrompt.h"
#include "platform/dialog/MessageBox.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
std::unique_ptr<SLevelPathBlock> s_pOwned; // main thread
SLevelPathBlock* s_pBlock = nullptr;

constexpr const char* kTitle = "Level Load";

// One path of the selection: the current value is shown; an empty answer or the end of input cancels.
// A path longer than a field is refused and asked again.
bool AskPath(const char* pLabel, const char* pCurrent, char* pField)
{
    for (;;)
    {
        char question[SLevelPathBlock::kPathBytes + 64];
        std::snprintf(question, sizeof(question), "%s [%s]: ", pLabel, pCurrent);
        std::string answer;
        if (!PromptLine(question, answer) || answer.empty())
            return false;
        if (answer.size() < size_t(SLevelPathBlock::kPathBytes))
        {
            StringCopyBounded(pField, SLevelPathBlock::kPathBytes, answer.c_str());
            return true;
        }
        LogPrintf("Level selection: a path of %zu characters is refused (at most %d)\n", answer.size(),
                  SLevelPathBlock::kPathBytes - 1);
        char text[128];
        std::snprintf(text, sizeof(text), "The path is too long (%zu characters, at most %d).", answer.size(),
                      SLevelPathBlock::kPathBytes - 1);
        ShowMessageBox(kTitle, text, e_MessageBoxOk | e_MessageBoxIconWarning);
    }
}

[[noreturn]] void Cancel()
{
    LogPrintf("Level selection cancelled: the program ends\n");
    PlatformExitProcess(1);
}
} // namespace

SLevelPathBlock& InitLevelPathBlock(SLevelPathBlock* pBuffer)
{
    if (pBuffer)
    {
        if (pBuffer != s_pOwned.get())
            s_pOwned.reset();
        s_pBlock = pBuffer;
    }
    else if (!s_pBlock)
    {
        s_pOwned = std::make_unique<SLevelPathBlock>();
        s_pBlock = s_pOwned.get();
    }
    s_pBlock->nExtraInfo = 0;
    return *s_pBlock;
}

SLevelPathBlock* GetLevelPathBlock()
{
    return s_pBlock;
}

SLevelPathBlock& CreateLevelPathBlock()
{
    if (!s_pBlock)
    {
        TraceCall("CreateLevelPathBlock");
        InitLevelPathBlock(nullptr);
    }
    return *s_pBlock;
}

void DestroyLevelPathBlock()
{
    s_pBlock = nullptr;
    s_pOwned.reset();
}

bool ReadLevelPathNames(const char* pFile, char* const* apFields, int32_t nFields)
{
    for (int32_t i = 0; i < nFields; ++i)
        std::memset(apFields[i], 0, SLevelPathBlock::kPathBytes);
    std::FILE* f = pFile ? std::fopen(pFile, "r") : nullptr;
    if (!f)
        return false;
    for (int32_t i = 0; i < nFields; ++i)
    {
        const size_t n = std::fread(apFields[i], 1, SLevelPathBlock::kPathBytes, f);
        // Whatever the file held, the field ends within its 512 bytes.
        apFields[i][SLevelPathBlock::kPathBytes - 1] = '\0';
        if (n < size_t(SLevelPathBlock::kPathBytes))
        {
            if (n > 0 || i > 0)
                LogPrintf("%s: %d of %d paths are complete, the rest is empty\n", pFile, i, nFields);
            break;
        }
    }
    std::fclose(f);
    return true;
}

bool WriteLevelPathNames(const char* pFile, const char* const* apFields, int32_t nFields)
{
    std::FILE* f = pFile ? std::fopen(pFile, "w") : nullptr;
    if (!f)
        return false;
    bool bOk = true;
    for (int32_t i = 0; i < nFields; ++i)
        bOk = std::fwrite(apFields[i], 1, SLevelPathBlock::kPathBytes, f) == size_t(SLevelPathBlock::kPathBytes) && bOk;
    return std::fclose(f) == 0 && bOk;
}

int32_t RunEditorLevelSelection(SLevelPathBlock& block)
{
    char* const fields[] = {block.sLevelFile, block.sBlocksFile, block.sAssetsFile};
    ReadLevelPathNames(kEditorNamesFile, fields, 3);
    for (;;)
    {
        const EFileAccess access = PlatformCheckFileAccess(block.sLevelFile);
        std::printf("%s\n", kTitle);
        if (access == e_FileReadOnly || access == e_FileInaccessible)
            std::printf("Read-only\n");
        SLevelPathBlock typed = block;
        if (!AskPath("Level File (.xml)", block.sLevelFile, typed.sLevelFile))
            Cancel();
        std::string extra;
        if (!PromptLine("Extra Info (y/n): ", extra))
            Cancel();
        const bool bExtra = !extra.empty() && (extra[0] == 'y' || extra[0] == 'Y');
        if (bExtra && (!AskPath("Blocks File (.xml)", block.sBlocksFile, typed.sBlocksFile) ||
                       !AskPath("Assets File (.xml)", block.sAssetsFile, typed.sAssetsFile)))
            Cancel();
        if (PlatformCheckFileAccess(typed.sLevelFile) == e_FileReadOnly &&
            ShowMessageBox("Read-only save", "The level file is in read-only mode, do you want to continue ?",
                           e_MessageBoxYesNo | e_MessageBoxIconWarning) != e_AnswerYes)
            continue; // the selection stays open, nothing changed
        StringCopyBounded(block.sLevelFile, sizeof(block.sLevelFile), typed.sLevelFile);
        StringCopyBounded(block.sBlocksFile, sizeof(block.sBlocksFile), typed.sBlocksFile);
        StringCopyBounded(block.sAssetsFile, sizeof(block.sAssetsFile), typed.sAssetsFile);
        block.nExtraInfo = bExtra ? 1 : 0;
        const char* const written[] = {block.sLevelFile, block.sBlocksFile, block.sAssetsFile};
        if (!WriteLevelPathNames(kEditorNamesFile, written, 3))
        {
            LogPrintf("%s cannot be written\n", kEditorNamesFile);
            ShowMessageBox(kTitle, "The file editor.nam is not accessible. It may be write-protected. Not saved...",
                           e_MessageBoxOk | e_MessageBoxIconWarning);
        }
        return 1;
    }
}

int32_t RunGameLevelSelection(SLevelPathBlock& block)
{
    char* const fields[] = {block.sLevelFile};
    ReadLevelPathNames(kLevelNamesFile, fields, 1);
    std::printf("%s\n", kTitle);
    char typed[SLevelPathBlock::kPathBytes];
    if (!AskPath("Level File (.xml)", block.sLevelFile, typed))
        Cancel();
    StringCopyBounded(block.sLevelFile, sizeof(block.sLevelFile), typed);
    const char* const written[] = {block.sLevelFile};
    if (!WriteLevelPathNames(kLevelNamesFile, written, 1))
    {
        LogPrintf("%s cannot be written\n", kLevelNamesFile);
        ShowMessageBox(kTitle,
                       "Le fichier level.nam n'est pas accessible. Il est peut-être protégé en écriture. "
                       "Sauvegarde non effectuée...",
                       e_MessageBoxOk | e_MessageBoxIconWarning);
    }
    return 1;
}
