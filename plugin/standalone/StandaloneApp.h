#pragma once

#include <juce_audio_plugin_client/detail/juce_CheckSettingMacros.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The standalone app: JUCE's plug-in window and audio set-up, with the
// settings file checked before it is read and the app's icon on the window,
// so docks and task bars show it (and tie it to the menu entry through the
// window's class, "Kestrovan Fuzz").
class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    // The logo centred on a transparent square, as window managers expect.
    static juce::Image makeIcon (int size);

private:
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
