// Drop and jump links of the navigation build: every compressed layer's wall edges are sampled for ground
// below and beyond them; landings with headroom become links, the longer of two close links is kept, and
// each survivor is tested against the level's collision before it joins the off-mesh connection table.
#include <cmath>
#include <vector>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <recastnavigation/Recast.h>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/contact/WorldQuery.h"
#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavMeshBuilder.h"
#include "game/levels/navigation/NavTileCache.h"
#include "game/levels/navigation/TileCacheServices.h"

namespace
{
// Limit for one layer, since the edge list is local to each BuildOffMeshLinks call.
constexpr int32_t kMaxWallEdges = 6144;
constexpr float kSpacingFactor = 3.5f;
constexpr float kJumpDistance = 105.0f;
constexpr float kDropDepth = 1000.0f;
// Links whose ends differ less than this in height are dropped in the last pass.
constexpr float kMinRise = 15.0f;
constexpr uint8_t kSampleGround = 0x01;
constexpr uint8_t kSampleClear = 0x04;

struct SWallEdge
{
    float sp[3];
    float sq[3];
};

// One end of a candidate link. fHeight starts as the sampled point's own Y and becomes the
// ground's height once kSampleGround is set.
struct SSample
{
    float fHeight = 0.0f;
    uint8_t nFlags = 0;
};

// Thinning clears bValid and doesn't erase the entry, so the indices of both loops stay good.
struct SLink
{
    float start[3];
    float end[3];
    bool bValid;
};

// The spine's height at a distance out from the edge: linear between (0, 0) and (jump, -drop), held
// beyond them.
float SpineHeight(float fDistance)
{
    if (fDistance <= 0.0f)
        return 0.0f;
    if (fDistance >= kJumpDistance)
        return -kDropDepth;
    // Halfway out, at 52.5, this gives -500.
    return -kDropDepth * fDistance / kJumpDistance;
}

// The closest walkable span top within one cell of the point whose distance to the point's height is
// inside the range.
bool FindGround(const rcCompactHeightfield& chf, const float* p, float fRange, float& fHeight)
{
    // The ranges span the point's cell and one neighbour on each side. With cs 10 and the point 34
    // from bmin, x runs from cell 2 to cell 4.
    const int32_t x0 = int32_t(std::floor((p[0] - chf.cs - chf.bmin[0]) / chf.cs));
    const int32_t x1 = int32_t(std::floor((p[0] + chf.cs - chf.bmin[0]) / chf.cs));
    const int32_t z0 = int32_t(std::floor((p[2] - chf.cs - chf.bmin[2]) / chf.cs));
    const int32_t z1 = int32_t(std::floor((p[2] + chf.cs - chf.bmin[2]) / chf.cs));
    bool bFound = false;
    // Starting at the range lets one comparison both limit and select: a span exactly at fRange is
    // refused, and each find narrows the search for the next.
    float fBest = fRange;
    // Clamping keeps the cell index valid for points at or beyond the border. When no cell is
    // left, the result is false and fHeight is untouched.
    for (int32_t z = rcMax(z0, 0); z <= rcMin(z1, chf.height - 1); ++z)
    {
        for (int32_t x = rcMax(x0, 0); x <= rcMin(x1, chf.width - 1); ++x)
        {
            const rcCompactCell& cell = chf.cells[x + z * chf.width];
            for (uint32_t i = cell.index, n = cell.index + cell.count; i < n; ++i)
            {
                if (chf.areas[i] == RC_NULL_AREA)
                    continue;
                // A compact span's y is the floor of the open space, which is the top of the solid
                // below it.
                const float fTop = chf.bmin[1] + float(chf.spans[i].y) * chf.ch;
                const float fDistance = std::fabs(fTop - p[1]);
                if (fDistance < fBest)
                {
                    fBest = fDistance;
                    fHeight = fTop;
                    bFound = true;
                }
            }
        }
    }
    return bFound;
}

// True when no solid span of the point's column overlaps [low, high].
bool ColumnClear(const rcHeightfield& solid, const float* p, float fLow, float fHigh)
{
    const int32_t x = int32_t(std::floor((p[0] - solid.bmin[0]) / solid.cs));
    const int32_t z = int32_t(std::floor((p[2] - solid.bmin[2]) / solid.cs));
    // Outside the heightfield nothing is known to be solid, so the column counts as clear.
    if (x < 0 || z < 0 || x >= solid.width || z >= solid.height)
        return true;
    for (const rcSpan* s = solid.spans[x + z * solid.width]; s; s = s->next)
    {
        const float fMin = solid.bmin[1] + float(s->smin) * solid.ch;
        const float fMax = solid.bmin[1] + float(s->smax) * solid.ch;
        // Both comparisons include equality, so a span that merely touches the range blocks it.
        if (fMin <= fHigh && fMax >= fLow)
            return false;
    }
    return true;
}

// Squared distance between two segments.
float SegmentDistanceSqr(const float* p0, const float* p1, const float* q0, const float* q1)
{
    // Finds the closest points as fractions s and t along the two segments. For (0,0,0)-(10,0,0)
    // and (12,5,0)-(20,5,0) the segments are parallel, so s starts at 0 and t comes to -1.5.
    // Clamping t to 0 moves s to 1, and the points (10,0,0) and (12,5,0) give 4 + 25 = 29.
    float d1[3], d2[3], r[3];
    dtVsub(d1, p1, p0);
    dtVsub(d2, q1, q0);
    dtVsub(r, p0, q0);
    const float a = dtVdot(d1, d1), e = dtVdot(d2, d2), f = dtVdot(d2, r);
    float s = 0.0f, t = 0.0f;
    // Segments shorter than about 0.001 are treated as points, which keeps a and e out of the
    // divisions below.
    if (a <= 1e-6f && e <= 1e-6f)
        return dtVdistSqr(p0, q0);
    if (a <= 1e-6f)
    {
        t = dtClamp(f / e, 0.0f, 1.0f);
    }
    else
    {
        const float c = dtVdot(d1, r);
        if (e <= 1e-6f)
        {
            s = dtClamp(-c / a, 0.0f, 1.0f);
        }
        else
        {
            const float b = dtVdot(d1, d2);
            const float denom = a * e - b * b;
            // A zero denominator means parallel segments, where any s will do as a start. The
            // steps on t below then correct it.
            s = denom != 0.0f ? dtClamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // Once t is clamped, s no longer belongs to the closest point and must be worked out
            // again for that end of the second segment.
            if (t < 0.0f)
            {
                t = 0.0f;
                s = dtClamp(-c / a, 0.0f, 1.0f);
            }
            else if (t > 1.0f)
            {
                t = 1.0f;
                s = dtClamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    float cp[3], cq[3];
    dtVmad(cp, p0, d1, s);
    dtVmad(cq, q0, d2, t);
    return dtVdistSqr(cp, cq);
}

// The answer comes through the global WorldQueryResult, so it must be read before another query
// runs. Without a world nothing is hit: no link is refused, and none is made one-way by an
// obstacle.
bool SegmentHits(CKelvarWorld* pWorld, float x0, float y0, float z0, float x1, float y1, float z1)
{
    if (!pWorld)
        return false;
    pWorld->QuerySegment(SVec3{x0, y0, z0}, SVec3{x1, y1, z1});
    return WorldQueryResult.m_nHitState == e_WorldHit_Polygon || WorldQueryResult.m_nHitState == e_WorldHit_Instance;
}

void Lerp(const float* a, const float* b, float t, float* out)
{
    for (int32_t k = 0; k < 3; ++k)
        out[k] = a[k] + (b[k] - a[k]) * t;
}
} // namespace

// Handles one compressed layer and appends to the manager's table, which fills up over the calls.
// The solid and compact heightfields must cover the same ground as the layer, since edges from the
// layer are looked up in them.
void CNavMeshBuilder::BuildOffMeshLinks(const unsigned char* pLayerData, int32_t nLayerSize, const rcHeightfield& solid,
                                        const rcCompactHeightfield& chf, const rcConfig& cfg)
{
    SOffMeshConnections& table = m_Manager.GetOffMeshConnections();
    CNavTileCache* pCache = m_Manager.GetTileCache();
    if (table.nCount >= SOffMeshConnections::kMax || !pCache)
        return;
    const dtTileCacheParams& params = pCache->GetParams();
    LinearAllocator& alloc = *m_Manager.GetAllocator();
    // The layer and contours below are taken from this shared allocator, so nothing it handed out
    // earlier may still be in use at this point.
    alloc.reset();
    dtTileCacheLayer* pLayer = nullptr;
    if (dtStatusFailed(dtDecompressTileCacheLayer(&alloc, m_Manager.GetCompressor(),
                                                  const_cast<unsigned char*>(pLayerData), nLayerSize, &pLayer)))
        return;
    // World units to whole cells, rounded down: a climb of 45 with ch 10 gives 4.
    const int32_t nClimb = int32_t(params.walkableClimb / params.ch);
    dtTileCacheContourSet* pContours = dtAllocTileCacheContourSet(&alloc);
    // Contours are traced round the regions, so the regions must be built first. The short circuit
    // skips the contours when that fails.
    const bool bContoured =
        pContours && dtStatusSucceed(dtBuildTileCacheRegions(&alloc, *pLayer, nClimb)) &&
        dtStatusSucceed(dtBuildTileCacheContours(&alloc, *pLayer, nClimb, params.maxSimplificationError, *pContours));

    // Wall edges, each stored reversed; odd-numbered contours lie one cell height higher.
    std::vector<SWallEdge> edges;
    if (bContoured)
    {
        const float* pOrigin = pLayer->header->bmin;
        for (int32_t c = 0; c < pContours->nconts && int32_t(edges.size()) < kMaxWallEdges; ++c)
        {
            const dtTileCacheContour& contour = pContours->conts[c];
            // j trails i and starts at the last vertex, so the edge closing the contour is visited
            // too.
            for (int32_t i = 0, j = contour.nverts - 1; i < contour.nverts; j = i++)
            {
                const unsigned char* vj = &contour.verts[j * 4];
                const unsigned char* vi = &contour.verts[i * 4];
                // The low four bits of vertex j describe the edge from j to i: 0xF for none,
                // otherwise the side on which it borders the next tile. Such portal edges are
                // skipped, as they are cuts between tiles and not ledges. The mask hides the flag
                // in the top bit.
                if ((vj[3] & 0xF) != 0xF)
                    continue;
                if (int32_t(edges.size()) >= kMaxWallEdges)
                    break;
                const float fLift = float(1 + (c & 1));
                SWallEdge edge;
                edge.sp[0] = float(vi[0]) * params.cs + pOrigin[0];
                // With ch 10, a vertex at height 12 ends up 130 above the origin in contour 0 and
                // 140 in contour 1.
                edge.sp[1] = (float(vi[1]) + fLift) * params.ch + pOrigin[1];
                edge.sp[2] = float(vi[2]) * params.cs + pOrigin[2];
                edge.sq[0] = float(vj[0]) * params.cs + pOrigin[0];
                edge.sq[1] = (float(vj[1]) + fLift) * params.ch + pOrigin[1];
                edge.sq[2] = float(vj[2]) * params.cs + pOrigin[2];
                edges.push_back(edge);
            }
        }
    }
    // Reached after a failed build as well, so both are released on either path. The edges hold
    // copied world positions and don't need them any more.
    dtFreeTileCacheContourSet(&alloc, pContours);
    dtFreeTileCacheLayer(&alloc, pLayer);

    // Link search.
    const float r = float(cfg.walkableRadius) * cfg.cs;
    const float fRange = kDropDepth - float(cfg.walkableClimb);
    // The spine heights one agent radius before and after the landing set the headroom window.
    // With r 35 they are -666.7 and -1000, so the window runs from walkableClimb to walkableHeight
    // + 333.3 above the landing.
    const float h0 = SpineHeight(kJumpDistance - r);
    const float h1 = SpineHeight(kJumpDistance + r);
    const float fLow = float(cfg.walkableClimb) + dtMin(h0, h1) + kDropDepth;
    const float fHigh = float(cfg.walkableHeight) + dtMax(h0, h1) + kDropDepth;
    std::vector<SLink> links;
    for (const SWallEdge& edge : edges)
    {
        float dir[3];
        dtVsub(dir, edge.sq, edge.sp);
        const float fLength = dtVlen(dir);
        // Must come before the division by the length.
        if (fLength <= 0.0f)
            continue;
        dtVscale(dir, dir, 1.0f / fLength);
        // The perpendicular in plan: an edge along +x gives (0, 0, -1). The side depends on the
        // edge's direction, so storing the edges the other way round would search on the opposite
        // side.
        float out[3] = {dir[2], 0.0f, -dir[0]};
        dtVnormalize(out);
        float start[2][3], end[2][3];
        dtVcopy(start[0], edge.sp);
        dtVcopy(start[1], edge.sq);
        for (int32_t k = 0; k < 2; ++k)
        {
            // The landing line is the edge moved outwards by the jump distance and down by the
            // full drop.
            dtVmad(end[k], start[k], out, kJumpDistance);
            end[k][1] -= kDropDepth;
        }
        // With r 35 the spacing is 122.5, so an edge of 500 gets 5 samples. The minimum of 2 keeps
        // n - 1 from being zero below.
        const int32_t n = dtMax(2, int32_t(std::ceil(fLength / (kSpacingFactor * r))));
        // Keeps samples off the corners by half a spacing at each end. With r 35, an edge of 500
        // is sampled from t 0.1225 to 0.8775. A short edge of 60 is limited by the 0.667 factor
        // and runs from 0.3335 to 0.6665, so the two ends never cross.
        const float fShrink = dtMin(kSpacingFactor * r, 0.667f * fLength);
        const float tShrink = fShrink * 0.5f / fLength;
        const size_t nSamples = static_cast<size_t>(n);
        std::vector<SSample> startSamples(nSamples), endSamples(nSamples);
        std::vector<float> startPoints(nSamples * 3), endPoints(nSamples * 3);
        for (int32_t i = 0; i < n; ++i)
        {
            const float u = float(i) / float(n - 1);
            const float t = tShrink + (1.0f - 2.0f * tShrink) * u;
            float* ps = &startPoints[size_t(i) * 3];
            float* pe = &endPoints[size_t(i) * 3];
            Lerp(start[0], start[1], t, ps);
            Lerp(end[0], end[1], t, pe);
            SSample& ss = startSamples[size_t(i)];
            SSample& se = endSamples[size_t(i)];
            ss.fHeight = ps[1];
            se.fHeight = pe[1];
            if (FindGround(chf, ps, fRange, ss.fHeight))
                ss.nFlags |= kSampleGround;
            // The landing point lies 1000 below the edge and the range is a little less. With
            // walkableClimb 4 it is 996, so ground from 4 to 1996 below the edge is accepted, and
            // ground level with the edge is not.
            if (FindGround(chf, pe, fRange, se.fHeight))
                se.nFlags |= kSampleGround;
        }
        for (int32_t i = 0; i < n; ++i)
        {
            SSample& ss = startSamples[size_t(i)];
            const SSample& se = endSamples[size_t(i)];
            // A pair needs ground at both ends. The clear flag is then kept on the start sample
            // for the whole pair.
            if (!(ss.nFlags & kSampleGround) || !(se.nFlags & kSampleGround))
                continue;
            float landing[3];
            dtVcopy(landing, &endPoints[size_t(i) * 3]);
            landing[1] = se.fHeight;
            if (ColumnClear(solid, landing, se.fHeight + fLow, se.fHeight + fHigh))
                ss.nFlags |= kSampleClear;
        }
        for (int32_t i = 0; i < n; ++i)
        {
            if (!(startSamples[size_t(i)].nFlags & kSampleClear))
                continue;
            SLink link;
            dtVcopy(link.start, &startPoints[size_t(i) * 3]);
            // Both ends take the ground heights that were found, so the link starts and ends on
            // walkable surface and not on the sampled lines.
            link.start[1] = startSamples[size_t(i)].fHeight;
            dtVcopy(link.end, &endPoints[size_t(i) * 3]);
            link.end[1] = endSamples[size_t(i)].fHeight;
            link.bValid = true;
            links.push_back(link);
        }
    }

    // Of two close links the shorter goes (the earlier when equally long).
    const float fClose = 5.0f * cfg.cs;
    for (size_t a = 0; a < links.size(); ++a)
    {
        // The loop stops as soon as link a is dropped itself. Links that a dropped before that
        // stay dropped.
        for (size_t b = a + 1; b < links.size() && links[a].bValid; ++b)
        {
            if (!links[b].bValid)
                continue;
            if (SegmentDistanceSqr(links[a].start, links[a].end, links[b].start, links[b].end) >= fClose * fClose)
                continue;
            // Squared lengths are enough, as they are only compared with each other.
            const float la = dtVdistSqr(links[a].start, links[a].end);
            const float lb = dtVdistSqr(links[b].start, links[b].end);
            if (lb < la)
                links[b].bValid = false;
            else
                links[a].bValid = false;
        }
    }

    // The builder's own world goes first, with the global one as fallback.
    CKelvarWorld* pWorld = m_pWorld ? m_pWorld : g_pKelvarWorld;
    // Probe heights for the tests below: a is just above the highest rise allowed for a two-way
    // link, b just below the probe height.
    const float a = m_Manager.m_fLinkRiseLimit + 5.0f;
    const float b = m_Manager.m_fLinkProbeHeight - 5.0f;
    bool bReported = false;
    for (const SLink& link : links)
    {
        if (!link.bValid)
            continue;
        if (table.nCount >= SOffMeshConnections::kMax)
        {
            if (!bReported)
                MessageBoxPrintf("NavMesh : The off-mesh connections array isn't big enough (%d) to hold the links",
                                 SOffMeshConnections::kMax);
            bReported = true;
            break;
        }
        // H is the higher end and L the lower, whichever way the link was found. The tests and the
        // stored entry rely on this order.
        const float* H = link.start[1] >= link.end[1] ? link.start : link.end;
        const float* L = H == link.start ? link.end : link.start;
        const float dy = std::fabs(H[1] - L[1]);
        if (dy < kMinRise)
            continue;
        // The way out from the high end must be free at height a.
        if (SegmentHits(pWorld, H[0], H[1] + a, H[2], L[0], H[1] + a, L[2]))
            continue;
        // Also dropped when something is struck 10 above H while the probe at b passes over it.
        if (SegmentHits(pWorld, H[0], H[1] + 10.0f, H[2], L[0], H[1] + 10.0f, L[2]) &&
            !SegmentHits(pWorld, H[0], H[1] + b, H[2], L[0], H[1] + b, L[2]))
            continue;
        // The column over the low end, up to the height of the first probe, is tested downwards
        // and upwards, and a hit either way drops the link.
        if (SegmentHits(pWorld, L[0], L[1], L[2], L[0], H[1] + a, L[2]) ||
            SegmentHits(pWorld, L[0], H[1] + a, L[2], L[0], L[1], L[2]))
            continue;
        // An obstacle met when leaving the low end adds a to the rise. As a is the limit plus 5,
        // this alone makes the link one-way: with a limit of 60 and dy 50, a free link stays
        // two-way, while a blocked one counts as 115.
        float fRise = dy;
        if (SegmentHits(pWorld, L[0], L[1] + a, L[2], H[0], L[1] + a, H[2]))
            fRise = dy + a;
        else if (SegmentHits(pWorld, L[0], L[1] + 10.0f, L[2], H[0], L[1] + 10.0f, H[2]) &&
                 !SegmentHits(pWorld, L[0], L[1] + b, L[2], H[0], L[1] + b, H[2]))
            fRise = dy + a;
        const int32_t i = table.nCount;
        // Stored from high to low, so direction 0 permits the drop and not the climb.
        dtVcopy(&table.afEndpoints[i * 6], H);
        dtVcopy(&table.afEndpoints[i * 6 + 3], L);
        table.afRadius[i] = 1.25f * float(m_Manager.m_nAgentRadius);
        table.anUserId[i] = uint32_t(i);
        const bool bOneWay = fRise > m_Manager.m_fLinkRiseLimit;
        // Direction, area and flags must agree, so all three come from the same test.
        table.anDirection[i] = bOneWay ? 0 : 1;
        table.anArea[i] = bOneWay ? e_NavAreaOneWayLink : e_NavAreaTwoWayLink;
        table.anFlags[i] = bOneWay ? e_NavFlagOneWayLink : e_NavFlagTwoWayLink;
        ++table.nCount;
    }
}
