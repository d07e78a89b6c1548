#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>

/** The top band with the logo. */
class HeaderComponent final : public juce::Component
{
public:
    HeaderComponent();
    ~HeaderComponent() override = default;

    void paint (juce::Graphics&) override;

private:
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
};

/** The "Support" link to the maker's support address. */
class HelpAndSupportComponent final : public juce::Component
{
public:
    HelpAndSupportComponent();
    ~HelpAndSupportComponent() override = default;

    void resized() override;

    static constexpr const char* supportAddress = "https://www.kavrin-audio.com/support";

private:
    juce::Font linkFont;
    juce::HyperlinkButton supportLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpAndSupportComponent)
};

/** The bottom bar: version, ownership notice and the help link. */
class FooterComponent final : public juce::Component
{
public:
    FooterComponent();
    ~FooterComponent() override = default;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Label versionLabel;
    juce::Label noticeLabel;
    std::string noticeText;
    std::string versionText;
    HelpAndSupportComponent helpAndSupport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterComponent)
};

/** The backdrop behind the list of tick boxes. */
class ProductsComponent final : public juce::Component
{
public:
    ProductsComponent() = default;
    ~ProductsComponent() override = default;

    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductsComponent)
};

namespace Kavrin
{
/** Where the footer puts its ownership notice; nothing (the label keeps its bounds) when the footer
    is too narrow for it next to a version text of `versionLength` bytes. */
std::optional<juce::Rectangle<int>> noticeBounds (int footerWidth, std::size_t versionLength);
} // namespace Kavrin
