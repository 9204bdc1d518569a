#pragma once

// Tells a change of how loud the player plays from the playing's own
// dynamics, by the attacks: the level of each picked note (the peak of the
// 5 ms level within 30 ms of its onset). A change is two attacks in a row
// that lie beyond the spread of the attacks before them, on the same side
// of their mean, by at least 3 dB and by 2.5 times that spread. Notes of
// levels spread over 20 dB have a spread of about 7 dB, so it takes a jump
// of about 18 dB to count; playing of even strength has a spread of 1 to
// 2 dB, and there a step of 3 to 5 dB counts. A held chord that rings out
// has no attacks and so never looks like a change.
//
// Fed once per statistics update with the update's mean dry energy.
class AttackLevelWatch
{
public:
    struct Step
    {
        bool onset = false;            // this update starts an attack
        bool changeStarts = false;     // the attack that began at the last onset lies beyond the spread
        bool changeConfirmed = false;  // a second one in a row: the playing's level has changed
        bool changeDropped = false;    // an attack back within the spread: no change after all
    };

    void reset() noexcept;

    Step update (double dt, double dryMeanSquare) noexcept;

    bool isChangePending() const noexcept { return pendingSide != 0; }

private:
    static constexpr int historySize = 64;

    void judge (double attackDb, Step& step) noexcept;

    double shortLevel = 0.0;
    double history[historySize] {};
    int historyPos = 0, historyFill = 0;
    double sinceOnset = 1.0e9, attackPeakDb = 0.0;
    bool measuringAttack = false;
    double attackMeanDb = 0.0, attackSpreadSq = 0.0;
    int attacksSeen = 0;
    int pendingSide = 0, pendingCount = 0;
    double pendingSumDb = 0.0;
};
