// The bullet manager's events (80 falling projectile, 133 shot, 134 stuck projectile, 135 thrown piece), read
// as the manager's network instance receives them: the first byte chooses the event, the rest is its
// payload. The bullets it took then fly a few frames through characters standing on their line.
#include <memory>
#include <string>
#include <vector>

#include "game/camp/bullets/BulletNetworkManager.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/network/EventRecord.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/game/data/GameDataFixture.h"

namespace fuzz_bullet_events
{
constexpr uint16_t kEvents[4] = {CBulletNetworkManager::kEventFallingProjectile, CBulletNetworkManager::kEventShot,
                                 CBulletNetworkManager::kEventStuckProjectile, CBulletNetworkManager::kEventThrownPiece};

// The game data with the fixture's ammunition, made once for the process.
struct SBullets
{
    SBullets()
    {
        SWorldDescriptionData world = datatest::FixtureWorld();
        for (SItemData& item : world.items)
            if (item.sId == "ID_SHELLS")
                item.sAmmoType = "AMMO_TYPE_BULLET";
        const std::string sPath = fuzzsupport::FuzzFolder() + "WDM2_Bullets.xml";
        WriteWorldDescription(sPath.c_str(), world);
        pData = std::make_unique<CGameDataXML>();
        pData->LoadWorldDescription(sPath.c_str());
        nAmmo = pData->FindObjectIndexByName("ID_SHELLS");
    }
    std::unique_ptr<CGameDataXML> pData;
    int32_t nAmmo = -1;
};

SBullets& Bullets()
{
    static SBullets* s_pBullets = new SBullets(); // for the process's life: the database is process-wide
    return *s_pBullets;
}

// An input: the event's index, then its payload in wire order.
std::vector<uint8_t> Input(uint8_t nEvent, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out{nEvent};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
} // namespace fuzz_bullet_events

ROOKFIELD_FUZZ_SEEDS(BulletEvents)
{
    using namespace fuzz_bullet_events;
    using NetworkRecord::Put;
    const int32_t nAmmo = Bullets().nAmmo;
    SBulletShot s;
    s.Init();
    s.nProjectileItem = nAmmo;
    s.fFixed = 2.0f;
    s.afSimVelocity[0] = s.afVisualVelocity[0] = 3000.0f;
    std::vector<uint8_t> shot;
    Put(shot, s.fFuseTimeUsed), Put(shot, s.afFactors[0]), Put(shot, s.fPenetration), Put(shot, s.fStoppingPower);
    Put(shot, s.fExplosiveBoost), Put(shot, s.fDamageFactor), Put(shot, s.nProjectileItem), Put(shot, s.nWeaponItem);
    Put(shot, s.fFixed), Put(shot, s.nShooterId), Put(shot, s.nSecondByte), Put(shot, s.bAccurate);
    Put(shot, s.afExtra), Put(shot, s.afVisualVelocity), Put(shot, s.afVisualStart), Put(shot, s.afSimVelocity);
    Put(shot, s.afSimStart);
    const float afVector[3] = {1.0f, 2.0f, 3.0f}, afRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<uint8_t> falling;
    Put(falling, int16_t(nAmmo)), Put(falling, afVector), Put(falling, afVector);
    std::vector<uint8_t> stuck;
    Put(stuck, int32_t(-1)), Put(stuck, int16_t(nAmmo)), Put(stuck, int16_t(-1)), Put(stuck, afRotation);
    Put(stuck, afVector), Put(stuck, afVector);
    std::vector<uint8_t> piece;
    Put(piece, afVector), Put(piece, afVector), Put(piece, afRotation), Put(piece, afVector);
    Put(piece, int16_t(nAmmo)), Put(piece, int16_t(nAmmo)), Put(piece, int32_t(-1));
    return {Input(0, falling), Input(1, shot), Input(2, stuck), Input(3, piece)};
}

ROOKFIELD_FUZZ_TARGET(BulletEvents)
{
    using namespace fuzz_bullet_events;
    if (nSize < 1)
        return 0;
    Bullets();
    CBulletNetworkManager manager;
    manager.ProcessNetworkEvent(kEvents[pData[0] % 4], pData + 1, int32_t(nSize - 1));
    for (int i = 0; i < 4 && manager.GetActiveCount() > 0; ++i)
        manager.Update(0.05f);
    volatile float fSeen = 0.0f; // what the flight made, read back
    for (int32_t i = 0; i < manager.GetActiveCount(); ++i)
        if (const SBulletNetwork* pBullet = manager.GetBullet(i))
            fSeen = fSeen + pBullet->afPosition[0] + pBullet->fStopDistance;
    if (const float* pStuck = manager.GetLastStuckPosition())
        fSeen = fSeen + pStuck[0];
    return 0;
}
