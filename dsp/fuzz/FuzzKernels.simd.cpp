#include "dsp/fuzz/FuzzConstants.h"
#include "dsp/fuzz/FuzzKernels.h"
#include "dsp/fuzz/FuzzModel.h"
#include "dsp/simd/LanePairs.h"

// The fuzz models' fast form for one instruction set: the same steps as
// FuzzModel::processSample, in the same order, with the vector curves.
namespace KFUZZ_SIMD_NS
{
    namespace
    {
        using namespace FuzzConstants;
        using V = NativeLanes;
        using V4 = FloatLanes<4>;
        using VPair = LanePair<V::size>;
        constexpr int chunkCapacity = FuzzChunk::maxChunk + 16;   // room to pad to whole registers

        constexpr int smaller (int a, int b) noexcept
        {
            return a < b ? a : b;
        }

        int wholeRegisters (int numSamples) noexcept
        {
            return (numSamples + V::size - 1) / V::size * V::size;
        }

        // Hides a buffer's contents from the optimiser, so a rest value is
        // computed at run time by the very instructions the signal goes through.
        void launder (float* data) noexcept
        {
            asm volatile ("" : : "r" (data) : "memory");
        }

        template <typename Lanes>
        Lanes expand (Lanes d, float epsilon) noexcept
        {
            const auto magnitude = abs (d);
            return (magnitude / (magnitude + epsilon)) * d;
        }

        // The chunk between the passes, frame by frame: a stereo chunk's two
        // channels side by side, so the serial passes load and store them as
        // the two low lanes of one register and the curves run over both in
        // one sweep.
        using Frames = float[2 * chunkCapacity];

        // ---- serial passes: the one-pole filters, sample by sample ----
        //
        // Each one-pole step s = x + (s - x) * a waits for the step before, so
        // a pass running alone leaves the core idle most of the time. The
        // chunk is therefore cut into short steps run as a software pipeline:
        // one loop advances the input filter on step t, the bias filter on
        // step t - 1 and the output filters on step t - 2, with the channels
        // in lanes, so several independent recurrences are in flight at once.
        // Every filter still sees its samples in order, through the same
        // float operations, so the result is that of running the passes one
        // after the other.

        // C consecutive floats in the low lanes, 0 in the others; loaded and
        // stored by the narrow instructions, as a wider access of a narrow
        // store would wait for it in the middle of the recurrences.
        template <int C>
        V4 loadFrame (const float* frame) noexcept
        {
            if constexpr (C > 1)
                return { (V4::Raw) _mm_loadl_pi (_mm_setzero_ps(), (const __m64*) frame) };
            else
                return { (V4::Raw) _mm_load_ss (frame) };
        }

        template <int C>
        void storeFrame (V4 lanes, float* frame) noexcept
        {
            if constexpr (C > 1)
                _mm_storel_pi ((__m64*) frame, (__m128) lanes.v);
            else
                _mm_store_ss (frame, (__m128) lanes.v);
        }

        // Sample at of the chunk's channels (left, and right for stereo) in
        // the low lanes, and back.
        template <int C>
        V4 readChannels (const float* left, const float* right, int at) noexcept
        {
            return V4 { { left[at], C > 1 ? right[at] : 0.0f, 0.0f, 0.0f } };
        }

        template <int C>
        void writeChannels (V4 lanes, float* left, float* right, int at) noexcept
        {
            left[at] = lanes[0];

            if constexpr (C > 1)
                right[at] = lanes[1];
        }

        // Input high-pass, then the drive and the operating point.
        struct InputFilter
        {
            V4 coeff, offset, state;

            V4 step (V4 x, V4 k) noexcept
            {
                state = x + (state - x) * coeff;
                return (x - state) * k + offset;
            }
        };

        // The slow low-pass taken away again between the curves.
        struct BiasFilter
        {
            V4 coeff, state;

            V4 step (V4 p) noexcept
            {
                state = p + (state - p) * coeff;
                return p - state;
            }
        };

        // Silicon's presence lift (when asked), the DC blocker and the output
        // low-pass.
        template <bool presence>
        struct OutputFilters
        {
            V4 presenceCoeff, presenceRest, dcCoeff, dcRest, outputCoeff;
            V4 presenceOffset, dcOffset, output;

            V4 step (V4 y) noexcept
            {
                if constexpr (presence)
                {
                    const auto fromRest = y - presenceRest;
                    presenceOffset = fromRest + (presenceOffset - fromRest) * presenceCoeff;
                    y = y + siliconPresenceAmount * (fromRest - presenceOffset);
                }

                const auto fromRest = y - dcRest;
                dcOffset = fromRest + (dcOffset - fromRest) * dcCoeff;
                const auto z = fromRest - dcOffset;
                output = z + (output - z) * outputCoeff;
                return output;
            }
        };

        // The models' field of every channel in the low lanes.
        template <int C>
        V4 gather (const FuzzChunk& chunk, float FuzzModel::*field) noexcept
        {
            return V4 { { chunk.models[0]->*field, C > 1 ? chunk.models[C - 1]->*field : 0.0f, 0.0f, 0.0f } };
        }

        template <int C>
        void scatter (const FuzzChunk& chunk, float FuzzModel::*field, V4 lanes) noexcept
        {
            for (int c = 0; c < C; ++c)
                chunk.models[c]->*field = lanes[c];
        }

        // Where a pass stands in the chunk; a pass with count 0 is idle.
        struct PassRange
        {
            int start = 0, count = 0;
        };

        // One loop over count samples of every pass asked for, each at its
        // own place: the input pass reads the chunk and writes the frames,
        // the bias pass works in the frames, the output pass reads the frames
        // and writes the chunk. States go through the models, so a pass may
        // be split into any runs.
        template <bool presence, int C, bool withInput, bool withBias, bool withOutput>
        void runSerialPasses (const FuzzChunk& chunk, Frames& frames, float offset,
                              int inputAt, int biasAt, int outputAt, int count) noexcept
        {
            const auto& first = *chunk.models[0];
            InputFilter input { V4::broadcast (first.inputLowCoeff), V4::broadcast (offset),
                                gather<C> (chunk, &FuzzModel::inputLowState) };
            BiasFilter bias { V4::broadcast (first.biasCoeff), gather<C> (chunk, &FuzzModel::biasState) };
            OutputFilters<presence> output { V4::broadcast (first.presenceCoeff), V4::broadcast (first.presenceRest),
                                             V4::broadcast (first.dcCoeff), V4::broadcast (first.dcRest),
                                             V4::broadcast (first.outputLowCoeff),
                                             gather<C> (chunk, &FuzzModel::presenceOffset),
                                             gather<C> (chunk, &FuzzModel::dcOffset),
                                             gather<C> (chunk, &FuzzModel::outputLowState) };
            float* const left = chunk.channels[0];
            float* const right = chunk.channels[C - 1];

            for (int i = 0; i < count; ++i)
            {
                if constexpr (withInput)
                {
                    const auto at = inputAt + i;
                    storeFrame<C> (input.step (readChannels<C> (left, right, at), V4::broadcast (chunk.driveRoot[at])),
                                   frames + C * at);
                }

                if constexpr (withBias)
                {
                    auto* frame = frames + C * (biasAt + i);
                    storeFrame<C> (bias.step (loadFrame<C> (frame)), frame);
                }

                if constexpr (withOutput)
                {
                    const auto at = outputAt + i;
                    writeChannels<C> (output.step (loadFrame<C> (frames + C * at)), left, right, at);
                }
            }

            if constexpr (withInput)
                scatter<C> (chunk, &FuzzModel::inputLowState, input.state);

            if constexpr (withBias)
                scatter<C> (chunk, &FuzzModel::biasState, bias.state);

            if constexpr (withOutput)
            {
                scatter<C> (chunk, &FuzzModel::presenceOffset, output.presenceOffset);
                scatter<C> (chunk, &FuzzModel::dcOffset, output.dcOffset);
                scatter<C> (chunk, &FuzzModel::outputLowState, output.output);
            }
        }

        template <bool presence, int C, bool withInput, bool withBias, bool withOutput>
        void runSerialPasses (const FuzzChunk& chunk, Frames& frames, float offset,
                              const PassRange (&ranges)[3], int count) noexcept
        {
            runSerialPasses<presence, C, withInput, withBias, withOutput> (chunk, frames, offset, ranges[0].start,
                                                                           ranges[1].start, ranges[2].start, count);
        }

        // Runs the input, bias and output passes over their ranges: together
        // while all that are busy have samples left, then the longer ones.
        template <bool presence, int C>
        void serialStep (const FuzzChunk& chunk, Frames& frames, float offset, PassRange input, PassRange bias,
                         PassRange output) noexcept
        {
            PassRange ranges[3] = { input, bias, output };

            for (;;)
            {
                int count = FuzzChunk::maxChunk;
                int busy = 0;

                for (int p = 0; p < 3; ++p)
                {
                    if (ranges[p].count > 0)
                    {
                        count = smaller (count, ranges[p].count);
                        busy |= 4 >> p;
                    }
                }

                switch (busy)
                {
                    case 7: runSerialPasses<presence, C, true, true, true> (chunk, frames, offset, ranges, count); break;
                    case 6: runSerialPasses<presence, C, true, true, false> (chunk, frames, offset, ranges, count); break;
                    case 5: runSerialPasses<presence, C, true, false, true> (chunk, frames, offset, ranges, count); break;
                    case 4: runSerialPasses<presence, C, true, false, false> (chunk, frames, offset, ranges, count); break;
                    case 3: runSerialPasses<presence, C, false, true, true> (chunk, frames, offset, ranges, count); break;
                    case 2: runSerialPasses<presence, C, false, true, false> (chunk, frames, offset, ranges, count); break;
                    case 1: runSerialPasses<presence, C, false, false, true> (chunk, frames, offset, ranges, count); break;
                    default: return;
                }

                for (auto& range : ranges)
                {
                    if (range.count > 0)
                    {
                        range.start += count;
                        range.count -= count;
                    }
                }
            }
        }

        // ---- curve passes over whole registers; out of line, because the
        // rest values are computed by calling them too. Where it pays, a
        // register whose lanes are all on one side of a curve's branch
        // computes that side alone: the signal stays on one side for many
        // samples at a time. ----

        // Skipping a branch's untaken side pays where it saves an exponential
        // (Germanium's tanh) and the target has blends and registers to spare;
        // Silicon's branches only differ by a division or a multiplication.
        template <FuzzMode mode>
        constexpr Sides curveSides = mode == FuzzMode::Germanium && V::size > 4 ? Sides::taken : Sides::both;

        template <FuzzMode mode, typename Lanes>
        Lanes firstCurve (Lanes a, float rest) noexcept
        {
            constexpr auto sides = curveSides<mode>;
            const auto p = mode == FuzzMode::Germanium ? germaniumLanes<sides> (a) : siliconLanes<sides> (a);
            return p - rest;
        }

        template <FuzzMode mode, typename Lanes>
        Lanes secondCurve (Lanes d, Lanes k) noexcept
        {
            constexpr auto sides = curveSides<mode>;

            if constexpr (mode == FuzzMode::Germanium)
            {
                const auto w = expand (d, germaniumExpander) * k * germaniumInterstageGain + germaniumSecondOffset;
                // The first curve keeps the second curve's argument within
                // (-1.08, 1.8], where tanh needs no exponential.
                return tanhWithinReach (germaniumLanes<sides> (w) * germaniumSecondDrive) * (1.0f / tanhOfGermaniumSecondDrive);
            }
            else
            {
                return siliconLanes<sides> (expand (d, siliconExpander) * k * siliconInterstageGain + siliconSecondOffset);
            }
        }

        // Two registers at a time, their chains interleaved, then an odd last
        // one alone.
        template <FuzzMode mode>
        __attribute__ ((noinline)) void firstCurvePass (float* data, int length, float rest) noexcept
        {
            int i = 0;

            for (; i + VPair::size <= length; i += VPair::size)
                firstCurve<mode> (VPair::load (data + i), rest).store (data + i);

            if (i < length)
                firstCurve<mode> (V::load (data + i), rest).store (data + i);
        }

        template <FuzzMode mode>
        __attribute__ ((noinline)) void secondCurvePass (float* data, const float* root, int length) noexcept
        {
            int i = 0;

            for (; i + VPair::size <= length; i += VPair::size)
                secondCurve<mode> (VPair::load (data + i), VPair::load (root + i)).store (data + i);

            if (i < length)
                secondCurve<mode> (V::load (data + i), V::load (root + i)).store (data + i);
        }

        // The chunk in steps of the pipeline: the serial passes of three
        // consecutive steps together, then the curves of the two that are
        // ready for them. A step is a multiple of every register width, so
        // the curves cover whole registers up to the chunk's padded end.
        constexpr int pipelineStep = 32;

        PassRange stepRange (int step, int numSamples) noexcept
        {
            const auto start = step * pipelineStep;

            if (step < 0 || start >= numSamples)
                return {};

            return { start, smaller (pipelineStep, numSamples - start) };
        }

        template <FuzzMode mode, int C>
        void processCurveChunk (const FuzzChunk& chunk) noexcept
        {
            alignas (64) Frames frames;
            alignas (64) float rootPairs[2 * chunkCapacity];
            const auto numSamples = chunk.numSamples;
            const auto length = wholeRegisters (C * numSamples);
            const auto steps = (numSamples + pipelineStep - 1) / pipelineStep;
            const auto firstRest = chunk.models[0]->firstCurveRest;
            const auto offset = mode == FuzzMode::Germanium ? germaniumFirstOffset : siliconFirstOffset;
            const float* root = chunk.driveRoot;

            for (int i = C * numSamples; i < length; ++i)
                frames[i] = 0.0f;

            // The second curve takes the drive per value: each frame's twice.
            if constexpr (C > 1)
            {
                for (int i = 0; i < numSamples; ++i)
                    rootPairs[2 * i] = rootPairs[2 * i + 1] = chunk.driveRoot[i];

                for (int i = 2 * numSamples; i < length; ++i)
                    rootPairs[i] = 0.0f;

                root = rootPairs;
            }

            for (int t = 0; t < steps + 2; ++t)
            {
                serialStep<mode == FuzzMode::Silicon, C> (chunk, frames, offset, stepRange (t, numSamples),
                                                          stepRange (t - 1, numSamples), stepRange (t - 2, numSamples));

                if (t < steps)
                {
                    const auto start = C * t * pipelineStep;
                    firstCurvePass<mode> (frames + start, smaller (C * pipelineStep, length - start), firstRest);
                }

                if (t >= 1 && t <= steps)
                {
                    const auto start = C * (t - 1) * pipelineStep;
                    secondCurvePass<mode> (frames + start, root + start, smaller (C * pipelineStep, length - start));
                }
            }
        }

        // ---- Tube: its envelopes feed back through the curves, so its
        // filters and envelopes run sample by sample with the channels in
        // lanes. Only the level envelope's loop runs through a curve; the
        // first curve depends on the bias envelope alone, whose loop is
        // short. So the front (input filter and bias envelope) of one step
        // runs ahead, its first curve is taken over the whole step at the
        // full register width, and the back (bias filter, level envelope with
        // the second curve, DC blocker and output low-pass) of the step
        // before runs in the same loop as the next front, hidden in the
        // level loop's wait. ----

        // A curve's value at v, computed at run time by the very instructions
        // the signal goes through.
        template <typename Curve>
        __attribute__ ((noinline)) float curveAt (float v, Curve curve) noexcept
        {
            alignas (16) float lanes[4] = { v, v, v, v };
            launder (lanes);
            curve (V4::load (lanes)).store (lanes);
            return lanes[0];
        }

        __attribute__ ((noinline)) void tubeCurvePass (float* data, int length, float rest) noexcept
        {
            for (int i = 0; i < length; i += V::size)
                (tubeLanes (V::load (data + i)) - rest).store (data + i);
        }

        // Input high-pass, then the operating point, pulled down by the bias
        // envelope of the previous sample while the playing is loud.
        struct TubeFront
        {
            V4 inputCoeff, biasAttack, biasRelease, inputLow, biasEnvelope;

            V4 step (V4 x, V4 k) noexcept
            {
                inputLow = x + (inputLow - x) * inputCoeff;
                const auto u = x - inputLow;
                const auto v = u * k + tubeFirstOffset - biasEnvelope * tubeBiasPull;
                const auto q = max (v, V4::broadcast (0.0f));
                biasEnvelope = q + (biasEnvelope - q) * select (q > biasEnvelope, biasAttack, biasRelease);
                return v;
            }
        };

        // From the first curve's output p on: the bias low-pass taken away,
        // the second curve with its gain lowered by the level envelope of the
        // previous sample, the DC blocker and the output low-pass.
        //
        // Every sample of the level loop waits for the one before, so the
        // loop takes the curve in its rational form, the shorter chain of
        // dependent steps, and divides by 1 + 0.6 L through a reciprocal
        // carried from sample to sample: one Newton step from the last
        // sample's, t = 2 - R (1 + 0.6 L), fused from L, gives the new
        // reciprocal R t within about a rounding, since L moves by a few
        // parts in ten thousand a sample at most. The envelope takes a fused
        // step as well.
        struct TubeBack
        {
            V4 biasCoeff, levelAttack, levelRelease, dcCoeff, outputCoeff;
            float secondRest, dcRest;
            V4 bias, levelEnvelope, dcOffset, output, reciprocal;

            V4 step (V4 p, V4 k) noexcept
            {
                bias = p + (bias - p) * biasCoeff;
                const auto d = p - bias;

                const auto newton = mulAdd (levelEnvelope, reciprocal * -tubeLevelCompression, 2.0f - reciprocal);
                const auto a = (d * k * tubeSecondGain * reciprocal) * newton;
                reciprocal = reciprocal * newton;

                const auto r = tubePastOffsetLanes (a, tubeSecondOffset) - secondRest;
                const auto e = abs (r);
                const auto rising = e > levelEnvelope;
                const auto fromInput = levelEnvelope - e;
                levelEnvelope = mulAdd (fromInput, select (rising, levelAttack, levelRelease), e);

                const auto fromRest = r * tubeOutputGain - dcRest;
                dcOffset = fromRest + (dcOffset - fromRest) * dcCoeff;
                const auto z = fromRest - dcOffset;
                output = z + (output - z) * outputCoeff;
                return output;
            }
        };

        // count samples of the front at frontAt (chunk to frames) and of the
        // back at backAt (frames to chunk), in one loop.
        template <int C, bool withFront, bool withBack>
        void runTubePasses (const FuzzChunk& chunk, Frames& frames, int frontAt, int backAt, int count) noexcept
        {
            const auto& first = *chunk.models[0];
            TubeFront front { V4::broadcast (first.inputLowCoeff), V4::broadcast (first.biasEnvAttack),
                              V4::broadcast (first.biasEnvRelease), gather<C> (chunk, &FuzzModel::inputLowState),
                              gather<C> (chunk, &FuzzModel::biasEnvelope) };
            TubeBack back { V4::broadcast (first.biasCoeff), V4::broadcast (first.levelEnvAttack),
                            V4::broadcast (first.levelEnvRelease), V4::broadcast (first.dcCoeff),
                            V4::broadcast (first.outputLowCoeff), first.secondCurveRest, first.dcRest,
                            gather<C> (chunk, &FuzzModel::biasState), gather<C> (chunk, &FuzzModel::levelEnvelope),
                            gather<C> (chunk, &FuzzModel::dcOffset), gather<C> (chunk, &FuzzModel::outputLowState),
                            gather<C> (chunk, &FuzzModel::levelDivisorReciprocal) };
            float* const left = chunk.channels[0];
            float* const right = chunk.channels[C - 1];

            for (int i = 0; i < count; ++i)
            {
                if constexpr (withFront)
                {
                    const auto at = frontAt + i;
                    storeFrame<C> (front.step (readChannels<C> (left, right, at), V4::broadcast (chunk.driveRoot[at])),
                                   frames + C * at);
                }

                if constexpr (withBack)
                {
                    const auto at = backAt + i;
                    writeChannels<C> (back.step (loadFrame<C> (frames + C * at), V4::broadcast (chunk.driveRoot[at])),
                                      left, right, at);
                }
            }

            if constexpr (withFront)
            {
                scatter<C> (chunk, &FuzzModel::inputLowState, front.inputLow);
                scatter<C> (chunk, &FuzzModel::biasEnvelope, front.biasEnvelope);
            }

            if constexpr (withBack)
            {
                scatter<C> (chunk, &FuzzModel::biasState, back.bias);
                scatter<C> (chunk, &FuzzModel::levelEnvelope, back.levelEnvelope);
                scatter<C> (chunk, &FuzzModel::dcOffset, back.dcOffset);
                scatter<C> (chunk, &FuzzModel::outputLowState, back.output);
                scatter<C> (chunk, &FuzzModel::levelDivisorReciprocal, back.reciprocal);
            }
        }

        template <int C>
        void processTubeChunk (const FuzzChunk& chunk) noexcept
        {
            alignas (64) Frames frames;
            const auto numSamples = chunk.numSamples;
            const auto length = wholeRegisters (C * numSamples);
            const auto steps = (numSamples + pipelineStep - 1) / pipelineStep;
            const auto firstRest = chunk.models[0]->firstCurveRest;

            for (int i = C * numSamples; i < length; ++i)
                frames[i] = 0.0f;

            for (int t = 0; t < steps + 1; ++t)
            {
                auto front = stepRange (t, numSamples);
                auto back = stepRange (t - 1, numSamples);

                // The back of the step before may be longer than a last,
                // partial front: the rest of it runs alone.
                const auto together = smaller (front.count, back.count);

                if (together > 0)
                    runTubePasses<C, true, true> (chunk, frames, front.start, back.start, together);

                if (front.count > together)
                    runTubePasses<C, true, false> (chunk, frames, front.start + together, 0, front.count - together);

                if (back.count > together)
                    runTubePasses<C, false, true> (chunk, frames, 0, back.start + together, back.count - together);

                if (t < steps)
                {
                    const auto start = C * t * pipelineStep;
                    tubeCurvePass (frames + start, smaller (C * pipelineStep, length - start), firstRest);
                }
            }
        }

        template <int C>
        void processChannels (const FuzzChunk& chunk) noexcept
        {
            switch (chunk.models[0]->mode)
            {
                case FuzzMode::Germanium: processCurveChunk<FuzzMode::Germanium, C> (chunk); break;
                case FuzzMode::Silicon:   processCurveChunk<FuzzMode::Silicon, C> (chunk); break;
                case FuzzMode::Tube:      processTubeChunk<C> (chunk); break;
            }
        }

        void process (const FuzzChunk& chunk) noexcept
        {
            if (chunk.numSamples <= 0)
                return;

            if (chunk.numChannels >= 2)
                processChannels<2> (chunk);
            else if (chunk.numChannels == 1)
                processChannels<1> (chunk);
        }

        // The curve passes run over a chunk of operating points, and a
        // silent drive through the second stage.
        template <FuzzMode mode>
        void setCurveRests (FuzzModel& model, float firstOffset) noexcept
        {
            alignas (64) float operatingPoint[VPair::size];
            alignas (64) float silent[VPair::size];
            alignas (64) float root[VPair::size];

            for (int i = 0; i < VPair::size; ++i)
            {
                operatingPoint[i] = firstOffset;
                silent[i] = 0.0f;
                root[i] = 1.0f;
            }

            launder (operatingPoint);
            launder (silent);
            launder (root);
            firstCurvePass<mode> (operatingPoint, VPair::size, 0.0f);
            secondCurvePass<mode> (silent, root, VPair::size);
            model.firstCurveRest = operatingPoint[0];
            model.dcRest = silent[0];
            model.presenceRest = mode == FuzzMode::Silicon ? silent[0] : 0.0f;
        }

        void setRestPoint (FuzzModel& model) noexcept
        {
            switch (model.mode)
            {
                case FuzzMode::Germanium: setCurveRests<FuzzMode::Germanium> (model, germaniumFirstOffset); break;
                case FuzzMode::Silicon:   setCurveRests<FuzzMode::Silicon> (model, siliconFirstOffset); break;
                case FuzzMode::Tube:
                    // The first curve at its operating point; the second, in
                    // the level loop's own form, for a silent drive.
                    model.firstCurveRest = curveAt (tubeFirstOffset, [] (V4 v) { return tubeLanes (v); });
                    model.secondCurveRest = curveAt (0.0f, [] (V4 a) { return tubePastOffsetLanes (a, tubeSecondOffset); });
                    model.dcRest = model.presenceRest = 0.0f;
                    break;
            }

            model.dcOffset = model.presenceOffset = 0.0f;
        }
    }

    extern const FuzzKernels fuzzKernels;
    const FuzzKernels fuzzKernels { process, setRestPoint };
}
