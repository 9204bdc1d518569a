#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// How finely the fuzz is computed: standard (4x oversampling, the default)
// or high (16x, the curves averaged through their antiderivatives). Kept in
// the state tree's root property "quality", not a host parameter.
enum class FuzzQuality { standard = 0, high = 1 };

namespace FuzzQualityText
{
    inline constexpr const char* standard = "standard";
    inline constexpr const char* high = "high";
}

FuzzQuality qualityOf (const juce::ValueTree& root);
void setQuality (juce::ValueTree& root, FuzzQuality quality);

// Follows the quality property of a parameter state's tree, also when the
// whole tree is replaced by a restored state. The audio thread reads
// requested(); onChange runs on the thread that changed the tree.
class QualityWatch : private juce::ValueTree::Listener
{
public:
    explicit QualityWatch (juce::AudioProcessorValueTreeState& state);
    ~QualityWatch() override;

    FuzzQuality requested() const noexcept { return (FuzzQuality) current.load (std::memory_order_acquire); }

    std::function<void (FuzzQuality)> onChange;

private:
    void update();
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    juce::ValueTree& tree;
    std::atomic<int> current { (int) FuzzQuality::standard };
};
