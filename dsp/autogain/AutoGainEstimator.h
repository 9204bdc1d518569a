#pragma once

#include "dsp/autogain/KWeightingFilter.h"
#include "dsp/autogain/KWeightingLanes.h"
#include "dsp/autogain/LoudnessProbeBank.h"

#include <array>

// Finds the makeup gain that makes the toned fuzz as loud (K-weighted) as the
// dry input. Rather than chase the measured wet level, which would pump with
// the playing and lag behind the knobs, it keeps eighteen probe copies of the
// fuzz (three types at six drive settings) running on the real fuzz input, so
// a change of type, fuzz or tone moves the gain at once by the predicted
// ratio. Two live probes before and after the input EQ do the same for the
// input EQ's on/off switch and its knobs.
//
// Per host sample the owner calls addInputAnalysis(), then processSample(),
// or for a run of samples processBlock(); once per block noteInputEqChange()
// when the input EQ's settings moved.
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

    // The input EQ's side of one sample: the mono input before and after the
    // EQ, the EQ's on/off fade and whether it has any gain away from 0 dB.
    void addInputAnalysis (float dryMono, float eqMono, float eqFade, bool eqActive) noexcept
    {
        dryMonoSum += dryMono;
        eqMonoSum += eqMono;
        eqAmount = eqFade;
        inputEqActive = eqActive;
    }

    // One host sample: dry and toned wet samples of numChannels channels, the
    // mono fuzz input, and the settings the wet signal was made with. Returns
    // the makeup gain for the wet signal.
    float processSample (const float* dry, const float* wet, float fuzzInput, int numChannels,
                         int mode, float fuzz, float toneLowWeight, float toneHighWeight,
                         bool autoGainOn) noexcept;

    // The per-sample signals of a run of host samples, as processSample()
    // and addInputAnalysis() take them one at a time, and the settings that
    // hold for the whole run.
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
        bool autoGainOn = false;
    };

    // addInputAnalysis() and processSample() for the samples start to
    // start + numSamples - 1 of the signals, with the same results bit for
    // bit: the makeup gains land in makeupGain at the same indices. The
    // probes step and the statistics update at the very same samples.
    void processBlock (const BlockSignals& signals, int start, int numSamples, float* makeupGain) noexcept;

    void noteInputEqChange (bool inputEqOn) noexcept;

    // Energy of the toned fuzz predicted from the probes for a setting, from
    // the slow averages or from the current window's sums.
    double predictEnergy (int mode, float fuzz, float darkWeight, float brightWeight, bool slow) const noexcept;

    bool isCalibrated() const noexcept { return calibrated; }
    double getDryEnergy() const noexcept { return dryEnergy; }
    double getWetEnergy() const noexcept { return wetEnergy; }
    double getCrossEnergy() const noexcept { return crossEnergy; }
    double getGainDb() const noexcept { return gainDb; }
    int getDecimation() const noexcept { return decimation; }
    double getProbeRate() const noexcept { return probeRate; }
    bool isLiveEnabled() const noexcept { return liveEnabled; }
    bool isFastFollowing() const noexcept { return fastUntil > clock; }
    // Host samples still to come before the next statistics update.
    int samplesUntilUpdate() const noexcept { return samplesPerUpdate - (int) windowSamples; }

    static constexpr std::array<float, numGridPoints> gridFuzz { 0.0f, 0.1f, 0.22f, 0.4f, 0.65f, 1.0f };

private:
    void stepProbes() noexcept;
    void feedProbes (const BlockSignals& signals, int from, int to) noexcept;
    void measureRun (const BlockSignals& signals, int from, int to, int gainsTo, float* makeupGain) noexcept;
    template <bool divideNearCeilingOnly>
    static float glideGain (double& gain, double target, double coeff, double rmsLimit,
                            double dryPeakNow, double wetPeakNow, bool autoGainOn) noexcept;
    void update (int mode, float fuzz, float c, float d) noexcept;
    void inputEqStep (int mode, float fuzz, float c, float d) noexcept;
    void recalibrate (int mode, float fuzz, float c, float d, double n) noexcept;
    void scaleWetStatistics (double ratio, bool includeProbes) noexcept;
    bool startFollowingEqMove() noexcept;
    void followEqMove (int mode, float fuzz, float c, float d) noexcept;
    void applyEqMoveStep (double ratio) noexcept;

    static_assert (numModes == LoudnessProbeBank::numModes && numGridPoints == LoudnessProbeBank::numGridPoints);

    LoudnessProbeBank probes;
    double dryMonoSum = 0.0, eqMonoSum = 0.0;
    double liveAge = 0.0;
    float liveFuzz = -1.0f;
    float eqAmount = -1.0f, prevEqAmount = -1.0f;
    int liveMode = 0;
    bool liveEnabled = false, inputEqActive = false;
    std::array<KWeightingFilter, maxChannels> dryWeighting, wetWeighting;
    // The vector targets run the four weightings as the lanes of one
    // register; the reference (no kernels) keeps the filters above.
    KWeightingLanes weightingLanes {};
    const KWeightingLaneKernels* weightingKernels = nullptr;
    double sampleRate = 44100.0;
    double probeRate = 22050.0;
    double gainCoeff = 0.0;
    double peakDecay = 0.0;
    double fuzzInputSum = 0.0;
    int decimation = 1, decimationCount = 0;
    double decimationReciprocal = 1.0;   // 0 where it would not be exact
    double windowSamples = 0.0;
    double windowDry = 0.0, windowWet = 0.0, windowCross = 0.0;
    double dryEnergy = 0.0, wetEnergy = 0.0, crossEnergy = 0.0;
    double dryRmsLimit = 0.0;   // twice the dry RMS, taken when dryEnergy moves
    double dryFast = 0.0, divergenceTime = 0.0, fastElapsed = 0.0;
    double wetFast = 0.0, crossFast = 0.0, predictedFast = 0.0;
    double dryPeak = 0.0, wetPeak = 0.0;
    double slowAge = 0.0, holdTime = 0.0, clock = 0.0, fastUntil = 0.0;
    double gainDb = -12.0, gain = 0.25, targetGain = 0.25;
    int lastMode = 0;
    float lastFuzz = 0.0f, lastToneLow = 0.0f, lastToneHigh = 0.0f;
    bool calibrated = false, active = false, haveLast = false;

    // A move of the input EQ's knobs, compensated by the change of the live
    // probes' ratio since the move: the ratio before it, the part already
    // applied, and the time until the EQ's glide is over.
    ToneEnergies eqMoveBeforePre, eqMoveBeforePost;
    double eqMoveApplied = 1.0, eqMoveSettle = 0.0, eqMoveSlowAge = 0.0;
    float eqMoveFuzz = 0.0f;
    int eqMoveMode = 0;
    bool followingEqMove = false, eqMoveFromFlat = false;
};
