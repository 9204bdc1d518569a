/*
 * Loads a VST3 module directly with dlopen and copies its factory's description and class list
 * into plain JUCE values, without instantiating any class. The steps nest: load, module entry,
 * factory, and then release, module exit and unload in reverse. Text and IDs are copied while the
 * module is loaded, so the result stays usable after it is closed.
 */
#include "tools/render/Vst3FactoryInfo.h"

#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

namespace
{
    using GetFactoryProc = Steinberg::IPluginFactory* (*)();
    using ModuleEntryProc = bool (*) (void*);
    using ModuleExitProc = bool (*)();

    // The factory interfaces' IDs, spelt out so this file needs none of the
    // SDK's compiled parts.
    const Steinberg::TUID factory2Id = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

    juce::String hexOf (const Steinberg::TUID id)
    {
        return juce::String::toHexString (reinterpret_cast<const unsigned char*> (id), 16, 0).toUpperCase();
    }

    // The SDK's text fields are fixed-size arrays, so the length is bounded by the array in case
    // no terminator is present.
    juce::String text (const char* chars, size_t size)
    {
        return juce::String::fromUTF8 (chars, (int) strnlen (chars, size));
    }

    // A plain file is taken as the module itself. For a folder such as Foo.vst3 the result is
    // Foo.vst3/Contents/x86_64-linux/Foo.so; whether it exists shows only when it is opened.
    juce::File moduleBinary (const juce::File& bundle)
    {
        if (bundle.existsAsFile())
            return bundle;

        return bundle.getChildFile ("Contents").getChildFile ("x86_64-linux")
                     .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    }
}

bool readVst3FactoryInfo (const juce::File& bundle, Vst3FactoryInfo& info, juce::String& errorMessage)
{
    const auto binary = moduleBinary (bundle);
    auto* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        errorMessage = "cannot open the VST3 module " + binary.getFullPathName();
        return false;
    }

    auto entry = reinterpret_cast<ModuleEntryProc> (dlsym (handle, "ModuleEntry"));
    auto exitModule = reinterpret_cast<ModuleExitProc> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (handle, "GetPluginFactory"));
    bool ok = false;

    // ModuleEntry is optional here, but if present it must run and succeed before the factory is
    // requested. If it returns false, neither GetPluginFactory nor ModuleExit is called.
    if (getFactory != nullptr && (entry == nullptr || entry (handle)))
    {
        if (auto* factory = getFactory())
        {
            Steinberg::PFactoryInfo factoryInfo;
            factory->getFactoryInfo (&factoryInfo);
            info.vendor = text (factoryInfo.vendor, sizeof (factoryInfo.vendor));
            info.url = text (factoryInfo.url, sizeof (factoryInfo.url));
            info.email = text (factoryInfo.email, sizeof (factoryInfo.email));
            info.flags = (int) factoryInfo.flags;

            // Stays null when the factory does not offer the second interface, and the loop then
            // uses the basic class info.
            Steinberg::IPluginFactory2* factory2 = nullptr;
            factory->queryInterface (factory2Id, reinterpret_cast<void**> (&factory2));

            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                Vst3ClassInfo c;
                Steinberg::PClassInfo2 info2;

                // Chosen per class, so one failing getClassInfo2 call sends only that class to the
                // shorter form.
                if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == Steinberg::kResultOk)
                {
                    c.classIdHex = hexOf (info2.cid);
                    c.category = text (info2.category, sizeof (info2.category));
                    c.name = text (info2.name, sizeof (info2.name));
                    c.vendor = text (info2.vendor, sizeof (info2.vendor));
                    c.version = text (info2.version, sizeof (info2.version));
                    c.sdkVersion = text (info2.sdkVersion, sizeof (info2.sdkVersion));
                    c.subCategories = text (info2.subCategories, sizeof (info2.subCategories));
                    c.classFlags = info2.classFlags;
                    c.cardinality = info2.cardinality;
                }
                else
                {
                    // PClassInfo carries no vendor, version, SDK version, subcategories or flags,
                    // so those keep their empty or zero defaults.
                    Steinberg::PClassInfo info1;
                    factory->getClassInfo (i, &info1);
                    c.classIdHex = hexOf (info1.cid);
                    c.category = text (info1.category, sizeof (info1.category));
                    c.name = text (info1.name, sizeof (info1.name));
                    c.cardinality = info1.cardinality;
                }

                info.classes.add (c);
            }

            // A successful queryInterface adds a reference of its own, so it is released
            // separately from the factory, and both go before the module's exit function runs.
            if (factory2 != nullptr)
                factory2->release();

            factory->release();
            ok = true;
        }

        // Also runs when the factory was null, since the entry step had already passed.
        if (exitModule != nullptr)
            exitModule();
    }

    if (! ok)
        errorMessage = "the module has no VST3 factory: " + binary.getFullPathName();

    // Unloading comes last, because the factory's code and the exit function live in the module.
    dlclose (handle);
    return ok;
}
