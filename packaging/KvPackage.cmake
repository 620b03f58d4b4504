# kv_package_program(target): installs a program of the unit into the
# package's program folder, where it finds libkvlib.so through $ORIGIN
# (never through the build tree), and links it from the installation folder.
# packaging/CMakeLists.txt calls it for every known program that exists;
# a new program may call it from its own CMakeLists.
set(KV_PROGRAM_DIR lib/kv-suite)

function(kv_package_program target)
  get_property(done GLOBAL PROPERTY KV_INSTALLED_PROGRAMS)
  if(NOT TARGET ${target} OR target IN_LIST done)
    return()
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} RUNTIME DESTINATION ${KV_PROGRAM_DIR})
  set_property(GLOBAL APPEND PROPERTY KV_INSTALLED_PROGRAMS ${target})
endfunction()
