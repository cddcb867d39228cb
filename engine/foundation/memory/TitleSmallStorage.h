#pragma once
// A fixed in-memory title storage block of 12,800 bytes behind a small interface.
#include <cstdint>

class CTitleSmallStorage
{
public:
    static constexpr uint32_t kBlockSize = 12800;

    virtual ~CTitleSmallStorage() = default;
    virtual void Reserved() {}
    virtual uint8_t* GetBlock() = 0;
    virtual int GetStatus() = 0;  // 0
    virtual void Begin() = 0;     // nothing
    virtual void Commit() = 0;    // nothing
    virtual void Cancel() = 0;    // nothing
    virtual bool IsBusy() = 0;    // false
};

class CTitleSmallStoragePC : public CTitleSmallStorage
{
public:
    // A new storage object, also stored through ppOut when given.
    static CTitleSmallStoragePC* Create(CTitleSmallStoragePC** ppOut);

    uint8_t* GetBlock() override { return m_aBlock; }
    int GetStatus() override { return 0; }
    void Begin() override {}
    void Commit() override {}
    void Cancel() override {}
    bool IsBusy() override { return false; }

private:
    uint8_t m_aBlock[kBlockSize] = {};
};
