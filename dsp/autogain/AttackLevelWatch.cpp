#include "dsp/autogain/AttackLevelWatch.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double shortTime = 0.005;        // the level an attack is read from
    constexpr double riseDb = 6.0;             // an onset: this much rise ...
    constexpr double riseTime = 0.03;          // ... within this time
    constexpr double attackTime = 0.03;        // the attack's peak is taken over this time
    constexpr double refractoryTime = 0.1;     // no new onset sooner after one
    constexpr double memory = 0.25;            // weight of each new attack in the mean and spread
    constexpr double priorSpreadDb = 3.0;
    constexpr double minChangeDb = 3.0;
    constexpr double spreadsForChange = 2.5;
    constexpr int attacksBeforeJudging = 4;
    constexpr int attacksForChange = 2;

    double decibels (double meanSquare) noexcept { return 10.0 * std::log10 (meanSquare + 1.0e-12); }
}

void AttackLevelWatch::reset() noexcept
{
    *this = {};
}

AttackLevelWatch::Step AttackLevelWatch::update (double dt, double dryMeanSquare) noexcept
{
    Step step;
    shortLevel += (dryMeanSquare - shortLevel) * (1.0 - std::exp (-dt / shortTime));
    const auto levelDb = decibels (shortLevel);

    const auto lag = std::min (historyFill, std::max (1, (int) std::lround (riseTime / dt)));
    const auto before = historyFill > 0 ? history[(historyPos - lag + historySize) % historySize] : levelDb;
    history[historyPos] = levelDb;
    historyPos = (historyPos + 1) % historySize;
    historyFill = std::min (historyFill + 1, historySize - 1);

    sinceOnset += dt;

    if (measuringAttack)
    {
        attackPeakDb = std::max (attackPeakDb, levelDb);

        if (sinceOnset >= attackTime)
        {
            measuringAttack = false;
            judge (attackPeakDb, step);
        }
    }
    else if (levelDb - before > riseDb && sinceOnset > refractoryTime)
    {
        step.onset = true;
        sinceOnset = 0.0;
        measuringAttack = true;
        attackPeakDb = levelDb;
    }

    return step;
}

void AttackLevelWatch::judge (double attackDb, Step& step) noexcept
{
    if (attacksSeen == 0)
    {
        attackMeanDb = attackDb;
        attackSpreadSq = priorSpreadDb * priorSpreadDb;
    }

    ++attacksSeen;
    const auto deviation = attackDb - attackMeanDb;
    const auto threshold = std::max (minChangeDb, spreadsForChange * std::sqrt (attackSpreadSq));
    const auto side = deviation > 0.0 ? 1 : -1;

    if (attacksSeen > attacksBeforeJudging && std::abs (deviation) > threshold)
    {
        if (pendingSide != side)
        {
            if (pendingSide != 0)
                step.changeDropped = true;

            step.changeStarts = true;
            pendingSide = side;
            pendingCount = 0;
            pendingSumDb = 0.0;
        }

        ++pendingCount;
        pendingSumDb += attackDb;

        if (pendingCount >= attacksForChange)
        {
            // The new level is the mean from now on; the spread is the
            // player's, and stays.
            step.changeConfirmed = true;
            attackMeanDb = pendingSumDb / pendingCount;
            pendingSide = 0;
            pendingCount = 0;
        }

        return;
    }

    // Back within the spread: the attacks that looked like a change were
    // the playing's own dynamics, and count as such.
    if (pendingSide != 0)
    {
        step.changeDropped = true;

        const auto pendingDeviation = pendingSumDb / pendingCount - attackMeanDb;

        for (int k = 0; k < pendingCount; ++k)
            attackSpreadSq += (pendingDeviation * pendingDeviation - attackSpreadSq) * memory;

        pendingSide = 0;
        pendingCount = 0;
    }

    if (attacksSeen > 1)
        attackSpreadSq += (deviation * deviation - attackSpreadSq) * memory;

    attackMeanDb += deviation * memory;
}
