/*
 * Runs a chunk of one or two channels through the fuzz model chosen by the first model's mode.
 * Germanium and Silicon alternate serial filter passes with curve passes that take a register of
 * consecutive samples at a time, while Tube steps through time with the channels side by side.
 * Filter states are copied from the models into locals and stored back at the end, so consecutive
 * chunks join up. Coefficients and rest values come from the first model alone, so both models
 * must be prepared alike, and setRestPoint must have run before process.
 */
#include "dsp/FuzzConstants.h"
#include "dsp/FuzzKernels.h"
#include "dsp/FuzzModel.h"
#include "dsp/simd/CurveKernels.h"

// The fuzz models' fast form for one instruction set: the same steps as
// FuzzModel::processSample, in the same order, with the vector curves.
namespace KFUZZ_SIMD_NS
{
    namespace
    {
        using namespace FuzzConstants;
        using V = NativeLanes;
        using V4 = FloatLanes<4>;
        // Rounding up adds at most one register less one sample, so 16 spare floats are enough for
        // registers of up to 16 lanes.
        constexpr int chunkCapacity = FuzzChunk::maxChunk + 16;   // room to pad to whole registers
        // Dividing by tanh (1.8) brings the second Germanium stage back to 1 when its inner curve
        // reaches 1.
        constexpr float tanhOf1p8 = 0.946806013f;

        int wholeRegisters (int numSamples) noexcept
        {
            // With 8 lanes, 13 samples become 16, and 16 stay 16.
            return (numSamples + V::size - 1) / V::size * V::size;
        }

        // Hides a buffer's contents from the optimiser, so a rest value is
        // computed at run time by the very instructions the signal goes through.
        void launder (float* data) noexcept
        {
            asm volatile ("" : : "r" (data) : "memory");
        }

        // A signed downward expander: the gain is one half where the magnitude equals epsilon,
        // nine tenths at nine times epsilon, and falls towards 0 for quiet samples. A positive
        // epsilon also keeps an input of 0 from dividing 0 by 0.
        V expand (V d, float epsilon) noexcept
        {
            const auto magnitude = abs (d);
            return (magnitude / (magnitude + epsilon)) * d;
        }

        using Channels = float[2][chunkCapacity];

        // ---- serial passes: the one-pole filters, sample by sample ----

        // Input high-pass, then the drive and the operating point.
        template <int C>
        void inputPass (const FuzzChunk& chunk, Channels& buffer, float offset) noexcept
        {
            // One coefficient serves both channels, while each channel keeps its own state. The
            // states live in local arrays during the loop and go back to the models after it.
            const auto coeff = chunk.models[0]->inputLowCoeff;
            float state[C];

            for (int c = 0; c < C; ++c)
                state[c] = chunk.models[c]->inputLowState;

            for (int i = 0; i < chunk.numSamples; ++i)
            {
                const auto k = chunk.driveRoot[i];

                for (int c = 0; c < C; ++c)
                {
                    const auto x = chunk.channels[c][i];
                    // The state is a one-pole low-pass, and subtracting it from the input leaves
                    // the high-pass. With a coefficient of 0.9, a state of 0 and an input of 1,
                    // the state moves to 0.1 and 0.9 passes on.
                    state[c] = x + (state[c] - x) * coeff;
                    // The offset is added after the drive, so the operating point does not move
                    // with the drive and silence lands exactly on it.
                    buffer[c][i] = (x - state[c]) * k + offset;
                }
            }

            for (int c = 0; c < C; ++c)
                chunk.models[c]->inputLowState = state[c];
        }

        // The slow low-pass taken away again between the curves.
        template <int C>
        void biasPass (const FuzzChunk& chunk, Channels& buffer) noexcept
        {
            const auto coeff = chunk.models[0]->biasCoeff;
            float state[C];

            for (int c = 0; c < C; ++c)
                state[c] = chunk.models[c]->biasState;

            for (int i = 0; i < chunk.numSamples; ++i)
            {
                for (int c = 0; c < C; ++c)
                {
                    const auto p = buffer[c][i];
                    // The buffer already holds deviations from the first curve's rest value, so at
                    // silence this state stays at 0 and no start-up thump has to decay.
                    state[c] = p + (state[c] - p) * coeff;
                    buffer[c][i] = p - state[c];
                }
            }

            for (int c = 0; c < C; ++c)
                chunk.models[c]->biasState = state[c];
        }

        // Silicon's presence lift (when asked), the DC blocker and the output
        // low-pass, written back into the chunk.
        template <bool presence, int C>
        void outputPass (const FuzzChunk& chunk, const Channels& buffer) noexcept
        {
            // The rest values are subtracted before the filters, so the stored offsets describe
            // only the deviation from rest. A chunk of silence from a fresh model therefore comes
            // out as 0 at once, without waiting for the DC blocker to settle.
            const auto& first = *chunk.models[0];
            const auto presenceCoeff = first.presenceCoeff, presenceRest = first.presenceRest;
            const auto dcCoeff = first.dcCoeff, dcRest = first.dcRest;
            const auto outputCoeff = first.outputLowCoeff;
            float presenceOffset[C], dcOffset[C], output[C];

            for (int c = 0; c < C; ++c)
            {
                presenceOffset[c] = chunk.models[c]->presenceOffset;
                dcOffset[c] = chunk.models[c]->dcOffset;
                output[c] = chunk.models[c]->outputLowState;
            }

            for (int i = 0; i < chunk.numSamples; ++i)
            {
                for (int c = 0; c < C; ++c)
                {
                    auto y = buffer[c][i];

                    if constexpr (presence)
                    {
                        // The low-passed part is removed from the deviation and 0.6 of the
                        // remainder is added back. Fast changes are lifted by up to 1.6 times,
                        // while slow ones pass nearly unchanged.
                        const auto fromRest = y - presenceRest;
                        presenceOffset[c] = fromRest + (presenceOffset[c] - fromRest) * presenceCoeff;
                        y = y + 0.6f * (fromRest - presenceOffset[c]);
                    }

                    // The DC blocker sees the lifted signal. The lift adds nothing at rest, so the
                    // same rest value still applies after it.
                    const auto fromRest = y - dcRest;
                    dcOffset[c] = fromRest + (dcOffset[c] - fromRest) * dcCoeff;
                    const auto z = fromRest - dcOffset[c];
                    output[c] = z + (output[c] - z) * outputCoeff;
                    chunk.channels[c][i] = output[c];
                }
            }

            for (int c = 0; c < C; ++c)
            {
                chunk.models[c]->presenceOffset = presenceOffset[c];
                chunk.models[c]->dcOffset = dcOffset[c];
                chunk.models[c]->outputLowState = output[c];
            }
        }

        // ---- curve passes over whole registers; out of line, because the
        // rest values are computed by calling them too ----

        template <FuzzMode mode>
        __attribute__ ((noinline)) void firstCurvePass (float* data, int length, float rest) noexcept
        {
            // The length must be a multiple of the register size, or the last load and store would
            // run past it.
            for (int i = 0; i < length; i += V::size)
            {
                const auto a = V::load (data + i);
                // The rest is a parameter so that setCurveRests can pass 0 and read back the raw
                // curve value, which the audio path then subtracts.
                const auto p = mode == FuzzMode::Germanium ? germaniumLanes (a) : siliconLanes (a);
                (p - rest).store (data + i);
            }
        }

        // Expands the signal, drives it again and bends it with the second curve. It reads the
        // drive in whole registers too, so that array must be readable up to the rounded length.
        // Whatever the padding holds does not matter, because outputPass stops at the real sample
        // count.
        template <FuzzMode mode>
        __attribute__ ((noinline)) void secondCurvePass (float* data, const float* root, int length) noexcept
        {
            for (int i = 0; i < length; i += V::size)
            {
                const auto d = V::load (data + i);
                const auto k = V::load (root + i);

                if constexpr (mode == FuzzMode::Germanium)
                {
                    // The drive root multiplies the signal a second time here, after inputPass, so
                    // each of the two curves gets its own share of the drive. The offset comes
                    // last and is not scaled by it.
                    const auto w = expand (d, germaniumExpander) * k * 1.5f + germaniumSecondOffset;
                    (tanhLanes (germaniumLanes (w) * 1.8f) / tanhOf1p8).store (data + i);
                }
                else
                {
                    siliconLanes (expand (d, siliconExpander) * k * 1.5f + siliconSecondOffset).store (data + i);
                }
            }
        }

        template <FuzzMode mode, int C>
        void processCurveChunk (const FuzzChunk& chunk) noexcept
        {
            // The buffer starts uninitialised: inputPass fills the real samples and the loop below
            // fills the padding, so the curves never read indeterminate values.
            alignas (64) Channels buffer;
            const auto length = wholeRegisters (chunk.numSamples);
            const auto& model = *chunk.models[0];

            inputPass<C> (chunk, buffer, mode == FuzzMode::Germanium ? germaniumFirstOffset : siliconFirstOffset);

            for (int c = 0; c < C; ++c)
            {
                for (int i = chunk.numSamples; i < length; ++i)
                    buffer[c][i] = 0.0f;

                firstCurvePass<mode> (buffer[c], length, model.firstCurveRest);
            }

            // The recursive filter needs samples in time order and so sits between the two vector
            // passes. It leaves the padding alone.
            biasPass<C> (chunk, buffer);

            for (int c = 0; c < C; ++c)
                secondCurvePass<mode> (buffer[c], chunk.driveRoot, length);

            outputPass<mode == FuzzMode::Silicon, C> (chunk, buffer);
        }

        // ---- Tube: its envelopes feed back through the curves, so it runs
        // sample by sample with the channels in lanes ----

        __attribute__ ((noinline)) float tubeCurveAt (float v) noexcept
        {
            // The value goes through the same four-lane curve as the signal, so that subtracting
            // the result cancels exactly at rest. All lanes are equal, and the first is returned.
            alignas (16) float lanes[4] = { v, v, v, v };
            launder (lanes);
            tubeLanes (V4::load (lanes)).store (lanes);
            return lanes[0];
        }

        // Each sample needs the envelopes left by the one before, so consecutive samples cannot
        // share a register. Left and right occupy the first two lanes instead.
        template <int C>
        void processTubeChunk (const FuzzChunk& chunk) noexcept
        {
            const auto& first = *chunk.models[0];
            const auto inputCoeff = V4::broadcast (first.inputLowCoeff);
            const auto biasCoeff = V4::broadcast (first.biasCoeff);
            const auto dcCoeff = V4::broadcast (first.dcCoeff);
            const auto outputCoeff = V4::broadcast (first.outputLowCoeff);
            const auto biasAttack = V4::broadcast (first.biasEnvAttack), biasRelease = V4::broadcast (first.biasEnvRelease);
            const auto levelAttack = V4::broadcast (first.levelEnvAttack), levelRelease = V4::broadcast (first.levelEnvRelease);
            const auto firstRest = first.firstCurveRest, secondRest = first.secondCurveRest, dcRest = first.dcRest;
            const auto zero = V4::broadcast (0.0f);

            // Loads one field from each model into its own lane. Lanes without a channel start at
            // 0, receive an input of 0 and are not written back.
            const auto gather = [&chunk] (float FuzzModel::*field)
            {
                alignas (16) float lanes[4] = {};

                for (int c = 0; c < C; ++c)
                    lanes[c] = chunk.models[c]->*field;

                return V4::load (lanes);
            };

            auto inputLow = gather (&FuzzModel::inputLowState);
            auto bias = gather (&FuzzModel::biasState);
            auto dcOffset = gather (&FuzzModel::dcOffset);
            auto output = gather (&FuzzModel::outputLowState);
            auto biasEnvelope = gather (&FuzzModel::biasEnvelope);
            auto levelEnvelope = gather (&FuzzModel::levelEnvelope);

            for (int i = 0; i < chunk.numSamples; ++i)
            {
                // The index C - 1 keeps the mono version from naming a second channel that it does
                // not have.
                const V4 x { { chunk.channels[0][i], C > 1 ? chunk.channels[C - 1][i] : 0.0f, 0.0f, 0.0f } };
                const auto k = V4::broadcast (chunk.driveRoot[i]);

                inputLow = x + (inputLow - x) * inputCoeff;
                const auto u = x - inputLow;

                // The envelopes of the previous sample move the bias and the gain.
                const auto v = u * k + tubeFirstOffset - biasEnvelope * 0.54f;
                // Only the positive part of the driven signal charges this envelope. It follows
                // with the attack coefficient while rising and the release coefficient while
                // falling, and its result lowers the operating point from the next sample on.
                const auto q = max (v, zero);
                biasEnvelope = q + (biasEnvelope - q) * select (q > biasEnvelope, biasAttack, biasRelease);

                // The rest value was taken with the envelope at 0, so a charged envelope shifts
                // this result away from 0. The bias filter below removes the slow part of that
                // shift.
                const auto p = tubeLanes (v) - firstRest;
                bias = p + (bias - p) * biasCoeff;
                const auto d = p - bias;

                // The level envelope divides the second drive: at 0 the gain is untouched, and at
                // 1 it is divided by 1.6. It is updated from this result only afterwards, which
                // keeps the loop one sample behind itself.
                const auto r = tubeLanes (d * k * 1.2f / (levelEnvelope * 0.6f + 1.0f) + tubeSecondOffset) - secondRest;
                const auto e = abs (r);
                levelEnvelope = e + (levelEnvelope - e) * select (e > levelEnvelope, levelAttack, levelRelease);

                const auto fromRest = r * 1.3f - dcRest;
                dcOffset = fromRest + (dcOffset - fromRest) * dcCoeff;
                const auto z = fromRest - dcOffset;
                output = z + (output - z) * outputCoeff;

                chunk.channels[0][i] = output[0];

                if constexpr (C > 1)
                    chunk.channels[1][i] = output[1];
            }

            // The counterpart of gather: copies back just the lanes that carry a channel.
            const auto scatter = [&chunk] (float FuzzModel::*field, V4 value)
            {
                for (int c = 0; c < C; ++c)
                    chunk.models[c]->*field = value[c];
            };

            scatter (&FuzzModel::inputLowState, inputLow);
            scatter (&FuzzModel::biasState, bias);
            scatter (&FuzzModel::dcOffset, dcOffset);
            scatter (&FuzzModel::outputLowState, output);
            scatter (&FuzzModel::biasEnvelope, biasEnvelope);
            scatter (&FuzzModel::levelEnvelope, levelEnvelope);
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
            // An empty chunk leaves the models as they are. With more than two channels, only the
            // first two are processed.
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
            // One full register is enough, because the curve passes work in whole registers and
            // all its lanes hold the same value.
            alignas (64) float operatingPoint[V::size];
            alignas (64) float silent[V::size];
            alignas (64) float root[V::size];

            for (int i = 0; i < V::size; ++i)
            {
                operatingPoint[i] = firstOffset;
                silent[i] = 0.0f;
                // The root has no effect on the rest value: the expanded silence is 0, and 0 times
                // the drive is still 0. One rest therefore holds for every finite drive setting.
                root[i] = 1.0f;
            }

            launder (operatingPoint);
            launder (silent);
            launder (root);
            firstCurvePass<mode> (operatingPoint, V::size, 0.0f);
            secondCurvePass<mode> (silent, root, V::size);
            model.firstCurveRest = operatingPoint[0];
            model.dcRest = silent[0];
            // Silicon is the one mode whose outputPass uses the presence lift, and that lift
            // starts from the same value as the DC blocker.
            model.presenceRest = mode == FuzzMode::Silicon ? silent[0] : 0.0f;
        }

        void setRestPoint (FuzzModel& model) noexcept
        {
            switch (model.mode)
            {
                case FuzzMode::Germanium: setCurveRests<FuzzMode::Germanium> (model, germaniumFirstOffset); break;
                case FuzzMode::Silicon:   setCurveRests<FuzzMode::Silicon> (model, siliconFirstOffset); break;
                case FuzzMode::Tube:
                    // Tube subtracts both curve rests inside its loop, so its signal already rests
                    // at 0 and the DC blocker needs no rest of its own.
                    model.firstCurveRest = tubeCurveAt (tubeFirstOffset);
                    model.secondCurveRest = tubeCurveAt (tubeSecondOffset);
                    model.dcRest = model.presenceRest = 0.0f;
                    break;
            }

            // These two states are measured from the rest values just replaced, so old contents
            // would no longer fit. The other filter states and the envelopes are not touched here.
            model.dcOffset = model.presenceOffset = 0.0f;
        }
    }

    // A const object at namespace scope has internal linkage by default. This declaration makes
    // the table visible to other translation units.
    extern const FuzzKernels fuzzKernels;
    const FuzzKernels fuzzKernels { process, setRestPoint };
}
