#include "plugin/StateValues.h"
#include "plugin/ParameterIds.h"

namespace StateValues
{
namespace
{
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    // The root properties that are read back as numbers; one that is not a
    // finite number is dropped and so reads as absent, its default.
    const char* const numericRootProperties[] = { StateProperties::uiScale,
                                                  StateProperties::inputEqOpen,
                                                  StateProperties::outputEqOpen };

    bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    // [sign] digits [. digits] [e [sign] digits], with at least one mantissa
    // digit and a short exponent: JUCE's number parser accepts junk and
    // overflows on a long exponent, so the text is checked before it gets there.
    bool isPlainDecimal (juce::String::CharPointerType p)
    {
        if (*p == '-' || *p == '+')
            ++p;

        int mantissaDigits = 0;

        while (isDigit (*p)) { ++p; ++mantissaDigits; }

        if (*p == '.')
        {
            ++p;

            while (isDigit (*p)) { ++p; ++mantissaDigits; }
        }

        if (mantissaDigits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;

            if (*p == '-' || *p == '+')
                ++p;

            int exponentDigits = 0;

            while (isDigit (*p)) { ++p; ++exponentDigits; }

            if (exponentDigits == 0 || exponentDigits > 5)
                return false;
        }

        return p.isEmpty();
    }

    void clampToParameter (juce::ValueTree& child, juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        const auto number = finiteNumber (child.getProperty (valueProperty));

        if (! number.has_value())
            child.setProperty (valueProperty, (double) parameter.convertFrom0to1 (parameter.getDefaultValue()), nullptr);
        else if (*number < range.start || *number > range.end)
            child.setProperty (valueProperty, juce::jlimit ((double) range.start, (double) range.end, *number), nullptr);
    }
}

std::optional<double> finiteNumber (const juce::var& value)
{
    double number = 0.0;

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (! isPlainDecimal (text.getCharPointer()))
            return std::nullopt;

        number = text.getDoubleValue();
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = (double) value;
    }
    else
    {
        return std::nullopt;
    }

    if (! std::isfinite (number))
        return std::nullopt;

    return number;
}

void makeValid (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* name : numericRootProperties)
        if (state.hasProperty (name) && ! finiteNumber (state.getProperty (name)).has_value())
            state.removeProperty (name, nullptr);

    // Every child the parameter state would connect to a parameter: it
    // matches them by ID alone, whatever their type.
    for (auto child : state)
        if (auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString()))
            clampToParameter (child, *parameter);
}
}
