#pragma once
// The match-making service's notices to the game and the game's answers to them. The service calls the
// installed handler (MatchMaking::Basic::EventHandler) on the main thread; a notice the handler does not
// answer is ignored. The main game's handler (Network::BasicEvents) keeps the lobby controller's state.
// The start-up object is the empty record that the main game's start-up leaves for the lobby controller.
#include <cstdint>

namespace MatchMaking::Basic
{
class EventHandler
{
public:
    EventHandler() = default;
    virtual ~EventHandler() = default;
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    // A lobby this peer asked for was made (or refused).
    virtual int32_t OnLobbyCreated(bool bSuccess) { return 0; }
    // A join this peer asked for was answered; the second argument carries nothing the game reads.
    virtual void OnLobbyJoined(bool bSuccess, int32_t nUnused, uint64_t nLobbyId, int32_t nExtra) {}
    // The lobby this peer is in changed.
    virtual void OnLobbyUpdated() {}
};

// The handler the service calls (not owned); null: none, notices are dropped.
void SetEventHandler(EventHandler* pHandler);
EventHandler* GetEventHandler();
} // namespace MatchMaking::Basic

namespace Network
{
class BasicEvents : public MatchMaking::Basic::EventHandler
{
public:
    // The lobby controller's result state: 2 on success, 4 otherwise. Answers 2.
    int32_t OnLobbyCreated(bool bSuccess) override;
    // The join counter goes back to 0 and the answer is noted; on success the lobby is stored as the
    // invitation to join, with the extra value, and the join is pending.
    void OnLobbyJoined(bool bSuccess, int32_t nUnused, uint64_t nLobbyId, int32_t nExtra) override;
    // One more update seen since the join answer.
    void OnLobbyUpdated() override;
};

struct SStartupObject
{
};

// The process-wide start-up object (not owned); null before the start-up and after the main game goes.
void SetStartupObject(SStartupObject* pObject);
SStartupObject* GetStartupObject();
} // namespace Network
