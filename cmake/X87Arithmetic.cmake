# Doubles on 32-bit x86 as on every other target.
#
# GCC for i686 computes on the x87 unit, whose registers hold 80 bits: a
# result left in a register is not the double (or float) it becomes once
# stored, and where it is stored, rounding first to 64 bits and then to a
# double misses the single rounding of the other builds in about one double
# operation in 4 000. The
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
# The cost, measured under Wine: simulate takes about 8 % longer (SSE2
# arithmetic took 10 %), the program is 0.2 % larger (docs/developers.md,
# "Windows under Wine").
# -mpc64 alone does nothing under MinGW (its startup sets 64 bits), and
# -ffloat-store alone still rounds doubles twice. Only the programs set the
# precision: portlink.dll leaves its caller's as it is.
# tests/win32 checks the precision, the clock's conversion and the tie
# speeds under Wine; tests/win32/same_results.sh compares whole simulations
# with the Linux build's.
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
