# Fetches a Debian source package into DESTINATION: `apt-get source` downloads it (apt checks
# the files against the archive's signed index) and dpkg-source unpacks it with Debian's
# patches applied. Arguments: -DPACKAGE=name -DDESTINATION=folder -DWORK=scratch folder.
file(REMOVE_RECURSE "${WORK}" "${DESTINATION}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND apt-get source --download-only "${PACKAGE}"
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  # A mirror may lack the newest version's source (a security update's): the other versions the
  # index lists are tried in turn, newest first.
  execute_process(COMMAND apt-cache showsrc "${PACKAGE}" OUTPUT_VARIABLE listing)
  string(REGEX MATCHALL "\nVersion: [^\n]+" versions "\n${listing}")
  list(REMOVE_DUPLICATES versions)
  foreach(line IN LISTS versions)
    string(REPLACE "\nVersion: " "" version "${line}")
    file(REMOVE_RECURSE "${WORK}")
    file(MAKE_DIRECTORY "${WORK}")
    execute_process(COMMAND apt-get source --download-only "${PACKAGE}=${version}"
                    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result)
    if(result EQUAL 0)
      break()
    endif()
  endforeach()
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "apt-get source ${PACKAGE} failed; is there a deb-src entry (scripts/setup)?")
endif()
file(GLOB descriptions "${WORK}/${PACKAGE}_*.dsc")
list(LENGTH descriptions count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one ${PACKAGE} source description, found: ${descriptions}")
endif()
execute_process(COMMAND dpkg-source -x "${descriptions}" "${DESTINATION}"
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-source could not unpack ${descriptions}")
endif()
