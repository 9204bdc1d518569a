/*
 * Drives real processors into various states, collects the saved blobs by name and writes each as
 * NAME.state once all are made. The second processor is cumulative: its moved knobs, editor
 * properties and bypass stay set, so every later save or XML rewrite starts from all of them. The
 * exit code is 2 for a wrong argument count, 1 for a failed write.
 */
#include "plugin/ParameterIds.h"
#include "plugin/RudoZedProcessor.h"

#include <iostream>

// Writes the seed corpus of the state fuzzer: states the processor itself
// saves, in the shapes hosts hand back (defaults, every knob moved, editor
// properties, an older version's smaller set, unknown additions).
//   kfuzz-state-seeds OUTPUT_DIR
namespace
{
    void set (RudoZedProcessor& p, const char* id, float realValue)
    {
        // realValue is in the parameter's own units and is mapped to the 0 to 1 scale that the
        // host call takes. The id must exist, as the pointer is used directly.
        auto* parameter = p.parameterState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    juce::MemoryBlock save (RudoZedProcessor& p)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        return blob;
    }

    // The same state rewritten through its XML, for shapes the processor
    // never saves itself but older versions and other tools did.
    juce::MemoryBlock edited (RudoZedProcessor& p, const std::function<void (juce::XmlElement&)>& edit)
    {
        // Only a decoded copy of the saved blob is changed; the processor keeps its state, so
        // edits do not add up from one seed to the next.
        const auto blob = save (p);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        edit (*xml);
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary (*xml, out);
        return out;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kfuzz-state-seeds OUTPUT_DIR\n";
        return 2;
    }

    // Declared before any processor so that JUCE's message system is up first and goes down last.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File dir (argv[1]);
    dir.createDirectory();
    // A map is sorted by name, so the files are written and listed in the same order on every run.
    std::map<juce::String, juce::MemoryBlock> seeds;

    {
        RudoZedProcessor p;
        seeds["default"] = save (p);
    }
    {
        RudoZedProcessor p;
        const std::pair<const char*, float> moved[] = {
            { "fuzz", 0.85f }, { "tone", 0.2f }, { "gate", -40.0f }, { "volume", -6.5f }, { "mix", 0.6f },
            { "autogain", 0.0f }, { "inLowGain", 4.0f }, { "inMidFreq", 2500.0f }, { "outHighGain", -7.5f },
            { "outHighFreq", 12000.0f }, { "mode", 2.0f }, { "inMidQ", 3.2f }, { "outMidQ", 0.45f },
            { "inEqOn", 0.0f }, { "gateRelease", 640.0f }, { "gateFloor", -24.0f },
        };

        for (auto [id, v] : moved)
            set (p, id, v);

        seeds["moved"] = save (p);

        // These are not parameters but properties on the state's root, so they are set on the tree
        // directly rather than through set().
        p.parameterState.state.setProperty (StateProperties::uiScale, 1.5, nullptr);
        p.parameterState.state.setProperty (StateProperties::inputEqOpen, true, nullptr);
        p.parameterState.state.setProperty (StateProperties::outputEqOpen, false, nullptr);
        set (p, "bypass", 1.0f);
        seeds["editor-bypassed"] = save (p);

        // The entries are removed, not reset, so a reader finds no value at all for these six ids.
        seeds["version-1"] = edited (p, [] (juce::XmlElement& xml)
        {
            // Before the Q, EQ switch and gate release and floor parameters.
            for (auto* id : { "inMidQ", "outMidQ", "inEqOn", "outEqOn", "gateRelease", "gateFloor" })
                xml.removeChildElement (xml.getChildByAttribute ("id", id), true);
        });

        seeds["unknown-additions"] = edited (p, [] (juce::XmlElement& xml)
        {
            // Unknown data goes in at three places: an attribute on the root, a PARAM with an
            // unfamiliar id, and a nested element of another type.
            xml.setAttribute ("laterSetting", "on");
            auto* retired = xml.createNewChildElement ("PARAM");
            retired->setAttribute ("id", "retiredKnob");
            retired->setAttribute ("value", 7);
            xml.createNewChildElement ("EXTRA")->createNewChildElement ("INNER")->setAttribute ("note", "kept");
        });

        // Only the root's tag changes; attributes and children stay as saved, which singles out
        // how the tag is matched.
        seeds["lower-case-root"] = edited (p, [] (juce::XmlElement& xml) { xml.setTagName ("params"); });
    }

    for (auto& [name, blob] : seeds)
    {
        const auto file = dir.getChildFile (name + ".state");

        // A folder that could not be created shows up here too. The first failure ends the run,
        // and files already written stay.
        if (! file.replaceWithData (blob.getData(), blob.getSize()))
            return 1;

        std::cout << file.getFullPathName() << " (" << blob.getSize() << " bytes)\n";
    }

    return 0;
}
