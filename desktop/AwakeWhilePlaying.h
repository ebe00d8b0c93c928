#pragma once
// The computer stays awake while a station plays: the inhibition is taken when sound starts on
// either engine, kept through a change of station and a reconnect, and given back once nothing
// plays, connects or waits to reconnect. GUI thread only.
class MainWindow;

namespace desktop {

class SleepInhibitor;

// The inhibitor must outlive the window's signals or be destroyed first (its connections go with it).
void KeepAwakeWhilePlaying(MainWindow& form, SleepInhibitor& inhibitor);

} // namespace desktop
