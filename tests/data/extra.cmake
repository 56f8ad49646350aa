# The cached lists refresh from the in-process fake backend.
target_link_libraries(${target} PRIVATE quorbel_fake_backend)
