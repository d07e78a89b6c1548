# Every target is compiled with the same JUCE settings, taken from one INTERFACE target.
add_library(kavrin_flags INTERFACE)
target_compile_definitions(kavrin_flags INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    # GPL-3.0 project (see LICENSE), so the JUCE splash screen is not required.
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # The refusal and warning alerts are synchronous modal boxes.
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_APPLICATION_NAME_STRING="${KAVRIN_APP_NAME}"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")

# The JUCE modules are compiled once, into this library; the app, the tests and the tools link it.
add_library(kavrin_juce STATIC)
target_link_libraries(kavrin_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
    PUBLIC
        kavrin_flags
        juce::juce_recommended_config_flags)
# Hand the modules' include paths and definitions on without handing on their sources.
target_include_directories(kavrin_juce INTERFACE
    $<TARGET_PROPERTY:kavrin_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(kavrin_juce INTERFACE
    $<TARGET_PROPERTY:kavrin_juce,COMPILE_DEFINITIONS>)
set_target_properties(kavrin_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(UNIX AND NOT APPLE)
    # Debian's JUCE uses the system libpng and libjpeg.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KAVRIN_GUI_DEPS REQUIRED IMPORTED_TARGET freetype2 x11)
    target_link_libraries(kavrin_juce PUBLIC png jpeg PkgConfig::KAVRIN_GUI_DEPS ${CMAKE_DL_LIBS} pthread)
endif()
