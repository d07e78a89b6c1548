#include "MainComponent.h"

#include "Alerts.h"
#include "InstallStatus.h"
#include "Layout.h"
#include "RemovalCommand.h"
#include "RemovalSelection.h"
#include "RunnerLocation.h"
#include "ShellRunner.h"
#include "Style.h"
#include "UninstallReport.h"

#include <stdexcept>

namespace
{
std::array<std::unique_ptr<juce::ToggleButton>, 8> makeProductToggles()
{
    std::array<std::unique_ptr<juce::ToggleButton>, 8> toggles;
    for (std::size_t i = 0; i < toggles.size(); ++i)
        toggles[i] = std::make_unique<juce::ToggleButton> (Kavrin::catalogueProducts()[i].name);
    return toggles;
}

std::array<MainContentComponent::Product, 8>
makeProducts (const std::array<std::unique_ptr<juce::ToggleButton>, 8>& toggles)
{
    std::array<MainContentComponent::Product, 8> records;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const auto& entry = Kavrin::catalogueProducts()[i];
        records[i] = { entry.name, entry.shown, toggles[i].get(), *entry.paths };
    }
    return records;
}

// The application's name, which titles every alert.
juce::String alertTitle()
{
    return JUCE_APPLICATION_NAME_STRING;
}

std::array<bool, 8> shownFlags (const std::array<MainContentComponent::Product, 8>& products)
{
    std::array<bool, 8> shown {};
    for (std::size_t i = 0; i < products.size(); ++i)
        shown[i] = products[i].shown;
    return shown;
}
} // namespace

MainContentComponent::MainContentComponent()
    : productToggles (makeProductToggles()),
      allToggle (std::make_unique<juce::ToggleButton> ("All")),
      uninstallButton (std::make_unique<juce::TextButton> ("UNINSTALL")),
      overlay (std::make_unique<Kavrin::Overlay>()),
      products (makeProducts (productToggles))
{
    setSize (450, 550);

    addAndMakeVisible (header);
    addAndMakeVisible (footer);
    addAndMakeVisible (productsPanel);

    for (auto& product : products)
    {
        if (product.shown)
        {
            addAndMakeVisible (product.toggle);
            product.toggle->addListener (this);
        }
    }

    addChildComponent (*overlay);
    overlay->fadeEnabled = true;

    addAndMakeVisible (allToggle.get());
    addAndMakeVisible (uninstallButton.get());
    allToggle->addListener (this);
    uninstallButton->addListener (this);

    const auto application = juce::File::getSpecialLocation (juce::File::currentApplicationFile);
    appBundlePath = Kavrin::bundlePathFor (application.getFullPathName().toStdString());
    runnerPath = Kavrin::runnerPathFor (appBundlePath);
    quotedRunnerPath = Kavrin::quoteForShell (runnerPath.toStdString());
    tester.push_back (appBundlePath);

    setLookAndFeel (&lookAndFeel);

    updateInstallStatus();
    updateEnabledStates();
    startTimer (50);
}

MainContentComponent::~MainContentComponent()
{
    // The look and feel is destroyed before the buttons and panels declared ahead of it.
    setLookAndFeel (nullptr);
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void MainContentComponent::resized()
{
    const Kavrin::Grid grid;
    toggleWidth = grid.toggleWidth;
    toggleX = grid.toggleX;
    firstRowY = grid.firstRowY;
    rowGap = grid.rowGap;
    toggleHeight = grid.toggleHeight;

    const auto layout = Kavrin::computeLayout (getWidth(), getHeight(), shownFlags (products), grid);

    header.setBounds (layout.headerStrip);
    footer.setBounds (layout.footerStrip);
    productsPanel.setBounds (layout.productsStrip);
    allToggle->setBounds (layout.allToggle);
    for (std::size_t i = 0; i < products.size(); ++i)
        if (products[i].shown)
            products[i].toggle->setBounds (layout.productRows[i]);
    uninstallButton->setBounds (layout.uninstallButton);
    overlay->setBounds (layout.overlay);
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (button == uninstallButton.get())
    {
        try
        {
            uninstall();
        }
        catch (const std::runtime_error& e)
        {
            // Nothing has been removed; ticks and marks stay for another try.
            Kavrin::showWarning (alertTitle(), Kavrin::couldNotStartMessage (e.what()));
            return;
        }

        resetToggleStates();
    }

    if (button == allToggle.get())
        for (auto& product : products)
            if (product.shown && product.toggle->isEnabled())
                product.toggle->setToggleState (allToggle->getToggleState(), juce::dontSendNotification);

    Kavrin::ProductStates states;
    for (std::size_t i = 0; i < products.size(); ++i)
        states[i] = { &products[i].paths, products[i].shown, products[i].toggle->isEnabled(),
                      products[i].toggle->getToggleState() };

    allToggle->setToggleState (Kavrin::allShouldBeTicked (states), juce::dontSendNotification);
    Kavrin::writeRemovalMarks (allToggle->getToggleState(), states, installStatus, deleteStatus);

    updateInstallStatus();
    updateEnabledStates();

    overlayMessage = composeCompletionText();
}

void MainContentComponent::uninstall()
{
    if (Kavrin::proToolsRunning (exec (Kavrin::proToolsQuery)))
    {
        Kavrin::showWarning (alertTitle(), Kavrin::proToolsRunningMessage);
        return;
    }

    deleteStatus[tester] = juce::ModifierKeys::currentModifiers.isAltDown();

    const auto home = Kavrin::homeDirectory();
    exec (Kavrin::buildRemovalCommand (quotedRunnerPath, deleteStatus, home));
    resetToggleStates();

    // The command's outcome is not reported by the system, so look at the disk instead.
    const auto remaining = Kavrin::remainingMarkedPaths (deleteStatus, home);
    if (! remaining.empty())
    {
        Kavrin::showWarning (alertTitle(), Kavrin::incompleteUninstallMessage (remaining));
        return;
    }

    overlay->showMessage (juce::String::fromUTF8 (overlayMessage.c_str()));
}

std::string MainContentComponent::composeCompletionText() const
{
    std::vector<std::string> names;
    for (const auto& product : products)
        if (product.shown && product.toggle->getToggleState())
            names.push_back (product.name);
    return Kavrin::completionText (names);
}

void MainContentComponent::timerCallback()
{
    updateInstallStatus();
    updateEnabledStates();
}

void MainContentComponent::updateInstallStatus()
{
    Kavrin::refreshInstallStatus (installStatus);
}

void MainContentComponent::updateEnabledStates()
{
    bool any = false;

    for (auto& product : products)
    {
        const bool installed = installStatus[product.paths];

        // setEnabled does nothing (and repaints nothing) when the state is already right.
        if (product.shown)
            product.toggle->setEnabled (installed);

        any = any || installed;
    }

    allToggle->setEnabled (any);
    uninstallButton->setEnabled (any);
}

void MainContentComponent::resetToggleStates()
{
    for (auto& product : products)
        product.toggle->setToggleState (false, juce::dontSendNotification);
}

std::string MainContentComponent::exec (std::string command)
{
    return Kavrin::runShellCommand (std::move (command));
}
