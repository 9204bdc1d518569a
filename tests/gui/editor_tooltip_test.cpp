#include "tests/gui/support/DesktopEditor.h"
#include "tests/gui/controls_TestSupport.h"

using namespace EditorTesting;

namespace
{
    // Every shown component of the view that takes a click.
    void collectClickable (juce::Component& parent, juce::Array<juce::Component*>& found)
    {
        for (auto* child : parent.getChildren())
        {
            bool self = false, children = false;
            child->getInterceptsMouseClicks (self, children);
            children = children || self;   // set explicitly only where it is off

            if (! child->isVisible())
                continue;

            // The panels and the About veil are backgrounds; their controls are what counts.
            const auto isBackground = dynamic_cast<EqPanel*> (child) != nullptr || dynamic_cast<AboutPanel*> (child) != nullptr;

            if (self && ! isBackground)
                found.add (child);

            if (children)
                collectClickable (*child, found);
        }
    }
}

TEST (EditorTooltips, EveryControlAndValueBoxHasOne)
{
    RudoZedProcessor processor;
    processor.parameterState.state.setProperty (StateProperties::inputEqOpen, true, nullptr);
    processor.parameterState.state.setProperty (StateProperties::outputEqOpen, true, nullptr);
    setFromHost (processor, ParameterIds::gate, -50.0f);
    auto editor = openEditor (processor);
    auto& view = editor->getView();

    juce::Array<juce::Component*> clickable;
    collectClickable (view, clickable);

    // At least 7 + 16 knobs, 21 shown value boxes (the Q knobs have none), 5
    // buttons and switches, the mode switch, 2 tabs, 2 meters and the logo.
    EXPECT_GE (clickable.size(), 23 + 21 + 5 + 1 + 2 + 2 + 1);

    for (auto* c : clickable)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (c);
        ASSERT_NE (client, nullptr) << c->getName() << " " << c->getComponentID();
        EXPECT_TRUE (client->getTooltip().isNotEmpty()) << "no tooltip on \"" << c->getName() << "\" "
                                                        << c->getComponentID() << " at " << c->getBounds().toString();
    }

    // The value box says how to type into it, in the words its kind accepts.
    EXPECT_TRUE (view.outputEqPanel.getKnob (1).valueBox.getTooltip().contains ("2.5k")) << "frequency";
    EXPECT_TRUE (view.gateKnob.valueBox.getTooltip().contains ("off")) << "threshold";
    EXPECT_TRUE (view.fuzzKnob.valueBox.getTooltip().contains ("Escape")) << "percent";

    // An EQ knob's double-click default is its own parameter's.
    EXPECT_TRUE (view.inputEqPanel.getKnob (5).slider.getTooltip().endsWith ("Double-click for 3.00 kHz."));
    EXPECT_TRUE (view.outputEqPanel.getKnob (5).slider.getTooltip().endsWith ("Double-click for 5.00 kHz."));
}

namespace
{
    struct ShownTip
    {
        juce::Rectangle<int> bounds;
        juce::Image picture;
    };

    // Rests the mouse on the bypass button until its tip shows.
    ShownTip tipAtScale (double scale)
    {
        RudoZedProcessor processor;
        DesktopEditor window (processor, scale);
        EXPECT_TRUE (window.isReady());

        if (! window.isReady())
            return {};

        auto& tooltip = window.getEditor().getTooltipWindow();
        window.move (window.inWindow (window.getView().bypassButton, { 40.0f, 20.0f }));
        EXPECT_TRUE (MessagePump::runUntil ([&] { return tooltip.isVisible(); }, 3000));
        MessagePump::runFor (20);

        // The editor with its tip, for anyone to look at.
        ComponentSnapshot::writeSnapshot (window.getEditor(), "editor-tooltip-scale-" + juce::String (scale), 1.0f);
        return { tooltip.getBounds(), tooltip.createComponentSnapshot (tooltip.getLocalBounds(), false, 1.0f) };
    }
}

TEST (EditorTooltips, AreDrawnInThePaletteAndGrowWithTheScale)
{
    const auto atOne = tipAtScale (1.0);
    const auto atTwo = tipAtScale (2.0);
    const auto small = tipAtScale (0.6);
    ASSERT_FALSE (atOne.bounds.isEmpty());

    // The bypass tip is one line of text, so its size follows the scale.
    EXPECT_NEAR ((double) atTwo.bounds.getHeight() / atOne.bounds.getHeight(), 2.0, 0.1);
    EXPECT_NEAR ((double) atTwo.bounds.getWidth() / atOne.bounds.getWidth(), 2.0, 0.1);
    EXPECT_NEAR ((double) small.bounds.getHeight() / atOne.bounds.getHeight(), 0.6, 0.1);

    // Paper inside an ink outline, ink text in the middle row.
    for (const auto* tip : { &atOne, &atTwo })
    {
        const auto& image = tip->picture;
        const auto midY = image.getHeight() / 2;
        EXPECT_COLOUR (image.getPixelAt (image.getWidth() / 2, 0), inkColour);
        EXPECT_COLOUR (image.getPixelAt (3, midY), paperColour);

        auto darkest = 255;

        for (int x = 0; x < image.getWidth(); ++x)
            darkest = juce::jmin (darkest, (int) (image.getPixelAt (x, midY).getBrightness() * 255.0f));

        EXPECT_LT (darkest, 80) << "no ink text across the middle";
    }
}
