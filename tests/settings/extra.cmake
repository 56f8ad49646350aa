# The account page is tested signed in against the fake auth service.
target_link_libraries(${target} PRIVATE quorbel_fake_backend quorbel_fake_backend_tls)
