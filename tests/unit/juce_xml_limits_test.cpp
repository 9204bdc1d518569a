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

TEST (XmlLimits, ProcessingInstructionAmidTextEnds)
{
    // Each of these once sent the parser round the same place for ever.
    // A parse either gives the element with its text or refuses the document;
    // what matters is that it returns.
    struct Case { const char* text; const char* expectedText; };
    const Case cases[] = {
        { "<PARAMS><?x?>t</PARAMS>",             "t" },
        { "<a> <?x y?>text<?z?> more</a>",       " text more" },
        { "<a><b/><?x?>t<b/></a>",               "t" },
        { "<a><!-- c --><?x?>t</a>",             "t" },
        { "<a><?x?>&amp;</a>",                   "&" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto xml = juce::parseXML (c.text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getAllSubText(), c.expectedText);
    }

    // An instruction left open runs to the end of the text: refused.
    EXPECT_EQ (juce::parseXML ("<a>t<?x</a>"), nullptr);
    EXPECT_EQ (juce::parseXML ("<a><?x?>t<?y</a>"), nullptr);
}
