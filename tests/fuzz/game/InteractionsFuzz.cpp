// The chat polls of "Interactions.xml" (its deciphered text), read as the Twitch feature reads them at
// start-up with the game's poll effects installed; then every poll read runs once as in a level: it starts,
// viewers vote for each of its choices, it is drawn, and its time runs out (its choices applied; outside a
// level the effects find nobody to act on).
#include <cstdlib>
#include <string>

#include "game/data/database/EncipheredFiles.h"
#include "game/player/network/PollEffects.h"
#include "online/chat/IRCActionPool.h"
#include "online/chat/IRCPoll.h"
#include "online/chat/ScreenlessTwitchShell.h"
#include "online/chat/TwitchManager.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_interactions
{
// The game's side while the polls show: the input is the poll file; texts measure, sprites have a size.
class CPollShell final : public CScreenlessTwitchShell
{
public:
    bool ReadPollFile(std::string* pText) const override
    {
        *pText = m_sText;
        return true;
    }
    bool IsInGameLevel() const override { return true; }
    bool CanDrawPolls() const override { return true; }
    bool MeasureText(const GlyphCode* /*pText*/, uint32_t /*nFont*/, float fSize, float* pWidth,
                     float* pHeight) const override
    {
        *pWidth = fSize * 8.0f;
        *pHeight = fSize;
        return true;
    }
    void GetSpriteSize(int32_t /*nSprite*/, bool /*bIcon*/, float* pWidth, float* pHeight) const override
    {
        *pWidth = 32.0f;
        *pHeight = 32.0f;
    }
    std::string m_sText;
};

CPollShell& Shell()
{
    static CPollShell* s_pShell = [] {
        CPollShell* pShell = new CPollShell(); // installed for the process's life
        SetTwitchShell(pShell);
        InstallPollEffects();
        return pShell;
    }();
    return *s_pShell;
}

// One vote per viewer for each choice of the poll, then a second viewer's vote changed to the first choice.
void Vote(CIRCPoll& poll)
{
    for (int32_t i = 0; i < CIRCPoll::kChoices; ++i)
    {
        const SPollChoice& choice = poll.GetChoice(i);
        if (choice.bFree)
            continue;
        const std::string sViewer = "viewer" + std::to_string(i);
        poll.OnMessage(sViewer.c_str(), choice.sKey);
        poll.OnMessage("viewer", choice.sKey);
    }
    poll.OnMessage("viewer", poll.GetChoice(0).sKey);
}

const char* kExtraPolls = R"(<Interactions>
  <Poll name="POLL_RACE" title="TEXT_POLL_RACE" frequency="high" category="Trigger" display="ratio" poll="multiple">
    <Score limit="3" action="remove"/>
    <Time limit="0.5" count="2" action="randomOverLimit"/>
    <Choice key="#left" icon="ICON_POLL_WALKER" factor="2"><Spawn count="2" distance="300"><Npc type="NPC_WALKER"/></Spawn></Choice>
    <Choice key="#right" factor="-1"><Use><Potion id="ID_POTION"/></Use></Choice>
    <Choice key="#none"/>
  </Poll>
  <Poll name="POLL_QUIET" frequency="low" category="Debug" display="none">
    <Time limit="3" action="worst"/>
    <Choice key="!a"/><Choice key="!b"/>
  </Poll>
</Interactions>)";
} // namespace fuzz_interactions

ROOKFIELD_FUZZ_SEEDS(Interactions)
{
    // The sample data's poll file (enciphered on disk), and polls with scores, several winners and no display.
    const std::string sPath = std::string(ROOKFIELD_FUZZ_DATA) + "/XML/WDM2/Documents/" + CIRCActionPool::kFileName;
    size_t nLength = 0;
    fuzzsupport::FuzzSeeds seeds;
    if (std::unique_ptr<char[]> pText = ReadCipheredFile(sPath.c_str(), &nLength))
        seeds.push_back(fuzzsupport::TextSeed(std::string(pText.get(), nLength)));
    seeds.push_back(fuzzsupport::TextSeed(fuzz_interactions::kExtraPolls));
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(Interactions)
{
    using namespace fuzz_interactions;
    CPollShell& shell = Shell();
    shell.m_sText.assign(reinterpret_cast<const char*>(pData), nSize);
    CTwitchManager& manager = CTwitchManager::Get();
    manager.LoadPolls();
    CIRCActionPool& pool = manager.GetPool();
    for (int32_t i = 0; i < pool.Count(); ++i)
    {
        CIRCPoll* pPoll = dynamic_cast<CIRCPoll*>(pool.Get(i));
        if (!pPoll)
            continue;
        pPoll->Start();
        Vote(*pPoll);
        pPoll->Update(1.0f);
        pPoll->Draw(1.0f, 200.0f);
        const float fLeft = pPoll->GetVoteTime() + 1.0f;
        bool bDone = false;
        for (int32_t nStep = 0; nStep < 4 && !bDone; ++nStep)
        {
            bDone = pPoll->Update(fLeft);
            pPoll->Draw(fLeft, 200.0f);
        }
    }
    pool.PickByCategory(CIRCAction::ECategory::Schedule);
    shell.m_sText.clear();
    manager.LoadPolls();
    return 0;
}
