# Runs the configure-time check of CORVANTA_SERVER_URI over good and bad values, each in
# a cmake process of its own (a bad value stops that process with FATAL_ERROR).
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P ServerUriCheck.cmake

set(accepted
  "https://localhost:8443"
  "https://catalogue.example.com"
  "https://127.0.0.1:1"
  "https://[::1]:65535")
# value|part of the message that says what is wrong
set(refused
  "http://localhost:8443|must start with https://"
  "ftp://localhost|must start with https://"
  "https://|names no host"
  "https://localhost/|must not end with a slash"
  "https://localhost:8443/api|without a path"
  "https://user@localhost|without user information"
  "https://localhost?x=1|without user information, query or fragment"
  "https://localhost:0|port 0 is not from 1 to 65535"
  "https://localhost:70000|port 70000 is not from 1 to 65535"
  "https://local_host|not a valid host name"
  "https://localhost:|not a valid host name")

set(probe "${WORK_DIR}/server-uri-probe.cmake")
file(WRITE "${probe}" "include(\"${SOURCE_DIR}/cmake/ServerUri.cmake\")\n")

set(failures "")
foreach(uri IN LISTS accepted)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DCORVANTA_SERVER_URI=${uri}" -P "${probe}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(APPEND failures "\n  ${uri} was refused: ${err}")
  endif()
endforeach()
foreach(entry IN LISTS refused)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 uri)
  list(GET parts 1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DCORVANTA_SERVER_URI=${uri}" -P "${probe}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n\t]+" " " err "${err}")
  if(result EQUAL 0)
    string(APPEND failures "\n  ${uri} was accepted")
  elseif(NOT err MATCHES "CORVANTA_SERVER_URI is \"")
    string(APPEND failures "\n  ${uri}: the message does not name the setting and its value: ${err}")
  else()
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "\n  ${uri}: expected \"${expected}\" in: ${err}")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "CORVANTA_SERVER_URI check:${failures}")
endif()
message(STATUS "CORVANTA_SERVER_URI check: all values judged as expected")
