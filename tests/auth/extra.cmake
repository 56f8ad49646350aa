# The auth tests and the sign-in flows talk to the fake auth service in-process.
target_link_libraries(${target} PRIVATE quorbel_fake_backend quorbel_fake_backend_tls)

# Screenshots of the sign-in window and the account page on a real X server (Xvfb), kept in
# the build folder as artefacts.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME signin_screenshots
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1440x900x24" $<TARGET_FILE:${target}> --gtest_filter=Screenshots.*)
  set_tests_properties(signin_screenshots PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUORBEL_TESTING=1;QUORBEL_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots"
    TIMEOUT 600)
endif()

# One test stores the session in a real Secret Service: a gnome-keyring-daemon inside a private
# D-Bus session, unlocked with a known password, started by the wrapper script.
find_program(QUORBEL_DBUS_RUN_SESSION dbus-run-session)
find_program(QUORBEL_GNOME_KEYRING_DAEMON gnome-keyring-daemon)
if(QUORBEL_DBUS_RUN_SESSION AND QUORBEL_GNOME_KEYRING_DAEMON)
  add_test(NAME tests_auth.RealKeyring
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/auth/run-with-keyring.sh $<TARGET_FILE:${target}> --gtest_filter=RealKeyring*)
  set_tests_properties(tests_auth.RealKeyring PROPERTIES ENVIRONMENT "${QUORBEL_TEST_ENV}" TIMEOUT 600
    SKIP_RETURN_CODE 77)
else()
  message(STATUS "dbus-run-session or gnome-keyring-daemon missing: the real-keyring auth test is not registered")
endif()
