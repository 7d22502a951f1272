# Run by cpack on the staged files of the Debian package, before it packs
# them: compresses the manual page, and adds the copyright file and the
# compressed changelog. gzip -9n: best compression, and no name or time
# stamp in the header, so that the same sources make the same package.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_FONTDEFB_DOC_DIR}")
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

function(gzip_to from to)
  execute_process(COMMAND gzip -9nc "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${from}: ${status}")
  endif()
  file(CHMOD "${to}" PERMISSIONS ${file_mode})
endfunction()

gzip_to("${root}/${CPACK_FONTDEFB_MAN_PAGE}" "${root}/${CPACK_FONTDEFB_MAN_PAGE}.gz")
file(REMOVE "${root}/${CPACK_FONTDEFB_MAN_PAGE}")

# Staged folders, cmake's and these, take their modes from the umask;
# Debian's are 0755.
file(MAKE_DIRECTORY "${doc}")
file(CHMOD_RECURSE "${root}" DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY "${CPACK_FONTDEFB_DOCS}/copyright" DESTINATION "${doc}" FILE_PERMISSIONS ${file_mode})
gzip_to("${CPACK_FONTDEFB_DOCS}/changelog" "${doc}/changelog.gz")
