#pragma once
// What the level editor edits: the block models of the level (CBlockList, position 0 the empty model, each
// model with its name hash, file, default item groups and use count), the assets that can be placed on
// blocks (CAssetsList, by name), and the grid of editor blocks (CEditorGrid, side x side cells, each with
// its model, quarter turns, item-group choices and extra assets, and a cell selection of up to 1,024).
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "game/levels/LevelContent.h"

// Name hash of the block models: h = 5381, then h = h x 33 XOR c for each character (a signed byte),
// 32 bits, wrapping; the terminating zero is not hashed.
uint32_t HashModelName(const char* pName);

class CBlockList
{
public:
    struct SModel
    {
        std::string sName;
        std::string sFile;
        uint32_t nHash = 0;
        int32_t nUseCount = 0;
        std::vector<SLevelInfo> groups; // the model's default item groups
    };

    // Position 0, the empty model.
    CBlockList();
    void SetName(const char* pName) { m_sName = pName ? pName : ""; }
    const std::string& GetName() const { return m_sName; }

    // The models of a blocks-list file (a "blocks" element of "mesh" children, read from its enciphered
    // sibling); false (logged) when the file cannot be read, the list then keeps the empty model only.
    bool Read(const char* pPath);
    // The models of a parsed "blocks" element (position i + 1 for definition i).
    void SetModels(const std::vector<SLevelBlockDef>& defs);
    bool IsLoaded() const { return m_bLoaded; }
    const std::string& GetPath() const { return m_sPath; }

    // Adds a model; its position.
    int32_t AddModel(const char* pFile, const char* pName);
    // The first position whose model has the name's hash; -1 when none.
    int32_t FindByHash(uint32_t nHash) const;
    int32_t GetCount() const { return int32_t(m_Models.size()); }
    // Null outside the list.
    SModel* GetModel(int32_t nPosition);
    const SModel* GetModel(int32_t nPosition) const;
    int32_t GetPaintModel() const { return m_nPaintModel; }
    void SetPaintModel(int32_t nPosition) { m_nPaintModel = nPosition; }

private:
    std::string m_sName;
    std::string m_sPath;
    std::vector<SModel> m_Models;
    bool m_bLoaded = false;
    int32_t m_nPaintModel = 0;
};

class CAssetsList
{
public:
    void SetName(const char* pName) { m_sName = pName ? pName : ""; }
    // Every element with "name" and "file" of an assets-list file (read from its enciphered sibling);
    // false (logged) when it cannot be read.
    bool Read(const char* pPath);
    // Adds an asset unless one of that name is listed; its position.
    int32_t Add(const std::string& sName, const std::string& sFile);
    // The asset of that name (same length, same characters); -1 when none.
    int32_t FindAsset(const std::string& sName) const;
    int32_t GetCount() const { return int32_t(m_Assets.size()); }
    const std::pair<std::string, std::string>& GetAsset(int32_t n) const { return m_Assets[size_t(n)]; }
    const std::string& GetPath() const { return m_sPath; }
    // The current entry (-1 none): what the right button places.
    int32_t GetSelected() const { return m_nSelected; }
    void SetSelected(int32_t n) { m_nSelected = n >= 0 && n < GetCount() ? n : -1; }

private:
    std::string m_sName;
    std::string m_sPath;
    std::vector<std::pair<std::string, std::string>> m_Assets; // name, file
    int32_t m_nSelected = -1;
};

// One cell's block: its model and what the level file says of it.
class CEditorBlock
{
public:
    int32_t nColumn = 0;
    int32_t nRow = 0;
    int32_t nModel = 0;                        // blocks-list position, 0 the empty model
    int32_t nRotation = 0;                     // quarter turns 0..3
    std::vector<int32_t> sel;                  // per default group: -1 random, -2 hidden, n variant n
    std::vector<int32_t> obstacleIds;          // the group of each option element
    std::vector<std::string> obstacleElements; // option elements of the groups (with their "id")
    std::vector<std::string> assets;           // extra items by asset name
    std::vector<std::string> assetElements;    // the extra items' elements

    // Quarter turns 0..3; other values are ignored.
    void SetRotation(int32_t nRotation);
    // Takes the other block's content and keeps its own cell placement.
    void TakeContent(const CEditorBlock& other);
    bool HasModel() const { return nModel != 0; }
};

class CEditorGrid
{
public:
    static constexpr int32_t kMaxSelection = 1024;
    static constexpr int32_t kMaxSide = 127;

    // side x side empty blocks (a side outside 1..127 becomes 16, logged).
    explicit CEditorGrid(int32_t nSide);
    int32_t GetSize() const { return m_nSide; }
    // The block at the cell; null outside the grid.
    CEditorBlock* GetBlock(int32_t nColumn, int32_t nRow);
    const CEditorBlock* GetBlock(int32_t nColumn, int32_t nRow) const;
    bool IsInside(int32_t nColumn, int32_t nRow) const;

    // Selects the cell: without add the selection is cleared first; with add an already selected cell is
    // removed instead. Cells outside the grid and a full selection are refused (false).
    bool Select(int32_t nColumn, int32_t nRow, bool bAdd);
    void ClearSelection() { m_Selection.clear(); }
    struct SCell
    {
        int32_t nColumn;
        int32_t nRow;
    };
    const std::vector<SCell>& GetSelection() const { return m_Selection; }

private:
    int32_t m_nSide = 0;
    std::vector<CEditorBlock> m_Blocks; // column + row x side
    std::vector<SCell> m_Selection;
};
