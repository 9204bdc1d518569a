/*
 * Builds the quality menu and writes the picked item to the state tree.
 */
#include "editor/QualityMenu.h"

namespace QualityMenu
{
juce::PopupMenu make (FuzzQuality current)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Quality");
    menu.addItem (standardItem, "Standard", true, current == FuzzQuality::standard);
    menu.addItem (highItem, "High", true, current == FuzzQuality::high);
    return menu;
}

void apply (int itemId, juce::ValueTree& root)
{
    if (itemId == standardItem)
        setQuality (root, FuzzQuality::standard);
    else if (itemId == highItem)
        setQuality (root, FuzzQuality::high);
}

void show (juce::Component& target, juce::ValueTree root)
{
    const auto options = juce::PopupMenu::Options().withTargetComponent (&target).withMousePosition();
    // The menu returns at once and the choice arrives later, so the lambda keeps its own
    // ValueTree, which refers to the same shared data; mutable lets apply() take it by non-const
    // reference.
    make (qualityOf (root)).showMenuAsync (options, [root] (int itemId) mutable { apply (itemId, root); });
}
}
