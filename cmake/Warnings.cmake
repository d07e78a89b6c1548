# Warnings (and sanitizers) for our own code only (JUCE's own recommended set, which its headers pass cleanly);
# the JUCE sources inside kavrin_juce are compiled without them.
add_library(kavrin_warnings INTERFACE)
target_link_libraries(kavrin_warnings INTERFACE juce::juce_recommended_warning_flags)

# The sanitizers, when asked for, instrument our own code only: JUCE's sources have undefined
# behaviour of their own (a zero-length memcpy from null in MemoryBlock) that is not ours to judge.
# The vptr check is left out: with every descriptor taken (the tests that exhaust them on purpose) it
# cannot read the type information it needs and reports std::runtime_error as a foreign object.
if(KAVRIN_SANITIZE)
    target_compile_options(kavrin_warnings INTERFACE
        -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(kavrin_warnings INTERFACE -fsanitize=address,undefined)
endif()
