#include "editor/RudoZedEditor.h"
#include "editor/QualityMenu.h"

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
    : RudoZedEditor (p, nullptr)
{
}

RudoZedEditor::RudoZedEditor (RudoZedProcessor& p, UserAreaSource areaSource)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      userAreaSource (std::move (areaSource)),
      view (p)
{
    if (userAreaSource == nullptr)
        userAreaSource = [this] { return userAreaOfDisplay(); };

    setOpaque (true);
    setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (view);

    // Drawn with rounded corners over the editor, in its palette and at its scale.
    tooltipWindow.setLookAndFeel (&tooltipLook);
    tooltipWindow.setOpaque (false);

    currentScale = clampScale (audioProcessor.getEditorProperty (StateProperties::uiScale, 1.0));
    storeScale();
    view.onStateRestored = [this] { currentScale = clampScale (audioProcessor.getEditorProperty (StateProperties::uiScale, 1.0)); };

    setResizable (true, true);
    applyingScale = true;

    // Placeholder limits; applyScale sets the real ones for the view's base size.
    setResizeLimits (1, 1, 10000, 10000);

    view.onBaseSizeChanged = [this] { applyScale(); };
    view.onContextMenu = [this] (const juce::MouseEvent&)
    {
        QualityMenu::show (view, audioProcessor.parameterState.state);
    };
    applyScale();
    listenToTopLevelKeys();
}

RudoZedEditor::~RudoZedEditor()
{
    stopTimer();
    view.onBaseSizeChanged = nullptr;
    view.onContextMenu = nullptr;

    if (keySource != nullptr)
        keySource->removeKeyListener (this);

    tooltipWindow.setLookAndFeel (nullptr);
    view.onStateRestored = nullptr;
}

std::optional<juce::Rectangle<int>> RudoZedEditor::userAreaOfDisplay() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    auto* window = getTopLevelComponent();

    const auto* display = window->isOnDesktop() ? displays.getDisplayForRect (window->getScreenBounds())
                                                : displays.getDisplayForPoint (juce::Desktop::getMousePosition());

    if (display != nullptr)
        return display->userArea;

    return std::nullopt;
}

std::optional<float> RudoZedEditor::displayFit() const
{
    const auto baseWidth = view.getWidth();
    const auto baseHeight = view.getHeight();

    if (baseWidth <= 0 || baseHeight <= 0 || userAreaSource == nullptr)
        return std::nullopt;

    const auto area = userAreaSource();

    if (! area)
        return std::nullopt;

    // Room for the host's title bar and window frame.
    const auto fit = juce::jmin ((float) (area->getHeight() - 100) / (float) baseHeight,
                                 (float) (area->getWidth() - 20) / (float) baseWidth);

    return juce::jmax (fit, minimumScale);
}

void RudoZedEditor::applyScale()
{
    const auto baseWidth = view.getWidth();
    const auto baseHeight = view.getHeight();

    if (baseWidth <= 0 || baseHeight <= 0)
        return;

    const auto fit = displayFit();
    auto scale = juce::jmax (currentScale, minimumScale);
    auto largest = maximumScale;

    if (fit)
    {
        scale = juce::jmin (scale, *fit);
        largest = juce::jmin (largest, *fit);
    }

    if (auto* limits = getConstrainer())
    {
        // The corner stops where the window would leave the display.
        const auto minWidth = juce::jmax (0, juce::roundToInt (minimumScale * (float) baseWidth));
        const auto minHeight = juce::jmax (0, juce::roundToInt (minimumScale * (float) baseHeight));
        limits->setSizeLimits (minWidth,
                               minHeight,
                               juce::jmax (minWidth, juce::roundToInt (largest * (float) baseWidth)),
                               juce::jmax (minHeight, juce::roundToInt (largest * (float) baseHeight)));
        limits->setFixedAspectRatio ((double) baseWidth / (double) baseHeight);
    }

    setSizeForScale (scale);
}

void RudoZedEditor::setSizeForScale (float scale)
{
    const auto baseWidth = view.getWidth();
    const auto baseHeight = view.getHeight();

    applyingScale = true;

    const auto height = juce::roundToInt ((float) baseHeight * scale);
    const auto width = juce::roundToInt ((float) height * (float) baseWidth / (float) baseHeight);
    lastHeight = height;

    {
        const juce::ScopedValueSetter<bool> ownResize (sizingItself, true);
        setSize (width, height);
        resized();
    }

    keepWindowOnDisplay();
    startTimer (settlingMilliseconds);
}

void RudoZedEditor::keepWindowOnDisplay()
{
    // In a plug-in host the host owns the window and its place; only the
    // standalone app's window is ours to move.
    if (audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;

    auto* window = getTopLevelComponent();

    if (window == this || ! window->isOnDesktop() || userAreaSource == nullptr)
        return;

    const auto area = userAreaSource();

    if (! area)
        return;

    auto frame = window->getScreenBounds();

    if (auto* peer = window->getPeer())
        if (const auto border = peer->getFrameSizeIfPresent())
            frame = border->addedTo (frame);

    // Back inside across the right and bottom edges, but never past the left or top.
    const auto x = juce::jmax (area->getX(), juce::jmin (frame.getX(), area->getRight() - frame.getWidth()));
    const auto y = juce::jmax (area->getY(), juce::jmin (frame.getY(), area->getBottom() - frame.getHeight()));

    if (x != frame.getX() || y != frame.getY())
        window->setTopLeftPosition (window->getX() + x - frame.getX(), window->getY() + y - frame.getY());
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

    // A host or a corner drag that makes the window larger than the display
    // can show gets the largest size that fits; the stored scale stays.
    if (! sizingItself)
    {
        if (const auto fit = displayFit())
        {
            const auto fittingWidth = juce::roundToInt ((float) baseWidth * *fit);
            const auto fittingHeight = juce::roundToInt ((float) baseHeight * *fit);

            if (getHeight() > fittingHeight + 1 || getWidth() > fittingWidth + 1)
            {
                setSizeForScale (*fit);
                return;
            }
        }
    }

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
    tooltipLook.setScale (scale);

    if (resizableCorner != nullptr)
        resizableCorner->setBounds (resizeCornerBounds());
}

juce::Rectangle<int> RudoZedEditor::resizeCornerBounds() const
{
    // Rounded down, so it never reaches further into the view than its units.
    const auto side = juce::jmax (1, (int) std::floor (resizeCornerUnits * view.getTransform().mat00));
    return { getWidth() - side, getHeight() - side, side, side };
}

void RudoZedEditor::childBoundsChanged (juce::Component* child)
{
    // JUCE places its corner at a fixed 18 pixels after every resize, which at
    // small scales covers the OUT label; it goes back to its scaled size.
    if (child != nullptr && child == resizableCorner.get() && child->getBounds() != resizeCornerBounds())
        child->setBounds (resizeCornerBounds());
}

void RudoZedEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    listenToTopLevelKeys();
}

void RudoZedEditor::listenToTopLevelKeys()
{
    auto* topLevel = getTopLevelComponent();

    if (topLevel == keySource.getComponent())
        return;

    if (keySource != nullptr)
        keySource->removeKeyListener (this);

    keySource = topLevel;
    keySource->addKeyListener (this);
}

bool RudoZedEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // From a control of the view the keys were the view's to take already.
    return ! view.hasKeyboardFocus (true) && view.keyPressed (key);
}

void RudoZedEditor::storeScale()
{
    audioProcessor.setEditorProperty (StateProperties::uiScale, (double) currentScale);
}
