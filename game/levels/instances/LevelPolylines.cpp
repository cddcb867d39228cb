/*
 * Reads and writes a level's paths as text and lends them to world instances as polylines. Load
 * turns each parsed line into a heap entry that owns both the points and the polyline, and the
 * instance gets only a raw pointer to it. Release therefore has to withdraw those pointers before
 * the entries are freed, and both Load and the destructor go through it.
 */
#include "game/levels/instances/LevelPolylines.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/Polyline.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/levels/instances/LevelSideFile.h"
#include "game/levels/level/LevelContent.h"

namespace
{
std::unique_ptr<CLevelPolylines> s_pPolylines; // main thread

// Parses one record, all or nothing: "7 2 0 0 0 5 0 0" gives instance 7 two points, while a
// missing, non-finite or seventh coordinate refuses the line.
bool ReadLine(const std::string& sLine, SLevelPolyline* pOut)
{
    std::istringstream in(sLine);
    int32_t nPoints = -1;
    if (!(in >> pOut->nInstanceId >> nPoints))
        return false;
    // The count is bounded before it sizes the vector, so a wild number in the text cannot ask for
    // a huge allocation. The limit also keeps it within the 16-bit m_nPointCount that Load sets.
    if (pOut->nInstanceId < 0 || nPoints < 1 || nPoints > kLevelPolylinePointsMax)
        return false;
    pOut->aPoints.assign(size_t(nPoints) * 3, 0.0f);
    for (float& f : pOut->aPoints)
        if (!(in >> f) || !std::isfinite(f))
            return false;
    std::string sRest;
    return !(in >> sRest); // nothing after the points
}
} // namespace

bool ReadLevelPolylines(const char* pPath, std::vector<SLevelPolyline>* pOut)
{
    if (!pOut)
        return false;
    pOut->clear();
    return ReadLevelSideFile(pPath, "Level paths", "paths", kLevelPolylinesMax, [pOut](const std::string& sLine) {
        SLevelPolyline path;
        if (!ReadLine(sLine, &path))
            return false;
        pOut->push_back(std::move(path));
        return true;
    });
}

bool WriteLevelPolylines(const char* pPath, const std::vector<SLevelPolyline>& paths)
{
    // Checked before the file is opened, since opening truncates it: a refused path leaves the old
    // file as it was.
    for (const SLevelPolyline& path : paths)
        if (path.aPoints.empty() || path.aPoints.size() % 3 != 0 ||
            path.aPoints.size() / 3 > size_t(kLevelPolylinePointsMax))
            return false;
    std::ofstream file(pPath ? pPath : "", std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file << "# instance points x y z...\n";
    for (const SLevelPolyline& path : paths)
    {
        file << path.nInstanceId << ' ' << path.aPoints.size() / 3;
        for (float f : path.aPoints)
            file << ' ' << f;
        file << '\n';
    }
    return bool(file);
}

struct CLevelPolylines::SEntry
{
    int32_t nInstanceId = -1;
    std::vector<SPolylinePoint> aPoints; // the polyline's points point here
    SPolyline polyline;
};

CLevelPolylines::CLevelPolylines() = default;

CLevelPolylines::~CLevelPolylines()
{
    Release();
}

int32_t CLevelPolylines::Load(const char* pLevelPath)
{
    Release();
    char path[1024];
    if (!pLevelPath || !MakeLevelSidePath(path, sizeof(path), pLevelPath, kLevelPolylinesExtension))
        return 0;
    // Tested here first because ReadLevelSideFile logs a file that does not open, and having no
    // paths is normal.
    if (!std::ifstream(path).good())
        return 0; // a level without paths
    std::vector<SLevelPolyline> paths;
    if (!ReadLevelPolylines(path, &paths))
        return 0;
    for (const SLevelPolyline& line : paths)
    {
        CKelvarInstance* pInstance = g_pKelvarWorld ? g_pKelvarWorld->GetInstance(line.nInstanceId) : nullptr;
        if (!pInstance)
        {
            LogPrintf("Level paths: %s names no instance %d, path left\n", path, line.nInstanceId);
            continue;
        }
        auto pEntry = std::make_unique<SEntry>();
        pEntry->nInstanceId = line.nInstanceId;
        for (size_t i = 0; i + 2 < line.aPoints.size(); i += 3)
            pEntry->aPoints.push_back({0u, line.aPoints[i], line.aPoints[i + 1], line.aPoints[i + 2]});
        pEntry->polyline.m_nPointCount = static_cast<int16_t>(pEntry->aPoints.size());
        // Taken once all points are in, because push_back may move the vector's storage. The entry
        // itself sits on the heap, so &pEntry->polyline stays valid when m_aEntries grows.
        pEntry->polyline.m_pPoints = pEntry->aPoints.data();
        pInstance->m_pPolyline = &pEntry->polyline;
        m_aEntries.push_back(std::move(pEntry));
    }
    LogPrintf("Level paths: %s gives %d of %zu paths\n", path, GetCount(), paths.size());
    return GetCount();
}

void CLevelPolylines::Release()
{
    for (const std::unique_ptr<SEntry>& pEntry : m_aEntries)
    {
        CKelvarInstance* pInstance = g_pKelvarWorld ? g_pKelvarWorld->GetInstance(pEntry->nInstanceId) : nullptr;
        // The instance may be gone or have been given another polyline since; only a pointer that
        // is still ours is cleared.
        if (pInstance && pInstance->m_pPolyline == &pEntry->polyline)
            pInstance->m_pPolyline = nullptr;
    }
    m_aEntries.clear();
}

const SPolyline* CLevelPolylines::Find(int32_t nInstanceId) const
{
    for (const std::unique_ptr<SEntry>& pEntry : m_aEntries)
        if (pEntry->nInstanceId == nInstanceId)
            return &pEntry->polyline;
    return nullptr;
}

CLevelPolylines& CLevelPolylines::Create()
{
    // Assigning destroys an earlier object, whose destructor runs Release; the new one is empty
    // until Load.
    s_pPolylines = std::make_unique<CLevelPolylines>();
    return *s_pPolylines;
}

void CLevelPolylines::Destroy()
{
    s_pPolylines.reset();
}

CLevelPolylines* CLevelPolylines::Get()
{
    return s_pPolylines.get();
}
