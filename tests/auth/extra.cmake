# The auth tests talk to the fake auth service in-process.
target_link_libraries(${target} PRIVATE quorbel_fake_backend)

# One test stores the session in a real Secret Service: a gnome-keyring-daemon inside a private
# D-Bus session, unlocked with a known password, started by the wrapper script.
find_program(QUORBEL_DBUS_RUN_SESSION dbus-run-session)
find_program(QUORBEL_GNOME_KEYRING_DAEMON gnome-keyring-daemon)
if(QUORBEL_DBUS_RUN_SESSION AND QUORBEL_GNOME_KEYRING_DAEMON)
  add_test(NAME tests_auth.RealKeyring
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/auth/run-with-keyring.sh $<TARGET_FILE:${target}> --gtest_filter=RealKeyring*)
  set_tests_properties(tests_auth.RealKeyring PROPERTIES ENVIRONMENT "${QUORBEL_TEST_ENV}" TIMEOUT 120
    SKIP_RETURN_CODE 77)
else()
  message(STATUS "dbus-run-session or gnome-keyring-daemon missing: the real-keyring auth test is not registered")
endif()
