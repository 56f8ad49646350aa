# The update check is tested against the fake backend's appcast over TLS.
target_link_libraries(${target} PRIVATE quorbel_fake_backend quorbel_fake_backend_tls)
