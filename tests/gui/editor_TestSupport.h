#pragma once

#include <gtest/gtest.h>

#include "editor/RudoZedEditor.h"
#include "editor/RudoZedView.h"
#include "plugin/ParameterIds.h"
#include "plugin/RudoZedProcessor.h"

#include <memory>

namespace EditorTesting
{
    // A screen with room for the largest window, so no test depends on the
    // size of the display it happens to run on.
    inline const juce::Rectangle<int> roomyUserArea { 0, 0, 3840, 2160 };

    inline std::unique_ptr<RudoZedEditor> openEditor (RudoZedProcessor& processor,
                                                      juce::Rectangle<int> userArea = roomyUserArea)
    {
        return std::make_unique<RudoZedEditor> (processor, [userArea] { return std::optional (userArea); });
    }

    inline juce::RangedAudioParameter& parameter (RudoZedProcessor& processor, const juce::String& id)
    {
        auto* found = processor.parameterState.getParameter (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    // Sets a parameter in its real units, as a host's automation would.
    inline void setFromHost (RudoZedProcessor& processor, const juce::String& id, float value)
    {
        auto& p = parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    inline float realValue (RudoZedProcessor& processor, const juce::String& id)
    {
        auto& p = parameter (processor, id);
        return p.convertFrom0to1 (p.getValue());
    }

    inline juce::var rootProperty (RudoZedProcessor& processor, const char* name)
    {
        return processor.parameterState.state.getProperty (name);
    }
}
