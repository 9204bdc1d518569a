#pragma once

#include "dsp/autogain/GainLaw.h"
#include "dsp/autogain/InputEqCompensation.h"
#include "dsp/autogain/LoudnessProbeBank.h"
#include "dsp/autogain/LevelChangeFollower.h"
#include "dsp/autogain/LoudnessStatistics.h"
#include "dsp/autogain/WetDryMeter.h"

#include <array>

// Finds the makeup gain that makes the toned fuzz as loud (K-weighted) as the
// dry input. Rather than chase the measured wet level, which would pump with
// the playing and lag behind the knobs, it keeps eighteen probe copies of the
// fuzz (three types at six drive settings) running on the real fuzz input, so
// a change of type, fuzz or tone moves the gain at once by the predicted
// ratio. Two live probes before and after the input EQ do the same for the
// input EQ's on/off switch and its knobs (InputEqCompensation).
//
// The parts: the wet/dry meter measures, the statistics average what it
// measured, the probes predict, the gain law turns both into the makeup gain.
//
// For a run of host samples the owner calls processBlock(); once per block
// noteInputEqChange() when the input EQ's settings moved.
class AutoGainEstimator
{
public:
    static constexpr int numModes = 3;
    static constexpr int numGridPoints = 6;
    static constexpr int maxChannels = 2;
    static constexpr int samplesPerUpdate = 32;

    // Runs the probes as lanes for the chosen instruction set.
    void prepare (double newSampleRate) noexcept;

    // The reference target runs the scalar probes.
    void prepare (double newSampleRate, SimdTarget target) noexcept;

    // The per-sample signals of a run of host samples (the per-sample form,
    // PerSampleAutoGainEstimator in tests/support, takes them one at a time),
    // and the settings that hold for the whole run.
    struct BlockSignals
    {
        std::array<const float*, maxChannels> dry {}, wet {};
        const float* fuzzInput = nullptr;
        const float* dryMono = nullptr;
        const float* eqMono = nullptr;
        const float* eqFade = nullptr;
        const float* fuzz = nullptr;
        const float* toneLowWeight = nullptr;
        const float* toneHighWeight = nullptr;
        int numChannels = 1;
        int mode = 0;
        bool eqActive = false;
    };

    // The samples start to start + numSamples - 1 of the signals, with the
    // same results bit for bit as the per-sample form: the makeup gains land
    // in makeupGain at the same indices. The probes step and the statistics
    // update at the very same samples.
    void processBlock (const BlockSignals& signals, int start, int numSamples, float* makeupGain) noexcept;

    void noteInputEqChange (bool inputEqOn) noexcept { eqCompensation.noteInputEqChange (inputEqOn, shared()); }

    // Energy of the toned fuzz predicted from the probes for a setting, from
    // the slow averages or from the current window's sums.
    double predictEnergy (int mode, float fuzz, float darkWeight, float brightWeight, bool slow) const noexcept;

    bool isCalibrated() const noexcept { return stats.calibrated; }
    double getDryEnergy() const noexcept { return stats.dryEnergy; }
    double getWetEnergy() const noexcept { return stats.wetEnergy; }
    double getCrossEnergy() const noexcept { return stats.crossEnergy; }
    double getGainDb() const noexcept { return gainLaw.getGainDb(); }
    int getDecimation() const noexcept { return decimation; }
    double getProbeRate() const noexcept { return probeRate; }
    bool isLiveEnabled() const noexcept { return eqCompensation.isLiveEnabled(); }
    bool isFastFollowing() const noexcept { return stats.isFastFollowing(); }
    // Host samples still to come before the next statistics update.
    int samplesUntilUpdate() const noexcept { return samplesPerUpdate - (int) meter.windowSamples(); }

    static constexpr std::array<float, numGridPoints> gridFuzz { 0.0f, 0.1f, 0.22f, 0.4f, 0.65f, 1.0f };

protected:
    // The per-sample form beside the tests steps these one sample at a time.
    InputEqCompensation::Shared shared() noexcept { return { probes, stats, gainLaw }; }
    void stepProbes() noexcept;
    void feedProbes (const BlockSignals& signals, int from, int to) noexcept;
    void update (int mode, float fuzz, float c, float d) noexcept;

    static_assert (numModes == LoudnessProbeBank::numModes && numGridPoints == LoudnessProbeBank::numGridPoints);

    LoudnessProbeBank probes;
    WetDryMeter meter;
    LoudnessStatistics stats;
    GainLaw gainLaw;
    InputEqCompensation eqCompensation;
    LevelChangeFollower levelChange;

    double dryMonoSum = 0.0, eqMonoSum = 0.0;
    double sampleRate = 44100.0;
    double probeRate = 22050.0;
    double fuzzInputSum = 0.0;
    int decimation = 1, decimationCount = 0;
    double decimationReciprocal = 1.0;   // 0 where it would not be exact

private:
    void averageWindow (int mode, float fuzz, float c, float d, double n, double dt) noexcept;
    void recalibrate (int mode, float fuzz, float c, float d, double n) noexcept;
};
