#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A small LV2 host on lilv, as hosts that listen to a plug-in's notify port
// use it: it loads one bundle, runs the plug-in in blocks, sends patch:Set
// and patch:Get on the control port and collects the patch:Set messages the
// plug-in writes back.
class Lv2TestHost
{
public:
    static constexpr uint32_t blockSize = 256;

    struct Message
    {
        std::string property;   // the parameter's URI
        float value;
    };

    Lv2TestHost (const std::string& bundlePath, const std::string& pluginUri);
    ~Lv2TestHost();

    bool isLoaded() const { return plugin != nullptr; }
    const LilvPlugin* getPlugin() const { return plugin; }
    LilvWorld* getWorld() const { return world; }

    bool instantiate (double sampleRate = 48000.0);
    void activate();
    void deactivate();

    // One block of a quiet tone; returns the patch:Set messages of the block.
    std::vector<Message> run();

    void setEnabledPort (float value) { enabledPort = value; }
    void queuePatchSet (const std::string& property, float value);
    void queuePatchGet (const std::optional<std::string>& property = {}, const std::string& subject = {});

    // The plug-in's state as a host saves it in a session, and its restore.
    std::string saveState();
    bool restoreState (const std::string& text);

    // Every parameter the plug-in declares (patch:writable), as URIs.
    std::vector<std::string> writableParameters() const;

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

private:
    static LV2_URID mapCallback (LV2_URID_Map_Handle, const char*);
    static const char* unmapCallback (LV2_URID_Unmap_Handle, LV2_URID);
    void connectPorts();

    std::string searchFolder;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    std::vector<std::string> uris { "" };
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map mapFeatureData { this, mapCallback };
    LV2_URID_Unmap unmapFeatureData { this, unmapCallback };
    int32_t maxBlock = (int32_t) blockSize, minBlock = 1, sequenceSize = 65536;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;

    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<uint8_t> controlIn, notifyOut;
    std::vector<float> controlValues;
    float enabledPort = 1.0f;
    uint32_t phase = 0;
    LV2_Atom_Forge forge {};
    std::vector<uint8_t> pending;   // atoms queued for the next block's control port
};
