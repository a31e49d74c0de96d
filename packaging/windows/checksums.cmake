# Writes SHA256SUMS beside the downloads, as sha256sum writes it ("SUM  NAME"
# a line), so that `sha256sum -c SHA256SUMS` checks them on Linux and
# certutil or Get-FileHash give the same sums on Windows. CPack runs it after
# each of its generators with the files that generator made
# (CPACK_PACKAGE_FILES): a line is kept for each download of this version that
# is there, and a file made again gets its sum anew. The External generator's
# description of the files (.json) is no download.
set(sums "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
list(FILTER CPACK_PACKAGE_FILES INCLUDE REGEX "\\.(zip|msi)$")
set(lines)
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${file}" NAME)
  file(SHA256 "${file}" sum)
  list(APPEND lines "${sum}  ${name}")
endforeach()
if(EXISTS "${sums}")
  file(STRINGS "${sums}" kept)
  foreach(line IN LISTS kept)
    string(REGEX REPLACE "^[0-9a-f]+  " "" name "${line}")
    set(made OFF)
    foreach(file IN LISTS CPACK_PACKAGE_FILES)
      get_filename_component(made_name "${file}" NAME)
      if(made_name STREQUAL name)
        set(made ON)
      endif()
    endforeach()
    # Another version's downloads, or one gone since, are no longer listed.
    if(NOT made AND name MATCHES "^${CPACK_PACKAGE_FILE_NAME}\\.(zip|msi)$" AND EXISTS "${CPACK_PACKAGE_DIRECTORY}/${name}")
      list(APPEND lines "${line}")
    endif()
  endforeach()
endif()
list(SORT lines COMPARE STRING)
list(JOIN lines "\n" text)
file(WRITE "${sums}" "${text}\n")
message(STATUS "Checksums of the downloads: ${sums}")
