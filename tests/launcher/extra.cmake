# The launcher's pictures go into the build's screenshots folder.
target_compile_definitions(${target} PRIVATE QUORBEL_SCREENSHOT_DIR_DEFAULT="${CMAKE_BINARY_DIR}/screenshots")

# Screenshots of the Config page inside the launcher panel, light and dark, on a real X server
# (Xvfb), kept in the build folder as artefacts.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME launcher_config_screenshots
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1440x900x24" $<TARGET_FILE:${target}> --gtest_filter=ConfigScreenshots.*)
  set_tests_properties(launcher_config_screenshots PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUORBEL_TESTING=1;QUORBEL_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots"
    TIMEOUT 600)
endif()

# Screenshots of the Home page inside the launcher panel, light and dark, on a real X server
# (Xvfb), kept in the build folder as artefacts.
if(XVFB_RUN)
  add_test(NAME launcher_home_screenshots
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1440x900x24" $<TARGET_FILE:${target}> --gtest_filter=HomeScreenshots.*)
  set_tests_properties(launcher_home_screenshots PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUORBEL_TESTING=1;QUORBEL_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots"
    TIMEOUT 600)
endif()
# The menu-row icon test reads the names of the symbols from the menu lists and the code.
target_compile_definitions(${target} PRIVATE QUORBEL_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
