/*
 * Registers Google Benchmark cases that push noise through one oversampler, up and straight back
 * down. Each benchmark function builds its oversampler outside the timed loop and passes run a
 * lambda that processes one sub-block in place. run owns the signal, the work buffers and the
 * per-sample counter, so both implementations are measured with the same surroundings.
 */
#include "tests/support/JuceReferenceOversampler.h"
#include "dsp/oversampling/PolyphaseOversampler.h"
#include "dsp/simd/SimdTarget.h"

#include <benchmark/benchmark.h>

#include <vector>

// The fuzz's 4x oversampler alone, up and down per sub-block as the
// processor runs it: JUCE's scalar stages against ours on each kernel
// target. "per_sample" is the time per host sample (all channels).
//
// Sub-block lengths: 1 ms at 44.1, 48 and 96 kHz, and a 512-sample block.
namespace
{
    constexpr int lengths[] = { 44, 48, 96, 512 };
    // Must be at least the longest sub-block, or the copy in run would read past the end.
    constexpr int signalLength = 1 << 14;

    std::vector<std::vector<float>> makeNoise (int numChannels)
    {
        juce::Random random (3);
        std::vector<std::vector<float>> signal ((size_t) numChannels, std::vector<float> (signalLength));

        for (auto& channel : signal)
            for (auto& v : channel)
                v = 0.3f * (random.nextFloat() * 2.0f - 1.0f);

        return signal;
    }

    // process gets pointers to the work buffers and the sub-block length, and leaves its result in
    // those buffers. At most two channels fit the pointer array.
    template <class Process>
    void run (benchmark::State& state, int numChannels, int length, Process&& process)
    {
        juce::ScopedNoDenormals noDenormals;
        const auto signal = makeNoise (numChannels);
        std::vector<std::vector<float>> work ((size_t) numChannels, std::vector<float> ((size_t) length));
        float* channels[2] {};
        int offset = 0;

        for (int c = 0; c < numChannels; ++c)
            channels[c] = work[(size_t) c].data();

        for (auto _ : state)
        {
            // Only whole sub-blocks are used: at length 44, 372 of them end at 16368, the next
            // would pass 16384, so reading starts again at 0.
            if (offset + length > signalLength)
                offset = 0;

            // The previous pass overwrote the work buffers; without a new copy the same samples
            // would be filtered again and again. The copy is inside the timing for both
            // implementations alike.
            for (int c = 0; c < numChannels; ++c)
                std::copy_n (signal[(size_t) c].data() + offset, length, channels[c]);

            process (channels, length);
            benchmark::DoNotOptimize (channels[0][0]);
            offset += length;
        }

        // The rate flag multiplies length by the iterations and divides by the time; the invert
        // flag turns that into time per sample. 48 samples in 480 ns show as 10 ns.
        state.counters["per_sample"] = benchmark::Counter ((double) length,
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    void juceOversampler (benchmark::State& state)
    {
        const auto numChannels = (int) state.range (0), length = (int) state.range (1);
        auto oversampler = makeJuceFuzzOversampler (numChannels, length);

        run (state, numChannels, length, [&] (float* const* channels, int n)
        {
            // Wraps the channel pointers without copying, so the way down writes into run's work
            // buffers.
            juce::dsp::AudioBlock<float> host (channels, (size_t) numChannels, (size_t) n);
            benchmark::DoNotOptimize (oversampler->processSamplesUp (host).getChannelPointer (0));
            oversampler->processSamplesDown (host);
        });
    }

    void ourOversampler (benchmark::State& state, SimdTarget target)
    {
        // Cases are registered at compile time for all targets, so support is checked here, before
        // prepare. An unsupported target is reported and the other cases still run.
        if (! isSimdTargetSupported (target))
        {
            state.SkipWithError ("target not supported here");
            return;
        }

        const auto numChannels = (int) state.range (0), length = (int) state.range (1);
        PolyphaseOversampler oversampler;
        oversampler.prepare (numChannels, length, target);

        run (state, numChannels, length, [&] (float* const* channels, int n)
        {
            benchmark::DoNotOptimize (oversampler.processSamplesUp (channels, numChannels, n).getChannelPointer (0));
            oversampler.processSamplesDown (channels, numChannels, n);
        });
    }

    // Crosses two channel counts with four lengths, eight cases for each benchmark. The order in
    // Args must match state.range (0) and state.range (1) in the benchmark functions.
    void withArguments (benchmark::internal::Benchmark* b)
    {
        for (const int channels : { 1, 2 })
            for (const int length : lengths)
                b->Args ({ channels, length });

        b->ArgNames ({ "channels", "length" });
    }
}

BENCHMARK (juceOversampler)->Apply (withArguments);
// The second argument only names the case; the third is passed on as target.
BENCHMARK_CAPTURE (ourOversampler, reference, SimdTarget::reference)->Apply (withArguments);
BENCHMARK_CAPTURE (ourOversampler, sse2, SimdTarget::sse2)->Apply (withArguments);
BENCHMARK_CAPTURE (ourOversampler, avx2, SimdTarget::avx2)->Apply (withArguments);
BENCHMARK_CAPTURE (ourOversampler, avx512, SimdTarget::avx512)->Apply (withArguments);

BENCHMARK_MAIN();
