/*
 * Keeps the quality choice as text in the state tree and mirrors it in an atomic for the audio
 * thread. A changed property and a replaced tree both lead to update(), which reads the text
 * again, prepares the high quality if it is wanted, publishes the value and then calls onChange.
 */
#include "plugin/FuzzQuality.h"
#include "dsp/chain/FuzzChain.h"
#include "plugin/ParameterIds.h"

FuzzQuality qualityOf (const juce::ValueTree& root)
{
    const auto* value = root.getPropertyPointer (StateProperties::quality);
    return value != nullptr && value->isString() && value->toString() == FuzzQualityText::high ? FuzzQuality::high
                                                                                             : FuzzQuality::standard;
}

void setQuality (juce::ValueTree& root, FuzzQuality quality)
{
    root.setProperty (StateProperties::quality,
                      quality == FuzzQuality::high ? FuzzQualityText::high : FuzzQualityText::standard, nullptr);
}

QualityWatch::QualityWatch (juce::AudioProcessorValueTreeState& state) : tree (state.state)
{
    // The listener sits on the state's own tree object, held by reference, so assigning a new tree
    // to it arrives as valueTreeRedirected.
    tree.addListener (this);
    // onChange is still empty here, so the first reading is only stored.
    update();
}

QualityWatch::~QualityWatch()
{
    tree.removeListener (this);
}

void QualityWatch::update()
{
    const auto quality = qualityOf (tree);

    // Before the audio thread can see the choice.
    if (quality == FuzzQuality::high)
        FuzzChain::prepareHighQuality();

    // exchange returns the former value, so a restored state with the same quality triggers no
    // call.
    if (current.exchange ((int) quality, std::memory_order_acq_rel) != (int) quality && onChange != nullptr)
        onChange (quality);
}

void QualityWatch::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (changed == tree && property == juce::Identifier (StateProperties::quality))
        update();
}

void QualityWatch::valueTreeRedirected (juce::ValueTree&)
{
    update();
}
