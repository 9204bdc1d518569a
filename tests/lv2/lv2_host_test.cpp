#include "tests/lv2/Lv2TestHost.h"

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

// The built LV2 bundle in a small lilv host that listens to the notify port,
// as a host showing the plug-in's properties does: every value reaches it
// after instantiation, activation and a state restore, it gets answers to
// patch:Get, and the host's bypass port costs nothing while it stays put.
namespace
{
    const std::string pluginUri = "https://kestrovan.example/plugins/fuzz";
    std::string param (const char* id) { return pluginUri + ":" + id; }

    std::set<std::string> propertiesOf (const std::vector<Lv2TestHost::Message>& messages)
    {
        std::set<std::string> result;

        for (const auto& m : messages)
            result.insert (m.property);

        return result;
    }

    float valueOf (const std::vector<Lv2TestHost::Message>& messages, const std::string& property)
    {
        float value = -12345.0f;

        for (const auto& m : messages)
            if (m.property == property)
                value = m.value;   // the last one the block sent

        return value;
    }

    size_t count (const std::vector<Lv2TestHost::Message>& messages, const std::string& property)
    {
        return (size_t) std::count_if (messages.begin(), messages.end(),
                                       [&] (const auto& m) { return m.property == property; });
    }

    struct Lv2Host : ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (host.isLoaded()) << "no plug-in " << pluginUri << " in " << KFUZZ_LV2_PATH;
            all = host.writableParameters();
            ASSERT_EQ (all.size(), 28u);
        }

        std::set<std::string> allParameters() const { return { all.begin(), all.end() }; }

        Lv2TestHost host { KFUZZ_LV2_PATH, pluginUri };
        std::vector<std::string> all;
    };
}

TEST_F (Lv2Host, SendsEveryValueAfterInstantiateActivateAndRestore)
{
    // A session: fuzz 0.7 and Silicon, saved as a host saves it.
    ASSERT_TRUE (host.instantiate());
    host.activate();
    const auto first = host.run();
    EXPECT_EQ (propertiesOf (first), allParameters()) << "after instantiate and activate";
    EXPECT_FLOAT_EQ (valueOf (first, param ("fuzz")), 0.3f);
    EXPECT_FLOAT_EQ (valueOf (first, param ("gate")), -96.0f);

    host.queuePatchSet (param ("fuzz"), 0.7f);
    host.queuePatchSet (param ("mode"), 1.0f);   // Silicon
    host.run();
    const auto saved = host.saveState();
    ASSERT_FALSE (saved.empty());

    // The session loaded again: instantiate, restore, activate, as hosts do.
    Lv2TestHost loaded { KFUZZ_LV2_PATH, pluginUri };
    ASSERT_TRUE (loaded.instantiate());
    ASSERT_TRUE (loaded.restoreState (saved));
    loaded.activate();
    const auto restored = loaded.run();
    EXPECT_EQ (propertiesOf (restored), allParameters()) << "after a restore";
    EXPECT_FLOAT_EQ (valueOf (restored, param ("fuzz")), 0.7f);
    EXPECT_FLOAT_EQ (valueOf (restored, param ("mode")), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (restored, param ("tone")), 0.5f);

    // Quiet once the values are out, and all of them again after a restore
    // while the plug-in runs (a host loading a preset).
    EXPECT_TRUE (loaded.run().empty());
    ASSERT_TRUE (loaded.restoreState (saved));
    EXPECT_EQ (propertiesOf (loaded.run()), allParameters()) << "after a restore while running";

    // And after a deactivate and activate.
    loaded.deactivate();
    loaded.activate();
    EXPECT_EQ (propertiesOf (loaded.run()), allParameters()) << "after activate";
}

TEST_F (Lv2Host, AnswersPatchGetForOneOrAllProperties)
{
    ASSERT_TRUE (host.instantiate());
    host.activate();
    host.run();
    ASSERT_TRUE (host.run().empty());

    struct Case { const char* what; std::optional<std::string> property; std::string subject; std::set<std::string> expected; };
    const Case cases[] = {
        { "all properties", std::nullopt, "", allParameters() },
        { "all, naming the plug-in as the subject", std::nullopt, pluginUri, allParameters() },
        { "one property", param ("tone"), "", { param ("tone") } },
        { "a property the plug-in does not have", pluginUri + ":nothing", "", {} },
        { "another subject", std::nullopt, "urn:kfuzz:someone-else", {} },
    };

    for (const auto& c : cases)
    {
        host.queuePatchGet (c.property, c.subject);
        const auto answer = host.run();
        EXPECT_EQ (propertiesOf (answer), c.expected) << c.what;
        EXPECT_EQ (answer.size(), c.expected.size()) << c.what << ": each value once";
    }

    host.queuePatchSet (param ("fuzz"), 0.55f);
    host.run();
    host.queuePatchGet (param ("fuzz"));
    EXPECT_FLOAT_EQ (valueOf (host.run(), param ("fuzz")), 0.55f);
}

TEST_F (Lv2Host, EnabledPortNotifiesTheBypassOnlyWhenItChanges)
{
    ASSERT_TRUE (host.instantiate());
    host.activate();
    host.run();

    // Steady state: nothing, block after block (every bypass patch:Set is a
    // listener call on the audio thread).
    size_t steady = 0;
    for (int block = 0; block < 20; ++block)
        steady += count (host.run(), param ("bypass"));
    EXPECT_EQ (steady, 0u);

    // The host bypasses: one notification, then quiet again.
    host.setEnabledPort (0.0f);
    const auto change = host.run();
    EXPECT_EQ (count (change, param ("bypass")), 1u);
    EXPECT_FLOAT_EQ (valueOf (change, param ("bypass")), 1.0f);

    size_t afterChange = 0;
    for (int block = 0; block < 20; ++block)
        afterChange += count (host.run(), param ("bypass"));
    EXPECT_EQ (afterChange, 0u);

    // Enabled again, and a bypass the user then sets in the plug-in itself
    // stays: the unchanged port does not undo it.
    host.setEnabledPort (1.0f);
    EXPECT_FLOAT_EQ (valueOf (host.run(), param ("bypass")), 0.0f);
    host.queuePatchSet (param ("bypass"), 1.0f);
    for (int block = 0; block < 5; ++block)
        host.run();
    host.queuePatchGet (param ("bypass"));
    EXPECT_FLOAT_EQ (valueOf (host.run(), param ("bypass")), 1.0f);
}

TEST_F (Lv2Host, DescribesADistortionPluginWithNoSelfPointingAuthorOrNamelessPreset)
{
    const auto* plugin = host.getPlugin();
    auto* world = host.getWorld();

    const auto* pluginClass = lilv_plugin_get_class (plugin);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), LV2_CORE__DistortionPlugin);

    // No maker field may resolve to a file of the bundle (<> is dsp.ttl).
    const auto* bundle = lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin));
    for (auto* node : { lilv_plugin_get_author_homepage (plugin), lilv_plugin_get_author_email (plugin) })
    {
        if (node != nullptr)
        {
            EXPECT_NE (std::string (lilv_node_as_uri (node)).rfind (bundle, 0), 0u) << lilv_node_as_uri (node);
            lilv_node_free (node);
        }
    }

    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    auto* presets = lilv_plugin_get_related (plugin, presetClass);

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world, preset);
        auto* names = lilv_world_find_nodes (world, preset, label, nullptr);
        const auto* name = names != nullptr ? lilv_nodes_get_first (names) : nullptr;
        EXPECT_TRUE (name != nullptr && std::string (lilv_node_as_string (name)).size() > 0)
            << "a preset without a name: " << lilv_node_as_uri (preset);
        lilv_nodes_free (names);
    }

    lilv_nodes_free (presets);
    lilv_node_free (label);
    lilv_node_free (presetClass);
}
