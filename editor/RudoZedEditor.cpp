#include "editor/RudoZedEditor.h"

#include "controls/Palette.h"
#include "plugin/ParameterIds.h"
#include "plugin/RudoZedProcessor.h"

#include <cmath>

namespace
{
    float clampScale (double scale)
    {
        // A property that reads as no number at all is treated like a missing one.
        if (! std::isfinite (scale))
            scale = 1.0;

        return juce::jlimit (RudoZedEditor::minimumScale, RudoZedEditor::maximumScale, (float) scale);
    }
}

RudoZedEditor::RudoZedEditor (RudoZedProcessor& p)
    : RudoZedEditor (p, &RudoZedEditor::userAreaUnderMouse)
{
}

RudoZedEditor::RudoZedEditor (RudoZedProcessor& p, UserAreaSource areaSource)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      userAreaSource (std::move (areaSource)),
      view (p)
{
    setOpaque (true);
    addAndMakeVisible (view);

    currentScale = clampScale (audioProcessor.parameterState.state.getProperty (StateProperties::uiScale, 1.0));
    storeScale();

    setResizable (true, true);
    applyingScale = true;

    // Placeholder limits; applyScale sets the real ones for the view's base size.
    setResizeLimits (1, 1, 10000, 10000);

    view.onBaseSizeChanged = [this] { applyScale(); };
    applyScale();
}

RudoZedEditor::~RudoZedEditor()
{
    stopTimer();
    view.onBaseSizeChanged = nullptr;
}

std::optional<juce::Rectangle<int>> RudoZedEditor::userAreaUnderMouse()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (auto* display = displays.getDisplayForPoint (juce::Desktop::getMousePosition()))
        return display->userArea;

    return std::nullopt;
}

void RudoZedEditor::applyScale()
{
    const auto baseWidth = view.getWidth();
    const auto baseHeight = view.getHeight();

    if (baseWidth <= 0 || baseHeight <= 0)
        return;

    auto scale = currentScale;

    if (userAreaSource != nullptr)
    {
        if (const auto area = userAreaSource())
        {
            // Room for the host's title bar and window frame.
            const auto fit = juce::jmin ((float) (area->getHeight() - 100) / (float) baseHeight,
                                         (float) (area->getWidth() - 20) / (float) baseWidth);

            scale = fit < minimumScale ? minimumScale
                                       : juce::jmin (juce::jmax (currentScale, minimumScale), fit);
        }
    }

    applyingScale = true;

    if (auto* limits = getConstrainer())
    {
        const auto minWidth = juce::jmax (0, juce::roundToInt (minimumScale * (float) baseWidth));
        const auto minHeight = juce::jmax (0, juce::roundToInt (minimumScale * (float) baseHeight));
        limits->setSizeLimits (minWidth,
                               minHeight,
                               juce::jmax (minWidth, juce::roundToInt (maximumScale * (float) baseWidth)),
                               juce::jmax (minHeight, juce::roundToInt (maximumScale * (float) baseHeight)));
        limits->setFixedAspectRatio ((double) baseWidth / (double) baseHeight);
    }

    const auto height = juce::roundToInt ((float) baseHeight * scale);
    const auto width = juce::roundToInt ((float) height * (float) baseWidth / (float) baseHeight);
    lastHeight = height;
    setSize (width, height);
    resized();

    startTimer (settlingMilliseconds);
}

void RudoZedEditor::timerCallback()
{
    stopTimer();
    applyingScale = false;
    resized();
}

void RudoZedEditor::paint (juce::Graphics& g)
{
    g.fillAll (paperColour);
}

void RudoZedEditor::resized()
{
    const auto baseWidth = view.getWidth();
    const auto baseHeight = view.getHeight();

    if (baseWidth <= 0 || baseHeight <= 0 || getHeight() <= 0)
        return;

    auto scale = (float) getHeight() / (float) baseHeight;

    if (! applyingScale)
    {
        // A window narrower than the aspect ratio asks for is scaled to fit its width.
        const auto widthScale = (float) getWidth() / (float) baseWidth;

        if (scale - 0.004f > widthScale)
            scale = widthScale;

        if (std::abs (getHeight() - lastHeight) > 1)
        {
            lastHeight = getHeight();
            currentScale = clampScale (scale);
            storeScale();
        }
    }

    view.setTransform (juce::AffineTransform::scale (scale));
}

void RudoZedEditor::storeScale()
{
    audioProcessor.parameterState.state.setProperty (StateProperties::uiScale, (double) currentScale, nullptr);
}
