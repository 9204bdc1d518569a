#include "dsp/eq/EqBiquad.h"
#include "dsp/eq/EqLanes.h"
#include "dsp/simd/SimdLanes.h"

// The settled EQ cascade as a software pipeline. Each channel takes four
// lanes: low, mid and high band, and a spare. At step t the low band works
// on sample t, the mid band on sample t - 1 (the low band's output of the
// step before) and the high band on sample t - 2, so a block of n samples
// takes n + 2 steps and one step advances every band of every channel. Each
// lane does EqBiquad's float operations in their order, so it computes what
// the bands one after another compute.
//
// Only EqBiquad's data members are touched here: none of its inline
// functions may be compiled with this target's flags.
namespace KFUZZ_SIMD_NS
{
    namespace
    {
        constexpr int lanesPerChannel = 4;
        constexpr int numBands = 3;
        constexpr int outputBand = numBands - 1;

        // Lanes 4c + band of one register hold channel c's bands.
        template <int channelsPerRegister>
        struct LaneLayout;

        template <>
        struct LaneLayout<1>
        {
            using V = FloatLanes<4>;
            static constexpr V::Bits bandOfLane { 0, 1, 2, 3 };

            // Each band takes the previous step's output of the band before
            // it, the low band the new input (in lane 0 of in). Spelt out:
            // a generic shuffle goes through memory on plain SSE2.
            static V shiftIn (V y, V in) noexcept
            {
                const auto moved = _mm_shuffle_ps ((__m128) y.v, (__m128) y.v, _MM_SHUFFLE (2, 1, 0, 0));
                return { (V::Raw) _mm_move_ss (moved, (__m128) in.v) };
            }
        };

#if defined(__AVX2__)
        template <>
        struct LaneLayout<2>
        {
            using V = FloatLanes<8>;
            static constexpr V::Bits bandOfLane { 0, 1, 2, 3, 0, 1, 2, 3 };

            // As above, in each half: lanes 0 and 4 of in are the inputs.
            static V shiftIn (V y, V in) noexcept
            {
                const auto moved = _mm256_permute_ps ((__m256) y.v, _MM_SHUFFLE (2, 1, 0, 0));
                return { (V::Raw) _mm256_blend_ps (moved, (__m256) in.v, 0x11) };
            }
        };
#endif

        // channelsPerRegister x numRegisters channels.
        template <int channelsPerRegister, int numRegisters>
        struct LaneCascade
        {
            using Layout = LaneLayout<channelsPerRegister>;
            using V = typename Layout::V;
            using Bits = typename V::Bits;
            static constexpr int numChannels = channelsPerRegister * numRegisters;
            static constexpr int numLanes = V::size;
            // The array bounds as sizes: GCC takes an int bound here for a sign change.
            static constexpr std::size_t registers = numRegisters, lanes = numLanes;

            V b0[registers], b1[registers], b2[registers], a1[registers], a2[registers];
            V s1[registers], s2[registers];
            V x[registers];   // the next step's inputs, every band

            // Each band's last two inputs and outputs, for the history.
            V lastX[registers], previousX[registers], lastY[registers], previousY[registers];

            float* const* channels;
            int numSamples;
            float levelGain;

            static int channelOf (int r, int lane) noexcept { return r * channelsPerRegister + lane / lanesPerChannel; }

            void load (EqBiquad (&filters)[3][2]) noexcept
            {
                // Spare lanes stay 0: a 0 filter keeps a 0 state.
                alignas (64) float values[7][registers][lanes] {};

                for (int r = 0; r < numRegisters; ++r)
                {
                    for (int lane = 0; lane < numLanes; ++lane)
                    {
                        const auto band = lane % lanesPerChannel;

                        if (band >= numBands)
                            continue;

                        const auto& f = filters[band][channelOf (r, lane)];
                        values[0][r][lane] = f.b0;
                        values[1][r][lane] = f.b1;
                        values[2][r][lane] = f.b2;
                        values[3][r][lane] = f.a1;
                        values[4][r][lane] = f.a2;
                        values[5][r][lane] = f.s1;
                        values[6][r][lane] = f.s2;
                    }

                    b0[r] = V::load (values[0][r]);
                    b1[r] = V::load (values[1][r]);
                    b2[r] = V::load (values[2][r]);
                    a1[r] = V::load (values[3][r]);
                    a2[r] = V::load (values[4][r]);
                    s1[r] = V::load (values[5][r]);
                    s2[r] = V::load (values[6][r]);
                    lastX[r] = previousX[r] = lastY[r] = previousY[r] = V::broadcast (0.0f);
                    x[r] = Layout::shiftIn (V::broadcast (0.0f), input (r, 0));
                }
            }

            // Writes the states back and the history as processSettled
            // leaves it: the last two inputs and outputs of each band, the
            // older ones kept when the block had one sample.
            void store (EqBiquad (&filters)[3][2]) const noexcept
            {
                for (int r = 0; r < numRegisters; ++r)
                {
                    for (int lane = 0; lane < numLanes; ++lane)
                    {
                        const auto band = lane % lanesPerChannel;

                        if (band >= numBands)
                            continue;

                        auto& f = filters[band][channelOf (r, lane)];
                        f.s1 = s1[r][lane];
                        f.s2 = s2[r][lane];
                        f.x2 = numSamples > 1 ? (double) previousX[r][lane] : f.x1;
                        f.y2 = numSamples > 1 ? (double) previousY[r][lane] : f.y1;
                        f.x1 = lastX[r][lane];
                        f.y1 = lastY[r][lane];
                    }
                }
            }

            // The low bands' inputs of step t, 0 in the other lanes.
            V input (int r, int t) const noexcept
            {
                V in = V::broadcast (0.0f);

                for (int c = 0; c < channelsPerRegister; ++c)
                    in.v[c * lanesPerChannel] = channels[r * channelsPerRegister + c][t];

                return in;
            }

            // The same, 0 past the block's end.
            V inputOrSilence (int r, int t) const noexcept
            {
                return t < numSamples ? input (r, t) : V::broadcast (0.0f);
            }

            // EqBiquad's settled step in every lane, in its order.
            V filter (int r) noexcept
            {
                const auto in = x[r];
                const auto out = in * b0[r] + s1[r];
                s1[r] = in * b1[r] - out * a1[r] + s2[r];
                s2[r] = in * b2[r] - out * a2[r];
                return out;
            }

            // The high bands' outputs of step t are the samples t - 2.
            void write (V y, int r, int t) const noexcept
            {
                for (int c = 0; c < channelsPerRegister; ++c)
                    channels[r * channelsPerRegister + c][t - outputBand] = y[c * lanesPerChannel + outputBand] * levelGain;
            }

            // A step where every band has a sample and so does the next step's
            // low band: 2 <= t < numSamples - 1. The next inputs are shifted
            // in at once, which keeps this step's outputs out of memory.
            void fullStep (int t) noexcept
            {
                for (int r = 0; r < numRegisters; ++r)
                {
                    const auto y = filter (r);
                    write (y, r, t);
                    x[r] = Layout::shiftIn (y, input (r, t + 1));
                }
            }

            // A step while the pipeline fills or drains: lanes whose band has
            // no sample at step t keep their states. It also keeps each
            // band's last inputs and outputs, so the steps from
            // numSamples - 2 on must go through here.
            void partialStep (int t) noexcept
            {
                const Bits sample = (Bits {} + t) - Layout::bandOfLane;
                const LaneMask<numLanes> active { (sample >= 0) & (sample < numSamples) };

                for (int r = 0; r < numRegisters; ++r)
                {
                    const auto oldS1 = s1[r], oldS2 = s2[r];
                    const auto y = filter (r);
                    s1[r] = select (active, s1[r], oldS1);
                    s2[r] = select (active, s2[r], oldS2);
                    previousX[r] = select (active, lastX[r], previousX[r]);
                    lastX[r] = select (active, x[r], lastX[r]);
                    previousY[r] = select (active, lastY[r], previousY[r]);
                    lastY[r] = select (active, y, lastY[r]);

                    if (t >= outputBand)
                        write (y, r, t);

                    x[r] = Layout::shiftIn (y, inputOrSilence (r, t + 1));
                }
            }

            void run() noexcept
            {
                const auto steps = numSamples + outputBand;
                int t = 0;

                for (; t < outputBand; ++t)
                    partialStep (t);

                for (; t < numSamples - outputBand; ++t)
                    fullStep (t);

                for (; t < steps; ++t)
                    partialStep (t);
            }
        };

        template <int channelsPerRegister, int numRegisters>
        void runCascade (EqBiquad (&filters)[3][2], float* const* channels, int numSamples, float levelGain) noexcept
        {
            LaneCascade<channelsPerRegister, numRegisters> cascade;
            cascade.channels = channels;
            cascade.numSamples = numSamples;
            cascade.levelGain = levelGain;
            cascade.load (filters);
            cascade.run();
            cascade.store (filters);
        }

        void equalise (EqBiquad (&filters)[3][2], float* const* channels, int numChannels, int numSamples,
                       float levelGain) noexcept
        {
            if (numChannels < 1 || numSamples <= 0)
                return;

            if (numChannels == 1)
                runCascade<1, 1> (filters, channels, numSamples, levelGain);
            else
#if defined(__AVX2__)
                runCascade<2, 1> (filters, channels, numSamples, levelGain);
#else
                runCascade<1, 2> (filters, channels, numSamples, levelGain);
#endif
        }
    }

    extern const EqLaneKernels eqLaneKernels;
    const EqLaneKernels eqLaneKernels { equalise };
}
