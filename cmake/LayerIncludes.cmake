# Stops the build at a file of FILES that holds a line matching PATTERN,
# naming the file, the line and WHY. Run by dravlen_forbid_includes before
# the library's sources are compiled, and again whenever one changes.
file(STRINGS "${LIST}" files)
set(found "")
foreach(f ${files})
  file(STRINGS "${f}" lines REGEX "${PATTERN}")
  foreach(line ${lines})
    string(APPEND found "\n  ${f}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "${WHY}:${found}")
endif()
file(TOUCH "${STAMP}")
