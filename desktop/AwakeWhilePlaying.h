#pragma once
// The computer stays awake while a station plays: the inhibition is taken when sound starts on
// either engine, kept through a change of station and a reconnect, and given back once nothing
// plays, connects or waits to reconnect. GUI thread only.
namespace core {
class PlayerCore;
}

namespace desktop {

class SleepInhibitor;

// The inhibitor must outlive the player's signals or be destroyed first (its connections go with it).
void KeepAwakeWhilePlaying(core::PlayerCore& player, SleepInhibitor& inhibitor);

} // namespace desktop
