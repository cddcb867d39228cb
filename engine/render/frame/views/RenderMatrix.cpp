/*
 * Keeps the projection and view matrices of the view being drawn and derives their product and
 * inverses only when somebody asks. A setter overwrites its input and raises stale flags; a getter
 * recomputes what is flagged, lowers the flag and copies the result out, so repeated reads between
 * two changes cost one calculation. The matrices and flags are unguarded shared state, whereas the
 * serial counter is atomic. Both inputs have to be set after a snapshot before the derived
 * matrices mean anything.
 */
#include "engine/render/frame/views/RenderMatrix.h"

#include <atomic>
#include <cstring>

#include "engine/foundation/math/EngineMatrix.h"

namespace
{
// Drawing thread (see the header).
struct SRenderMatrices
{
    float m_aProjection[16];
    float m_aView[16];
    float m_aViewProjection[16];
    float m_aInverseViewProjection[16];
    float m_aInverseView[16];
    bool m_bViewProjectionStale = true;
    bool m_bInverseViewProjectionStale = true;
    bool m_bInverseViewStale = true;
};
// P and V start as identity. The derived matrices start as zeros, but their raised flags force a
// calculation before the first read.
SRenderMatrices s_M = {
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {}, {}, {},
    true, true, true};

uint32_t s_nCurrentViewMask = 0xFFFFFFFFu; // drawing thread
std::atomic<uint32_t> s_nSerial{0};
int32_t s_nFrameBitmap = -1; // drawing thread

void Transpose(float* pOut, const float* p)
{
    // The temporary lets pOut and p be the same array. A row-vector translation in elements 12, 13
    // and 14 ends up in 3, 7 and 11.
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[c * 4 + r] = p[r * 4 + c];
    std::memcpy(pOut, t, sizeof(t));
}

void RefreshViewProjection()
{
    if (!s_M.m_bViewProjectionStale)
        return;
    Matrix44Multiply(s_M.m_aViewProjection, s_M.m_aProjection, s_M.m_aView);
    s_M.m_bViewProjectionStale = false;
}
} // namespace

void SetProjectionMatrix(const float* p16)
{
    std::memcpy(s_M.m_aProjection, p16, sizeof(s_M.m_aProjection));
    // The inverse view depends on V alone, so its flag stays as it is here.
    s_M.m_bViewProjectionStale = s_M.m_bInverseViewProjectionStale = true;
}

void SetProjectionMatrixTransposed(const float* p16)
{
    Transpose(s_M.m_aProjection, p16);
    s_M.m_bViewProjectionStale = s_M.m_bInverseViewProjectionStale = true;
}

void SetViewMatrix(const float* p16)
{
    std::memcpy(s_M.m_aView, p16, sizeof(s_M.m_aView));
    s_M.m_bViewProjectionStale = s_M.m_bInverseViewProjectionStale = s_M.m_bInverseViewStale = true;
}

void SetViewMatrixTransposed(const float* p16)
{
    Transpose(s_M.m_aView, p16);
    s_M.m_bViewProjectionStale = s_M.m_bInverseViewProjectionStale = s_M.m_bInverseViewStale = true;
}

void GetProjectionMatrix(float* pOut16) { std::memcpy(pOut16, s_M.m_aProjection, sizeof(s_M.m_aProjection)); }
void GetViewMatrix(float* pOut16) { std::memcpy(pOut16, s_M.m_aView, sizeof(s_M.m_aView)); }

void GetViewProjectionMatrix(float* pOut16)
{
    RefreshViewProjection();
    std::memcpy(pOut16, s_M.m_aViewProjection, sizeof(s_M.m_aViewProjection));
}

// The two flags can differ: after a setter, GetViewProjectionMatrix lowers only the product's
// flag, and the inverse must still be computed here from the product already cached.
void GetInverseViewProjectionMatrix(float* pOut16)
{
    // A fresh P x V makes its inverse stale as well.
    if (s_M.m_bViewProjectionStale)
    {
        RefreshViewProjection();
        s_M.m_bInverseViewProjectionStale = true;
    }
    if (s_M.m_bInverseViewProjectionStale)
    {
        Matrix44Inverse(s_M.m_aInverseViewProjection, s_M.m_aViewProjection);
        s_M.m_bInverseViewProjectionStale = false;
    }
    std::memcpy(pOut16, s_M.m_aInverseViewProjection, sizeof(s_M.m_aInverseViewProjection));
}

void GetInverseViewMatrix(float* pOut16)
{
    if (s_M.m_bInverseViewStale)
    {
        Matrix44Inverse(s_M.m_aInverseView, s_M.m_aView);
        s_M.m_bInverseViewStale = false;
    }
    std::memcpy(pOut16, s_M.m_aInverseView, sizeof(s_M.m_aInverseView));
}

// The fourth column of the inverse view holds the translation. With no rotation and -5 in element
// 3 of V, the x returned is 5; the last value is 1 for an affine view.
void GetCameraPosition(float* pOut4)
{
    float inv[16];
    GetInverseViewMatrix(inv);
    pOut4[0] = inv[3];
    pOut4[1] = inv[7];
    pOut4[2] = inv[11];
    pOut4[3] = inv[15];
}

void SnapshotRenderMatrices()
{
    std::memset(s_M.m_aProjection, 0, sizeof(s_M.m_aProjection));
    std::memset(s_M.m_aView, 0, sizeof(s_M.m_aView));
    std::memset(s_M.m_aViewProjection, 0, sizeof(s_M.m_aViewProjection));
    std::memset(s_M.m_aInverseViewProjection, 0, sizeof(s_M.m_aInverseViewProjection));
    std::memset(s_M.m_aInverseView, 0, sizeof(s_M.m_aInverseView));
    // Lowered flags make the getters return zeros instead of inverting a zero matrix. Setting only
    // P afterwards gives a zero product, because V is still zero.
    s_M.m_bViewProjectionStale = s_M.m_bInverseViewProjectionStale = s_M.m_bInverseViewStale = false;
}

void SetCurrentViewMask(uint32_t nMask) { s_nCurrentViewMask = nMask; }
uint32_t GetCurrentViewMask() { return s_nCurrentViewMask; }

// Returns the value before the increment, so the first serial after a reset is 0. Relaxed order
// keeps concurrent serials distinct but orders no other memory.
uint32_t NextRenderItemSerial() { return s_nSerial.fetch_add(1, std::memory_order_relaxed); }
void ResetRenderItemSerial() { s_nSerial.store(0, std::memory_order_relaxed); }
uint32_t GetRenderItemSerial() { return s_nSerial.load(std::memory_order_relaxed); }

void SetFrameBitmap(int32_t nBitmap) { s_nFrameBitmap = nBitmap; }
int32_t GetFrameBitmap() { return s_nFrameBitmap; }
