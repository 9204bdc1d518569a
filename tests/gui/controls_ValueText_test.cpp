/*
 * Tests how text typed into a knob's value box becomes a parameter value. The first tests call
 * parseValueText alone, which returns whether the text was accepted and writes the result only
 * then. The TypedValue tests build a Knob on a real processor, put text in its box and call
 * applyTypedValue, or go through the box's own editor, then check the parameter, its gestures and
 * the text shown afterwards. One of them demands a round trip: what the box shows can be typed
 * back without changing the value.
 */
#include "controls/Knob.h"
#include "tests/gui/controls_TestSupport.h"

namespace
{
    // value is ignored when accepted is false: the result must then still be untouched.
    struct ParseCase
    {
        ValueKind kind;
        const char* text;
        bool accepted;
        double value;
    };

    const char* kindName (ValueKind kind)
    {
        switch (kind)
        {
            case ValueKind::percent:   return "percent";
            case ValueKind::decibel:   return "decibel";
            case ValueKind::threshold: return "threshold";
            case ValueKind::frequency: return "frequency";
            case ValueKind::release:   return "release";
            case ValueKind::floor:     return "floor";
        }

        return "?";
    }

    // Differs from every expected value, so a write on a rejected text shows up.
    constexpr double untouched = 12345.0;
}

TEST (ParseValueText, ReadsEveryKindAndRejectsWhatIsNotANumber)
{
    // Results are in the parameter's own unit: percent text is divided by 100, seconds become
    // milliseconds, and a comma counts as a decimal point. A frequency without a unit is taken as
    // kHz up to 20 and as Hz above, so "20" is 20000 but "21" is 21, while "2.5 Hz" stays 2.5.
    // Words depend on the kind: "Off" is -96 for a threshold and -60 for a floor, and "closed" is
    // 0 for a threshold but rejected for a floor.
    const ParseCase cases[] = {
        { ValueKind::percent, "45", true, 0.45 },
        { ValueKind::percent, "45 %", true, 0.45 },
        { ValueKind::percent, "30", true, 0.3 },
        { ValueKind::percent, "3 dB", false, 0 },
        { ValueKind::percent, "", false, 0 },

        { ValueKind::decibel, "-3,5 dB", true, -3.5 },
        { ValueKind::decibel, "+3.0 dB", true, 3.0 },
        { ValueKind::decibel, "-12.5 dB", true, -12.5 },
        { ValueKind::decibel, "  -3 DB  ", true, -3.0 },
        { ValueKind::decibel, "+5", true, 5.0 },
        { ValueKind::decibel, ".5", true, 0.5 },
        { ValueKind::decibel, "5.", true, 5.0 },
        { ValueKind::decibel, "+-5", false, 0 },
        { ValueKind::decibel, "5-", false, 0 },
        { ValueKind::decibel, "--3", false, 0 },
        { ValueKind::decibel, "1.2.3", false, 0 },
        { ValueKind::decibel, "abc", false, 0 },
        { ValueKind::decibel, "db", false, 0 },

        { ValueKind::frequency, "2.5k", true, 2500 },
        { ValueKind::frequency, "2.5 kHz", true, 2500 },
        { ValueKind::frequency, "2.5", true, 2500 },
        { ValueKind::frequency, "2.5 Hz", true, 2.5 },
        { ValueKind::frequency, "120", true, 120 },
        { ValueKind::frequency, "120 Hz", true, 120 },
        { ValueKind::frequency, "16.0 kHz", true, 16000 },
        { ValueKind::frequency, "3.00 kHz", true, 3000 },
        { ValueKind::frequency, "5", true, 5000 },
        { ValueKind::frequency, "20", true, 20000 },
        { ValueKind::frequency, "21", true, 21 },
        { ValueKind::frequency, "0", true, 0 },
        { ValueKind::frequency, "k", false, 0 },
        { ValueKind::frequency, "2.5 kk", false, 0 },

        { ValueKind::release, "0.5s", true, 500 },
        { ValueKind::release, "250 ms", true, 250 },
        { ValueKind::release, "250", true, 250 },
        { ValueKind::release, "1.00 s", true, 1000 },
        { ValueKind::release, "120 ms", true, 120 },
        { ValueKind::release, "ms", false, 0 },

        { ValueKind::threshold, "0 dB (closed)", true, 0 },
        { ValueKind::threshold, "Off", true, -96 },
        { ValueKind::threshold, " OFF ", true, -96 },
        { ValueKind::threshold, "closed", true, 0 },
        { ValueKind::threshold, "-42.5 dB", true, -42.5 },
        { ValueKind::threshold, "(closed)", false, 0 },
        { ValueKind::threshold, "-inf", false, 0 },

        { ValueKind::floor, "-\xe2\x88\x9e", true, -60 },
        { ValueKind::floor, "-inf", true, -60 },
        { ValueKind::floor, "INF", true, -60 },
        { ValueKind::floor, "Off", true, -60 },
        { ValueKind::floor, "-24 dB", true, -24 },
        { ValueKind::floor, "closed", false, 0 },
    };

    for (const auto& c : cases)
    {
        double result = untouched;
        // Some texts hold bytes outside ASCII, which the plain juce::String constructor does not
        // take.
        const auto accepted = parseValueText (juce::String::fromUTF8 (c.text), c.kind, result);

        EXPECT_EQ (accepted, c.accepted) << kindName (c.kind) << " \"" << c.text << "\"";
        EXPECT_NEAR (result, c.accepted ? c.value : untouched, 1e-9) << kindName (c.kind) << " \"" << c.text << "\"";
    }
}

TEST (ParseValueText, RejectsNonNumbersForEveryKind)
{
    const ValueKind kinds[] = { ValueKind::percent, ValueKind::decibel, ValueKind::threshold,
                                ValueKind::frequency, ValueKind::release, ValueKind::floor };

    for (auto kind : kinds)
        for (auto text : { "--3", "1.2.3", "abc", "", "   " })
        {
            double result = untouched;
            EXPECT_FALSE (parseValueText (text, kind, result)) << kindName (kind) << " \"" << text << "\"";
            EXPECT_EQ (result, untouched);
        }
}

class TypedValue : public ::testing::Test
{
protected:
    // A new knob replaces the old one, so a reference from an earlier call is dead after this.
    Knob& makeKnob (const juce::String& id, ValueKind kind)
    {
        knob = std::make_unique<Knob>();
        setupKnob (*knob, parent, processor.parameterState, id, "X", nullptr, kind, 20.0f);
        return *knob;
    }

    // value is in the parameter's own unit; the host side works in 0 ... 1, hence the conversion.
    void setFromHost (const juce::String& id, float value)
    {
        auto& p = ControlsTesting::parameter (processor, id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    void type (Knob& k, const juce::String& text, ValueKind kind)
    {
        // Set silently, so that the label's own change callback does not commit the text before
        // applyTypedValue does.
        k.valueBox.setText (text, juce::dontSendNotification);
        applyTypedValue (k, kind);
    }

    // Members are destroyed from the last up, so the knob goes before the parent and the
    // parameters it was set up with.
    RudoZedProcessor processor;
    juce::Component parent;
    std::unique_ptr<Knob> knob;
};

TEST_F (TypedValue, TypingWhatTheBoxShowsLeavesTheValueUnchanged)
{
    const struct { const char* id; ValueKind kind; float value; const char* shown; } cases[] = {
        { "gate", ValueKind::threshold, -96.0f, "Off" },
        { "gate", ValueKind::threshold, 0.0f, "0 dB (closed)" },
        { "gate", ValueKind::threshold, -42.5f, "-42.5 dB" },
        { "gateFloor", ValueKind::floor, -60.0f, "-\xe2\x88\x9e" },
        { "gateFloor", ValueKind::floor, -24.0f, "-24 dB" },
        { "gateRelease", ValueKind::release, 1000.0f, "1.00 s" },
        { "gateRelease", ValueKind::release, 120.0f, "120 ms" },
        { "inHighFreq", ValueKind::frequency, 16000.0f, "16.0 kHz" },
        { "inLowFreq", ValueKind::frequency, 120.0f, "120 Hz" },
        { "outMidFreq", ValueKind::frequency, 3000.0f, "3.00 kHz" },
        { "volume", ValueKind::decibel, 3.0f, "+3.0 dB" },
        { "volume", ValueKind::decibel, -12.5f, "-12.5 dB" },
        { "inLevel", ValueKind::decibel, 0.0f, "0.0 dB" },
        { "fuzz", ValueKind::percent, 0.3f, "30" },
        { "tone", ValueKind::percent, 0.5f, "50" },
        { "mix", ValueKind::percent, 1.0f, "100" },
    };

    for (const auto& c : cases)
    {
        auto& k = makeKnob (c.id, c.kind);
        // Set after the knob exists, so the box has to pick up the value from the parameter.
        setFromHost (c.id, c.value);
        auto& p = ControlsTesting::parameter (processor, c.id);
        const auto before = p.getValue();
        const auto shown = k.valueBox.getText();
        EXPECT_EQ (shown, juce::String::fromUTF8 (c.shown)) << c.id;

        type (k, shown, c.kind);

        // Compared exactly: reading "30" as 0.3 has to give the very same normalised value, not
        // one a rounding step away.
        EXPECT_EQ (p.getValue(), before) << c.id << " typed \"" << shown << "\"";
        EXPECT_EQ (k.valueBox.getText(), shown) << c.id;
    }
}

TEST_F (TypedValue, ValidEntryIsOneGestureAndShowsTheParametersText)
{
    auto& k = makeKnob ("inMidFreq", ValueKind::frequency);
    auto& p = ControlsTesting::parameter (processor, "inMidFreq");
    ControlsTesting::GestureCounter counter (p);

    type (k, "2.5k", ValueKind::frequency);

    EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValue()), 2500.0f);
    // The box shows the parameter's own formatting, not what was typed.
    EXPECT_EQ (k.valueBox.getText(), "2.50 kHz");
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
}

TEST_F (TypedValue, OutOfRangeIsClampedAndInvalidTextRestoresTheBox)
{
    auto& k = makeKnob ("inHighFreq", ValueKind::frequency);
    auto& p = ControlsTesting::parameter (processor, "inHighFreq");

    // 50k is 50000 Hz, held at the upper end of 16000.
    type (k, "50k", ValueKind::frequency);
    EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValue()), 16000.0f);

    // Above 20 a bare number is Hz, so this is 21 Hz and lands on the lower end, 1000.
    type (k, "21", ValueKind::frequency);
    EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValue()), 1000.0f);

    // Created after the two valid entries, so its count covers only the rejected ones.
    ControlsTesting::GestureCounter counter (p);
    const auto before = p.getValue();

    for (auto text : { "abc", "", "5-" })
    {
        type (k, text, ValueKind::frequency);
        EXPECT_EQ (p.getValue(), before) << text;
        EXPECT_EQ (k.valueBox.getText(), "1.00 kHz") << text;
    }

    EXPECT_EQ (counter.begins, 0);
}

TEST_F (TypedValue, FinishingAnEditCommitsAndEscapeDiscards)
{
    auto& k = makeKnob ("volume", ValueKind::decibel);
    auto& p = ControlsTesting::parameter (processor, "volume");
    parent.setSize (200, 200);
    k.valueBox.setBounds (0, 0, 126, 26);

    k.valueBox.showEditor();
    ASSERT_NE (k.valueBox.getCurrentTextEditor(), nullptr);
    k.valueBox.getCurrentTextEditor()->setText ("-3,5 dB", false);
    // false keeps the editor's text and commits it; true, further down, throws it away.
    k.valueBox.hideEditor (false);

    EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValue()), -3.5f);
    EXPECT_EQ (k.valueBox.getText(), "-3.5 dB");

    k.valueBox.showEditor();
    // A valid entry, so a parameter still at -3.5 shows that the text was discarded and not
    // rejected.
    k.valueBox.getCurrentTextEditor()->setText ("+6", false);
    k.valueBox.hideEditor (true);

    EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValue()), -3.5f);
    EXPECT_EQ (k.valueBox.getText(), "-3.5 dB");
}
