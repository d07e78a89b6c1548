# Warnings for our own code only (JUCE's own recommended set, which its headers pass cleanly);
# the JUCE sources inside kavrin_juce are compiled without them.
add_library(kavrin_warnings INTERFACE)
target_link_libraries(kavrin_warnings INTERFACE juce::juce_recommended_warning_flags)
