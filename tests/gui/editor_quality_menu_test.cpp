/*
 * Checks the quality menu in three stages: the entries it is built with, what a result does to the
 * state tree, and which right-clicks open it in a window. The first two need no editor and call
 * QualityMenu directly. The last sends raw mouse events through the window's peer and uses the
 * dismissal of open menus as its proof that one was showing.
 */
#include "tests/gui/editor_TestSupport.h"
#include "tests/gui/support/DesktopEditor.h"
#include "tests/gui/controls_TestSupport.h"

#include "editor/QualityMenu.h"
#include "editor/RudoZedView.h"

using namespace EditorTesting;

namespace
{
    // The parts of a menu entry the test compares, copied out so that they can be read after the
    // menu is gone.
    struct Item
    {
        juce::String text;
        int id;
        bool ticked;
    };

    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;

        // Section headers cannot be chosen, so they are left out of the count of two.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSectionHeader)
                items.push_back ({ it.getItem().text, it.getItem().itemID, it.getItem().isTicked });

        return items;
    }

}

TEST (QualityMenu, OffersStandardAndHighWithATickAtTheCurrentOne)
{
    for (const auto current : { FuzzQuality::standard, FuzzQuality::high })
    {
        const auto items = itemsOf (QualityMenu::make (current));
        ASSERT_EQ (items.size(), 2u);
        EXPECT_EQ (items[0].text, "Standard");
        EXPECT_EQ (items[1].text, "High");
        EXPECT_EQ (items[0].ticked, current == FuzzQuality::standard);
        EXPECT_EQ (items[1].ticked, current == FuzzQuality::high);
    }
}

TEST (QualityMenu, AChoiceIsWrittenToTheStateAndADismissalChangesNothing)
{
    RudoZedProcessor processor;
    auto& root = processor.parameterState.state;

    // 0 is the result JUCE gives for a menu closed without a choice. It must not even create the
    // property.
    QualityMenu::apply (0, root);
    EXPECT_FALSE (root.hasProperty (StateProperties::quality));

    QualityMenu::apply (QualityMenu::highItem, root);
    EXPECT_EQ (rootProperty (processor, StateProperties::quality).toString(), "high");
    EXPECT_EQ (qualityOf (root), FuzzQuality::high);

    // Dismissed again with high stored, to show that 0 keeps the current choice and does not fall
    // back to standard.
    QualityMenu::apply (0, root);
    EXPECT_EQ (qualityOf (root), FuzzQuality::high);

    QualityMenu::apply (QualityMenu::standardItem, root);
    EXPECT_EQ (qualityOf (root), FuzzQuality::standard);
}

namespace
{
    // A right-click through the window's peer, as the platform delivers it.
    void rightClick (DesktopEditor& window, juce::Component& c)
    {
        auto* peer = window.getEditor().getPeer();
        const auto p = window.centreOf (c);
        // Moves on 10 ms for each event, so the release is later than the press.
        auto clock = juce::Time::currentTimeMillis();

        // The first pass has the right button down and is the press; the second has no button and
        // is the release.
        for (const int buttons : { (int) juce::ModifierKeys::rightButtonModifier, 0 })
        {
            // JUCE code may read the global modifiers instead of the event's, so both are given
            // the same value. Held keys are kept.
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, juce::ModifierKeys::currentModifiers,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    clock += 10);
        }

        // Gives a menu opened by the click time to appear before the caller looks for it.
        MessagePump::runFor (20);
    }

    std::vector<juce::Rectangle<int>> boundsOfChildren (juce::Component& c)
    {
        std::vector<juce::Rectangle<int>> bounds;
        for (auto* child : c.getChildren())
            bounds.push_back (child->getBounds());
        return bounds;
    }
}

// A right-click on the logo opens the menu, not the About panel; on the
// view's background it opens the menu too. No control moves.
TEST (QualityMenu, OpensFromTheLogoAndTheBackground)
{
    RudoZedProcessor processor;
    DesktopEditor window (processor, 1.0);
    ASSERT_TRUE (window.isReady()) << "no focused window on the X screen";
    auto& view = window.getView();
    const auto before = boundsOfChildren (view);

    rightClick (window, view.logo);
    EXPECT_FALSE (view.about.isVisible());
    // Returns true only if a menu was open, so this line both closes the menu and proves that it
    // was there.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    MessagePump::runFor (20);

    // The background right of the meters, where no control lies.
    juce::Component spot;
    // An invisible marker that gives rightClick a component to aim at. Its centre lies 10 units
    // left of the main area's right edge and 6 below the top of the view.
    spot.setBounds (view.getMainArea().getRight() - 12, 4, 4, 4);
    view.addChildComponent (spot);
    spot.setInterceptsMouseClicks (false, false);
    rightClick (window, spot);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    MessagePump::runFor (20);
    // Has to go before the bounds are compared, as an extra child would make the lists differ.
    view.removeChildComponent (&spot);

    // No menu may be left over from either click.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (boundsOfChildren (view), before);
    EXPECT_EQ (qualityOf (processor.parameterState.state), FuzzQuality::standard);
}
