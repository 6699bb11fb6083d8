# The one warning set of the project, for the Linux build and the Windows host's cross build alike
# (host/win32/CMakeLists.txt includes this file too): the warnings that catch real faults in this
# code base: shadowed names, lost fractions in floating-point conversions, missing overrides,
# fall-through, non-standard extensions.
option(TAMSEL_WERROR "Treat warnings as errors (the ./test build)" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
                    -Wfloat-conversion -Wimplicit-fallthrough -Wcast-qual -Wformat=2 -Wundef)
if(TAMSEL_WERROR)
  add_compile_options(-Werror)
endif()
