# Doubles on 32-bit x86 as on every other target.
#
# GCC for i686 computes on the x87 unit, whose registers hold 80 bits: a
# result left in a register is not the double it becomes once stored, and
# rounding to 64 bits and then again to a double (or a float) misses the
# single rounding the other builds do in about one operation in 4 000. The
# Windows build then encoded some speeds one register step apart from the
# Linux build (703.1 Hz with divider 7: B 195 against 196), reported other
# times, and its clock seemed to go back between two readings of one tick.
#
# The cure, for every 32-bit x86 build, keeps the i686 processor floor
# (Pentium Pro or later; SSE2 arithmetic would exclude the Pentium II and
# III and the Athlon XP of many industrial PCs with ISA slots):
# - the x87 rounds every operation to 53 bits: a program starts with its
#   precision control at double, as Windows' own C runtime leaves it
#   (MinGW-w64's CRT_fp8.o; its default, CRT_fp10.o, sets 64 bits) and as
#   -mpc64 sets it on GNU/Linux. Doubles then round once, as with SSE2;
#   the exponent keeps its wider range, which only matters beyond 1e308 or
#   below 1e-308, where none of this program's values go.
# - -ffloat-store stores every floating-point value to memory at its type,
#   so a float (the speed encoding computes in float) rounds to 24 bits.
#   Rounding first to 53 bits and then to 24 gives the single rounding.
# Its cost, measured with scripts/windows-test.sh's simulate comparison:
# see docs/developers.md ("Windows build").
# -mpc64 alone does nothing under MinGW (its startup sets the precision
# again), and alone it would still leave floats at double precision.
# Only the programs set the precision: portlink.dll leaves its caller's.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-ffloat-store)
  if(MINGW)
    find_file(INDEXCON_X87_DOUBLE_PRECISION CRT_fp8.o
              PATHS ${CMAKE_FIND_ROOT_PATH}/lib NO_DEFAULT_PATH REQUIRED)
  else()
    set(INDEXCON_X87_DOUBLE_PRECISION -mpc64)
  endif()
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${INDEXCON_X87_DOUBLE_PRECISION}>")
endif()
