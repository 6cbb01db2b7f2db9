# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack gives a package that holds a shared library a postinst and a postrm
# that only call ldconfig, and cannot be told not to. The library's package
# activates libc's ldconfig trigger instead, which keeps the loader's cache
# right, so such scripts only repeat that work: they are taken out again.
# A script that does anything more is left alone.
find_program(DPKG_DEB dpkg-deb REQUIRED)

# Whether a maintainer script is nothing but CPack's ldconfig call.
function(only_calls_ldconfig script out_var)
  file(STRINGS ${script} lines)
  set(only TRUE)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi|[ \t]*)$")
      set(only FALSE)
    endif()
  endforeach()
  set(${out_var} ${only} PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(changed FALSE)
  foreach(name postinst postrm)
    if(EXISTS ${tree}/DEBIAN/${name})
      only_calls_ldconfig(${tree}/DEBIAN/${name} only)
      if(only)
        file(REMOVE ${tree}/DEBIAN/${name})
        set(changed TRUE)
      endif()
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${tree} ${deb}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
