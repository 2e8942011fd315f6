# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -DDATADIR=... [-DDESKTOP_FILE_VALIDATE=...]
#       [-DAPPSTREAMCLI=...] [-DMAN=...] -P CheckInstall.cmake
# Installs BUILD_DIR into PREFIX (emptied first) and checks that exactly the expected files are
# there, that the icons have their sizes, that the validators of the desktop entry and the
# AppStream file pass, that the manual pages format without a warning, and that the installed
# korvane-report reads the installed sample.
cmake_minimum_required(VERSION 3.25)

set(failures 0)
macro(fail)
  message(SEND_ERROR ${ARGN})
  math(EXPR failures "${failures} + 1")
endmacro()

foreach(tool DESKTOP_FILE_VALIDATE APPSTREAMCLI MAN)
  if(NOT ${tool} OR ${tool} MATCHES "-NOTFOUND$")
    message(FATAL_ERROR "${tool} is not installed (tools/setup.sh deps installs it)")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(id org.example.korvane)
set(expected
    bin/korvane
    bin/korvane-report
    libexec/korvane/korvane-report-plot
    share/applications/${id}.desktop
    share/doc/korvane/changelog.gz
    share/doc/korvane/check.md
    share/doc/korvane/copyright
    share/doc/korvane/frames.md
    share/doc/korvane/json.md
    share/doc/korvane/korvane-report.schema.json
    share/icons/hicolor/256x256/apps/${id}.png
    share/icons/hicolor/48x48/apps/${id}.png
    share/icons/hicolor/scalable/apps/${id}.svg
    share/korvane/korvane-sample.rmvb
    share/man/man1/korvane-report.1.gz
    share/man/man1/korvane.1.gz
    share/metainfo/${id}.metainfo.xml)
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " installedText "${installed}")
  fail("The installed files differ from the expected ones:\n  ${installedText}")
endif()

foreach(program bin/korvane bin/korvane-report libexec/korvane/korvane-report-plot)
  file(READ "${PREFIX}/${program}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    fail("${program} is not a program")
  endif()
endforeach()

# A PNG's width and height are the two 32-bit numbers after its 16-byte signature and chunk head.
foreach(size 48 256)
  file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${id}.png" header
       OFFSET 16 LIMIT 8 HEX)
  math(EXPR sizeHex "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${sizeHex}" 2 -1 sizeHex)
  string(LENGTH "${sizeHex}" digits)
  math(EXPR pad "8 - ${digits}")
  string(REPEAT "0" ${pad} zeros)
  if(NOT header STREQUAL "${zeros}${sizeHex}${zeros}${sizeHex}")
    fail("the ${size} px icon is not ${size} x ${size}: ${header}")
  endif()
endforeach()

# The validators: desktop-file-validate prints nothing for a clean file, not even a hint;
# appstreamcli says that the validation was successful, and does so only without any issue
# (--pedantic: even the smallest).
execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${PREFIX}/share/applications/${id}.desktop"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "desktop-file-validate: ${status} ${out}${err}")
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  fail("desktop-file-validate finds fault with the desktop entry:\n${out}${err}")
endif()
execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --pedantic
                        "${PREFIX}/share/metainfo/${id}.metainfo.xml"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "appstreamcli validate: ${status} ${out}${err}")
# The mark before the sentence depends on the terminal's locale (a tick, or "?" without UTF-8).
string(STRIP "${out}${err}" said)
if(NOT status EQUAL 0 OR NOT said MATCHES "^[^\n]*Validation was successful[.]$")
  fail("appstreamcli finds fault with the AppStream file:\n${out}${err}")
endif()

file(READ "${PREFIX}/share/applications/${id}.desktop" desktop)
foreach(line "Exec=korvane %f" "Icon=${id}"
             "MimeType=application/vnd.rn-realmedia;application/vnd.rn-realmedia-vbr;")
  string(FIND "${desktop}" "\n${line}\n" at)
  if(at EQUAL -1)
    fail("the desktop entry lacks the line ${line}")
  endif()
endforeach()
file(READ "${PREFIX}/share/metainfo/${id}.metainfo.xml" metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" release "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  fail("the newest release of the AppStream file is ${CMAKE_MATCH_1}, the project's is ${VERSION}")
endif()
foreach(tag "<project_license>GPL-3.0-or-later</project_license>" "<screenshot type=\"default\">"
            "<launchable type=\"desktop-id\">${id}.desktop</launchable>")
  string(FIND "${metainfo}" "${tag}" at)
  if(at EQUAL -1)
    fail("the AppStream file lacks ${tag}")
  endif()
endforeach()

# man --warnings prints what groff finds questionable: a broken request, an overlong line.
foreach(page korvane korvane-report)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 MANWIDTH=80
                          "${MAN}" --warnings -E UTF-8 -l -Tutf8 -Z
                          "${PREFIX}/share/man/man1/${page}.1.gz"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    fail("the manual page ${page}.1 does not format cleanly: ${err}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80 "${MAN}" -l
                          "${PREFIX}/share/man/man1/${page}.1.gz"
                  OUTPUT_VARIABLE text ERROR_QUIET)
  string(FIND "${text}" "EXIT STATUS" at)
  if(at EQUAL -1)
    fail("the manual page ${page}.1 has no EXIT STATUS section")
  endif()
  # The version and the sample's folder are the build's: project(VERSION) and the configured
  # install prefix (DATADIR, the prefix's share folder).
  foreach(said "Korvane ${VERSION}" "${DATADIR}/korvane/korvane-sample.rmvb")
    string(FIND "${text}" "${said}" at)
    if(at EQUAL -1)
      fail("the manual page ${page}.1 does not say ${said}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/korvane-report" --header
                        "${PREFIX}/share/korvane/korvane-sample.rmvb"
                RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE err)
string(FIND "${report}" "Title : " at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  fail("the installed korvane-report cannot read the installed sample: ${status} ${err}")
endif()

# --plot runs the installed korvane-report-plot, found relative to the installed korvane-report.
set(picture "${PREFIX}/../installed-plot.svg")
file(REMOVE "${picture}")
execute_process(COMMAND "${PREFIX}/bin/korvane-report" --plot "${picture}"
                        "${PREFIX}/share/korvane/korvane-sample.rmvb"
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS "${picture}")
  fail("the installed korvane-report cannot draw the installed sample: ${status} ${err}")
endif()
file(REMOVE "${picture}")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) of the installed tree failed")
endif()
