# SPDX-License-Identifier: GPL-3.0-or-later
# The shared libraries each program needs (its ELF NEEDED entries): korvane-report and the
# windows start without libavcodec and its kin, korvane-report also without Qt Gui and Qt SVG;
# korvane-report-plot, which decodes and draws for them, has them all.
#   cmake -DREADELF=... -DREPORT=... -DDRAWING=... [-DWINDOWS=...] -P LinkedLibraries.cmake
set(decoding "libavcodec|libavutil|libavformat|libswscale")
set(pictures "libQt6Gui|libQt6Svg")

function(needed program out)
  execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read the dynamic section of ${program}")
  endif()
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" libraries "${dynamic}")
  set(${out} "${libraries}" PARENT_SCOPE)
endfunction()

function(refuse program pattern)
  needed(${program} libraries)
  foreach(library IN LISTS libraries)
    if(library MATCHES "${pattern}")
      message(SEND_ERROR "${program} needs ${library}")
    endif()
  endforeach()
endfunction()

function(require program pattern)
  needed(${program} libraries)
  foreach(library IN LISTS libraries)
    if(library MATCHES "${pattern}")
      return()
    endif()
  endforeach()
  message(SEND_ERROR "${program} needs none of ${pattern}: the check would prove nothing")
endfunction()

refuse(${REPORT} "${decoding}|${pictures}")
if(WINDOWS)
  refuse(${WINDOWS} "${decoding}")
endif()
require(${DRAWING} "libavcodec")
require(${DRAWING} "libswscale")
