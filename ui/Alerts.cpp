#include "Alerts.h"

namespace Kavrin
{
namespace
{
AlertSink& alertSink()
{
    static AlertSink sink;
    return sink;
}
} // namespace

void showWarning (const juce::String& title, const juce::String& message)
{
    if (auto& sink = alertSink())
    {
        sink (title, message);
        return;
    }

    juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message, nullptr);
}

void setAlertSink (AlertSink sink)
{
    alertSink() = std::move (sink);
}
} // namespace Kavrin
