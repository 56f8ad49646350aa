# The welcome flow signs in against the fake auth service; its pages' screenshots are taken
# on a real X server (Xvfb) and kept in the build folder.
target_link_libraries(${target} PRIVATE quorbel_fake_backend)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME onboarding_screenshots
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1440x900x24" $<TARGET_FILE:${target}> --gtest_filter=*Screenshots.*)
  set_tests_properties(onboarding_screenshots PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUORBEL_TESTING=1;QUORBEL_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots"
    TIMEOUT 600)
endif()
