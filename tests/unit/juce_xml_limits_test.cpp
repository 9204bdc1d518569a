#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// JUCE's XML parser itself, which any XML from outside reaches: it must
// refuse what would otherwise recurse until the stack overflows.
namespace
{
    juce::String nested (int levels)
    {
        std::string text;

        for (int i = 0; i < levels; ++i)
            text += "<n>";

        for (int i = 0; i < levels; ++i)
            text += "</n>";

        return text;
    }
}

TEST (XmlLimits, DeepNestingIsRefusedNotRecursedInto)
{
    EXPECT_EQ (juce::parseXML (nested (200000)), nullptr);
    EXPECT_EQ (juce::parseXML (nested (513)), nullptr);

    // Deep but plausible documents still parse.
    auto xml = juce::parseXML (nested (512));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "n");
}

TEST (XmlLimits, SelfReferencingEntityIsRefused)
{
    // The entity's value names itself (after a stray ampersand, the form the
    // parser expands as a sub-entity).
    EXPECT_EQ (juce::parseXML ("<!DOCTYPE a [<!ENTITY e \"&&e;\">]><a v=\"&e;\"/>"), nullptr);
    EXPECT_EQ (juce::parseXML ("<!DOCTYPE a [<!ENTITY e \"<b>&e;</b>\">]><a>&e;</a>"), nullptr);

    // An ordinary entity still expands.
    auto xml = juce::parseXML ("<!DOCTYPE a [<!ENTITY e \"fine\">]><a v=\"&e;\"/>");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("v"), "fine");
}
