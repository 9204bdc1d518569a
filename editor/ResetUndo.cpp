#include "editor/ResetUndo.h"

#include "controls/ResetButton.h"

namespace ResetUndo
{
    namespace
    {
        // One complete gesture per parameter, so a host's automation and undo
        // history see one begin, one value and one end for each.
        void setAsGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
        {
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (normalisedValue);
            parameter.endChangeGesture();
        }

        void reset (ResetButton& button, juce::AudioProcessor& processor, juce::uint32 now)
        {
            const auto& parameters = processor.getParameters();
            const auto* bypass = processor.getBypassParameter();

            std::vector<float> snapshot;
            snapshot.reserve ((size_t) parameters.size());

            // The bypass value is recorded too, so the snapshot lines up with the list.
            for (auto* parameter : parameters)
                snapshot.push_back (parameter->getValue());

            button.undoSnapshot = std::move (snapshot);

            for (auto* parameter : parameters)
                if (parameter != bypass)
                    setAsGesture (*parameter, parameter->getDefaultValue());

            button.undoArmed = true;
            button.undoArmedAt = now;
        }

        void undo (ResetButton& button, juce::AudioProcessor& processor)
        {
            const auto& parameters = processor.getParameters();
            const auto* bypass = processor.getBypassParameter();
            const auto count = juce::jmin ((int) button.undoSnapshot.size(), parameters.size());

            for (int i = 0; i < count; ++i)
                if (auto* parameter = parameters.getUnchecked (i); parameter != bypass)
                    setAsGesture (*parameter, button.undoSnapshot[(size_t) i]);

            button.undoArmed = false;
        }
    }

    void click (ResetButton& button, juce::AudioProcessor& processor, juce::uint32 nowMilliseconds)
    {
        if (button.undoArmed)
            undo (button, processor);
        else
            reset (button, processor, nowMilliseconds);

        button.repaint();
    }

    bool expireIfDue (ResetButton& button, juce::uint32 nowMilliseconds)
    {
        // Unsigned difference, so the millisecond counter may wrap in between.
        if (! button.undoArmed || nowMilliseconds - button.undoArmedAt <= undoWindowMilliseconds)
            return false;

        button.undoArmed = false;
        button.repaint();
        return true;
    }
}
