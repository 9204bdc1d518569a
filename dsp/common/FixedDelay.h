#pragma once

#include <algorithm>
#include <array>

// A whole-sample delay for up to two channels, done as a shift: a block's
// output is the tail of the earlier input followed by the head of this block.
// The delay is fixed between prepares, so nothing is computed per sample.
class FixedDelay
{
public:
    static constexpr int maxDelay = 1024;
    static constexpr int maxChannels = 2;

    // Clears the history.
    void prepare (int delaySamples) noexcept
    {
        delay = std::clamp (delaySamples, 0, maxDelay);

        for (auto& channel : history)
            channel.fill (0.0f);
    }

    int getDelay() const noexcept { return delay; }

    // output[i] = input[i - delay], across blocks; input and output must not overlap.
    void process (int channel, const float* input, float* output, int numSamples) noexcept
    {
        auto* past = history[(size_t) channel].data();
        const auto fromPast = std::min (delay, numSamples);

        std::copy (past, past + fromPast, output);
        std::copy (input, input + (numSamples - fromPast), output + fromPast);

        // Keep the last `delay` samples of the past followed by this block.
        if (numSamples >= delay)
        {
            std::copy (input + (numSamples - delay), input + numSamples, past);
        }
        else
        {
            std::copy (past + numSamples, past + delay, past);
            std::copy (input, input + numSamples, past + (delay - numSamples));
        }
    }

private:
    std::array<std::array<float, maxDelay>, maxChannels> history {};
    int delay = 0;
};
