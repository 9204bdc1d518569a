#include "plugin/RudoZedProcessor.h"
#include "plugin/ParameterIds.h"
#include "plugin/StateReader.h"
#include "plugin/StateValues.h"
#include "editor/RudoZedEditor.h"

RudoZedProcessor::RudoZedProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, StateProperties::treeType, createParameterLayout())
{
    using namespace ParameterIds;
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (parameterState.getParameter (bypass));
    jassert (bypassParameter != nullptr);

    qualityWatch.onChange = [this] (FuzzQuality quality)
    {
        // Both latencies are known from the first prepare on; the chain
        // moves its dry delay when it switches.
        if (preparedOnce.load())
            setLatencySamples (latencyOfQuality[quality == FuzzQuality::high ? 1 : 0].load());
    };
}

RudoZedProcessor::~RudoZedProcessor() = default;

const juce::String RudoZedProcessor::getName() const { return "Kestrovan Fuzz"; }

void RudoZedProcessor::releaseResources() {}

double RudoZedProcessor::getTailLengthSeconds() const { return 0.0; }
bool RudoZedProcessor::acceptsMidi() const { return false; }
bool RudoZedProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* RudoZedProcessor::getBypassParameter() const { return bypassParameter; }

juce::AudioProcessorEditor* RudoZedProcessor::createEditor() { return new RudoZedEditor (*this); }
bool RudoZedProcessor::hasEditor() const { return true; }

int RudoZedProcessor::getNumPrograms() { return 1; }
int RudoZedProcessor::getCurrentProgram() { return 0; }
void RudoZedProcessor::setCurrentProgram (int) {}
const juce::String RudoZedProcessor::getProgramName (int) { return {}; }
void RudoZedProcessor::changeProgramName (int, const juce::String&) {}

void RudoZedProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes every parameter into the tree under the state's lock.
    juce::ValueTree state;

    {
        const juce::ScopedLock lock (stateLock);
        state = parameterState.copyState();
    }

    // A NaN the host set must not be saved and come back with the project.
    StateValues::makeValid (state, parameterState);

    if (auto xml = state.createXml())
    {
        destData.reset();
        copyXmlToBinary (*xml, destData);
    }
}

void RudoZedProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not a blob of this program, or not one safe to parse,
    // is ignored and leaves the current state as it is.
    auto state = StateReader::read (data, sizeInBytes, parameterState.state.getType());

    if (! state.isValid())
        return;

    StateValues::makeValid (state, parameterState);

    {
        const juce::ScopedLock lock (stateLock);
        parameterState.replaceState (state);
    }

    ++restoreCount;
}

juce::var RudoZedProcessor::getEditorProperty (const juce::Identifier& name, const juce::var& fallback) const
{
    const juce::ScopedLock lock (stateLock);
    return parameterState.state.getProperty (name, fallback);
}

void RudoZedProcessor::setEditorProperty (const juce::Identifier& name, const juce::var& value)
{
    const juce::ScopedLock lock (stateLock);
    parameterState.state.setProperty (name, value, nullptr);
}

bool RudoZedProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RudoZedProcessor();
}
