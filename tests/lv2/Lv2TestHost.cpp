/*
 * Hosts one LV2 plug-in through lilv and talks to it in patch messages. The constructor finds the
 * plug-in and builds the features; instantiate must then succeed before activate, run, saveState
 * or restoreState, which all use the instance. Queued messages collect as padded atoms in pending
 * until run copies them into the control port's buffer, processes one block and reads the replies
 * from the notify buffer. One forge serves all the writing, so each writer first points it at its
 * own buffer. Ports, options and features hold addresses of this object's members, so it must stay
 * where it was built.
 */
#include "tests/lv2/Lv2TestHost.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>

#include <unistd.h>

Lv2TestHost::Lv2TestHost (const std::string& bundlePath, const std::string& pluginUri)
{
    // A search path of its own, as LV2_PATH gives hosts: the plug-in and the
    // LV2 core specification (which defines the plug-in classes), nothing else.
    char folder[] = "/tmp/kfuzz-lv2-path-XXXXXX";
    // mkdtemp fills in the X's in place. If it fails, searchFolder stays empty and the destructor
    // has nothing to remove.
    if (mkdtemp (folder) != nullptr)
    {
        searchFolder = folder;
        // "/build/Some.lv2" gives the link name "/Some.lv2". The path needs a slash, since substr
        // throws on npos, and should be absolute, because a relative link target would be resolved
        // from the temporary folder.
        const auto slash = bundlePath.find_last_of ('/');
        [[maybe_unused]] const auto a = symlink (bundlePath.c_str(), (searchFolder + bundlePath.substr (slash)).c_str());
        [[maybe_unused]] const auto b = symlink ("/usr/lib/lv2/core.lv2", (searchFolder + "/core.lv2").c_str());
    }

    world = lilv_world_new();
    auto* path = lilv_new_string (world, searchFolder.c_str());
    // Has to come before lilv_world_load_all, which looks for bundles along this path.
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
    lilv_node_free (path);
    lilv_world_load_all (world);

    auto* uri = lilv_new_uri (world, pluginUri.c_str());
    // Null when no loaded bundle has this URI; isLoaded and instantiate report that as false.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);

    // The entries point at the int members, not at copies of them, and the zeroed entry ends the
    // array.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), map (LV2_ATOM__Int), &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    mapFeature = { LV2_URID__map, &mapFeatureData };
    unmapFeature = { LV2_URID__unmap, &unmapFeatureData };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
    // Looks up the URIDs of the atom types through map(), so atoms the forge writes carry the same
    // numbers the plug-in gets from the map feature.
    lv2_atom_forge_init (&forge, &mapFeatureData);
}

Lv2TestHost::~Lv2TestHost()
{
    // The instance goes before the world, which owns the plug-in data it was made from.
    if (instance != nullptr)
        lilv_instance_free (instance);

    lilv_world_free (world);

    if (! searchFolder.empty())
    {
        // rmdir removes only an empty folder, so the links go first. The second name must match
        // the last part of bundlePath; unlink takes away the link and leaves the bundle itself
        // alone.
        for (const auto* entry : { "/core.lv2", "/Kestrovan Fuzz.lv2" })
            unlink ((searchFolder + entry).c_str());

        rmdir (searchFolder.c_str());
    }
}

LV2_URID Lv2TestHost::map (const char* uri)
{
    const auto it = urids.find (uri);

    if (it != urids.end())
        return it->second;

    // A URID is the index into uris. The "" already at index 0 keeps 0 free, which LV2 reserves
    // for "no URID", so the first URI mapped gets 1.
    uris.emplace_back (uri);
    return urids[uri] = (LV2_URID) (uris.size() - 1);
}

const char* Lv2TestHost::unmap (LV2_URID urid) const
{
    return urid < uris.size() ? uris[urid].c_str() : nullptr;
}

LV2_URID Lv2TestHost::mapCallback (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<Lv2TestHost*> (handle)->map (uri);
}

const char* Lv2TestHost::unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    return static_cast<Lv2TestHost*> (handle)->unmap (urid);
}

bool Lv2TestHost::instantiate (double sampleRate)
{
    if (plugin == nullptr)
        return false;

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

    if (instance == nullptr)
        return false;

    // LV2 wants the ports connected before the first run, so a successful instantiate leaves none
    // for the caller to do.
    connectPorts();
    return true;
}

void Lv2TestHost::connectPorts()
{
    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* enabled = lilv_new_uri (world, LV2_CORE_PREFIX "enabled");
    auto* designationPredicate = lilv_new_uri (world, LV2_CORE__designation);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // Sized once, with a slot for each port index, because the plug-in keeps the addresses of
    // these elements; growing the vector later would leave it with stale pointers.
    controlValues.assign (numPorts, 0.0f);
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    // Room for one block's messages: a 16-byte sequence head, then 72 bytes for each queued
    // patch:Set (8 of time stamp, 64 of atom), so 113 of them fit.
    controlIn.assign (8192, 0);
    notifyOut.assign ((size_t) sequenceSize, 0);
    audioIn.clear();
    audioOut.clear();

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            // Adding a channel may move the inner vectors, but their heap storage stays put, so
            // addresses connected earlier remain valid.
            buffers.emplace_back (blockSize, 0.0f);
            lilv_instance_connect_port (instance, i, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            lilv_instance_connect_port (instance, i, isInput ? controlIn.data() : notifyOut.data());
        }
        else if (auto* designation = lilv_port_get (plugin, port, designationPredicate);
                 designation != nullptr && lilv_node_equals (designation, enabled))
        {
            lilv_node_free (designation);
            lilv_instance_connect_port (instance, i, &enabledPort);
        }
        else
        {
            // Still in scope from the if above, and set when the port has a designation other than
            // enabled.
            if (designation != nullptr)
                lilv_node_free (designation);

            // lilv reports NaN for a port that declares no default.
            controlValues[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, &controlValues[i]);
        }
    }

    lilv_node_free (audioClass);
    lilv_node_free (inputClass);
    lilv_node_free (atomClass);
    lilv_node_free (enabled);
    lilv_node_free (designationPredicate);
}

void Lv2TestHost::activate()   { lilv_instance_activate (instance); }
void Lv2TestHost::deactivate() { lilv_instance_deactivate (instance); }

void Lv2TestHost::queuePatchSet (const std::string& property, float value)
{
    // The finished Set takes 64 bytes: 16 for the object's head and 24 each for property and
    // value, padding included.
    std::vector<uint8_t> buffer (256);
    lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, map (property.c_str()));
    lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &frame);
    const auto* atom = reinterpret_cast<const LV2_Atom*> (buffer.data());
    // Padded to 8 bytes, so the next atom starts aligned and run can step from one to the next.
    pending.insert (pending.end(), buffer.begin(), buffer.begin() + (long) lv2_atom_pad_size (lv2_atom_total_size (atom)));
}

void Lv2TestHost::queuePatchGet (const std::optional<std::string>& property, const std::string& subject)
{
    std::vector<uint8_t> buffer (256);
    lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, map (LV2_PATCH__Get));

    // An empty subject or a missing property leaves its key out of the message. A Get with neither
    // is how the tests ask for all values.
    if (! subject.empty())
    {
        lv2_atom_forge_key (&forge, map (LV2_PATCH__subject));
        lv2_atom_forge_urid (&forge, map (subject.c_str()));
    }

    if (property.has_value())
    {
        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, map (property->c_str()));
    }

    lv2_atom_forge_pop (&forge, &frame);
    const auto* atom = reinterpret_cast<const LV2_Atom*> (buffer.data());
    pending.insert (pending.end(), buffer.begin(), buffer.begin() + (long) lv2_atom_pad_size (lv2_atom_total_size (atom)));
}

std::vector<Lv2TestHost::Message> Lv2TestHost::run()
{
    for (auto& channel : audioIn)
        for (uint32_t i = 0; i < blockSize; ++i)
            channel[i] = 0.1f * std::sin (0.05f * (float) (phase + i));

    // Carries the sine on across blocks: the second block starts at sample 256, with no jump at
    // the seam.
    phase += blockSize;

    // The control port: the queued atoms as events at frame 0.
    lv2_atom_forge_set_buffer (&forge, controlIn.data(), controlIn.size());
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    for (size_t pos = 0; pos < pending.size();)
    {
        const auto* atom = reinterpret_cast<const LV2_Atom*> (pending.data() + pos);
        lv2_atom_forge_frame_time (&forge, 0);
        // Takes the unpadded size, as the forge adds the padding itself; pos below must then skip
        // the padded size to match the queue.
        lv2_atom_forge_write (&forge, atom, lv2_atom_total_size (atom));
        pos += lv2_atom_pad_size (lv2_atom_total_size (atom));
    }

    lv2_atom_forge_pop (&forge, &sequence);
    // Each message is sent once, in the first block after it was queued.
    pending.clear();

    // The notify port: its capacity, as a host hands it over.
    auto* notify = reinterpret_cast<LV2_Atom_Sequence*> (notifyOut.data());
    // Set again before each block, because the plug-in's last sequence overwrote both fields. The
    // size leaves out the atom header: 65536 - 8 = 65528.
    notify->atom.type = map (LV2_ATOM__Chunk);
    notify->atom.size = (uint32_t) (notifyOut.size() - sizeof (LV2_Atom));

    lilv_instance_run (instance, blockSize);

    std::vector<Message> messages;

    // Still a Chunk when the plug-in wrote no sequence, so there are no events to walk.
    if (notify->atom.type != map (LV2_ATOM__Sequence))
        return messages;

    LV2_ATOM_SEQUENCE_FOREACH (notify, event)
    {
        if (event->body.type != map (LV2_ATOM__Object))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != map (LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // A key the object lacks leaves its pointer null. The types are checked as well before the
        // casts below, so a Set whose value is not a float is skipped.
        lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);

        if (property != nullptr && property->type == map (LV2_ATOM__URID)
            && value != nullptr && value->type == map (LV2_ATOM__Float))
            messages.push_back ({ unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body),
                                  reinterpret_cast<const LV2_Atom_Float*> (value)->body });
    }

    return messages;
}

namespace
{
    // Gives lilv no value for any port, which keeps control port values out of the saved state.
    const void* noPortValue (const char*, void*, uint32_t* size, uint32_t* type)
    {
        *size = 0;
        *type = 0;
        return nullptr;
    }

    // The counterpart on restore: port values in the text are dropped, so controlValues and
    // enabledPort stay as the host set them.
    void ignorePortValue (const char*, void*, const void*, uint32_t, uint32_t) {}
}

std::string Lv2TestHost::saveState()
{
    auto* state = lilv_state_new_from_instance (plugin, instance, &mapFeatureData, nullptr, nullptr, nullptr, nullptr,
                                                noPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                features.data());

    if (state == nullptr)
        return {};

    // lilv needs a URI to write a state as text. The string is ours to free, hence the copy; a
    // null one ends up as the same empty result as a failed save.
    auto* text = lilv_state_to_string (world, &mapFeatureData, &unmapFeatureData, state, "urn:kfuzz:test-state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

bool Lv2TestHost::restoreState (const std::string& text)
{
    // The text names its keys by URI, and this host's own map turns them into numbers, so a state
    // saved by another Lv2TestHost can be loaded here.
    auto* state = lilv_state_new_from_string (world, &mapFeatureData, text.c_str());

    if (state == nullptr)
        return false;

    lilv_state_restore (state, instance, ignorePortValue, this, 0, features.data());
    lilv_state_free (state);
    // True means the text was parsed and handed to the plug-in; lilv_state_restore returns nothing
    // about how the plug-in took it.
    return true;
}

std::vector<std::string> Lv2TestHost::writableParameters() const
{
    std::vector<std::string> result;
    auto* writable = lilv_new_uri (world, LV2_PATCH__writable);
    auto* nodes = lilv_plugin_get_value (plugin, writable);   // loads the plug-in's data first

    LILV_FOREACH (nodes, i, nodes)
        result.emplace_back (lilv_node_as_uri (lilv_nodes_get (nodes, i)));

    // The URIs were copied into result above, since the strings lilv returned belong to these
    // nodes.
    lilv_nodes_free (nodes);
    lilv_node_free (writable);
    return result;
}
