/*
 * Runs the plug-in as a desktop app. The constructor gets a bad settings file out of the way
 * before appProperties is told where its settings live, so the reader never meets that file.
 * Later, initialise builds the window around a plug-in holder that works on those settings.
 * Quitting saves the plug-in's state through the holder, and shutdown then takes the window down
 * before the settings are written to disk.
 */
#include "plugin/standalone/StandaloneApp.h"

#include "plugin/SettingsFileCheck.h"

#include <BinaryData.h>

#include <iostream>

namespace
{
    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        return options;
    }

    // A settings file that is damaged, oversized or inflates without end is
    // moved aside, so the app starts with its defaults and the file is kept.
    void setAsideUnreadableSettings (const juce::File& settings)
    {
        const auto problem = SettingsFileCheck::findProblem (settings);

        if (problem.isEmpty())
            return;

        const auto aside = SettingsFileCheck::setAside (settings);
        std::cerr << JucePlugin_Name ": the settings file " << settings.getFullPathName() << " " << problem
                  << (aside != juce::File() ? "; moved it to " + aside.getFullPathName()
                                            : juce::String ("; it could not be moved aside"))
                  << ", starting with the default settings" << std::endl;

        // Without the rename the refused file would still be in place when appProperties opens
        // that path, so it is deleted instead.
        if (aside == juce::File())
            settings.deleteFile();
    }
}

StandaloneApp::StandaloneApp()
{
    // The check and appProperties share one set of options, so the file tested is the one opened
    // later.
    const auto options = settingsOptions();
    setAsideUnreadableSettings (options.getDefaultFile());
    appProperties.setStorageParameters (options);
}

const juce::String StandaloneApp::getApplicationName()    { return JucePlugin_Name; }
const juce::String StandaloneApp::getApplicationVersion() { return JucePlugin_VersionString; }

std::unique_ptr<juce::StandalonePluginHolder> StandaloneApp::createPluginHolder()
{
    // The first false leaves the settings owned by appProperties, which must therefore outlive the
    // holder.
    return std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), false, juce::String(),
                                                           nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>(),
                                                           false);
}

juce::Image StandaloneApp::makeIcon (int size)
{
    const auto logo = juce::ImageCache::getFromMemory (BinaryData::kestrovan_logo_red_png,
                                                       BinaryData::kestrovan_logo_red_pngSize);
    juce::Image icon (juce::Image::ARGB, size, size, true);
    juce::Graphics g (icon);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The placement keeps the logo's proportions: a 200 x 100 image in a 128 pixel icon is drawn
    // 128 x 64, with 32 clear rows above and below.
    g.drawImage (logo, icon.getBounds().toFloat(), juce::RectanglePlacement::centred);
    return icon;
}

void StandaloneApp::initialise (const juce::String&)
{
    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
        getApplicationName(),
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
        createPluginHolder());

    const auto icon = makeIcon (128);
    mainWindow->setIcon (icon);
    mainWindow->setVisible (true);

    if (auto* peer = mainWindow->getPeer())
        peer->setIcon (icon);
}

void StandaloneApp::shutdown()
{
    // The window goes first because its teardown still uses the settings, and what it stores there
    // must be in before the save.
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // Cancelled dialogs need the message loop to close, so the quit is tried again after 100 ms,
    // and again until none is open.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}
