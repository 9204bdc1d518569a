#pragma once

// The noise gate's detector and gain law. It only computes a gain per sample
// from the raw input level; the output stage applies it to dry and wet alike.
class NoiseGate
{
public:
    void prepare (double sampleRate, float thresholdDb, float releaseMs, float floorDb) noexcept;

    // Once per sub-block with the present parameter values.
    void update (float thresholdDb, float releaseMs, float floorDb) noexcept;

    // level: the largest absolute input sample over the processed channels.
    float processSample (float level) noexcept;

    // processSample() for every sample of a run of the first numChannels
    // channels, the gains written to gains.
    void process (const float* const* channels, int numChannels, float* gains, int numSamples) noexcept;

    bool isOpen() const noexcept { return open; }
    float getGain() const noexcept { return gain; }
    float getFloorGain() const noexcept { return floorGain; }

private:
    struct Law;
    struct State;
    Law law() const noexcept;
    State state() const noexcept;
    void keep (const State&) noexcept;

    void setThreshold (float thresholdDb) noexcept;
    void setRelease (float releaseMs) noexcept;
    static float floorTargetFor (float floorDb) noexcept;

    double sampleRate = 44100.0;
    float openThreshold = 0.0f;
    float closeThreshold = 0.0f;
    float gain = 1.0f;
    float attackStep = 1.0f;
    float releaseCoefficient = 0.0f;
    float cachedRelease = -1.0f;
    float cachedThreshold = 0.0f, cachedFloor = 0.0f;
    float floorTarget = 0.0f;
    float floorGain = 0.0f;
    float floorCoefficient = 1.0f;
    int holdSamples = 0;
    int holdCounter = 0;
    bool gateOff = true;
    bool gateClosed = false;
    bool open = true;
};
