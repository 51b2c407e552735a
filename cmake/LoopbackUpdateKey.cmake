# The loopback profile's own update key: made once per build folder (update-key/), so stand-ins
# and tests can sign launcher packages without any secret in the repository. Sets
# TW_UPDATE_PUBLIC_KEY to what the settings hold: base64 of the public-key file.
set(TW_UPDATE_KEY_DIR ${CMAKE_BINARY_DIR}/update-key)
set(TW_UPDATE_PUBLIC_KEY_FILE ${TW_UPDATE_KEY_DIR}/update.pub)
set(TW_UPDATE_SECRET_KEY_FILE ${TW_UPDATE_KEY_DIR}/update.key)
if(NOT EXISTS ${TW_UPDATE_PUBLIC_KEY_FILE} OR NOT EXISTS ${TW_UPDATE_SECRET_KEY_FILE})
  find_program(TW_MINISIGN minisign)
  if(NOT TW_MINISIGN)
    message(FATAL_ERROR "the loopback profile needs minisign to make its update key (scripts/setup installs it)")
  endif()
  file(MAKE_DIRECTORY ${TW_UPDATE_KEY_DIR})
  execute_process(
    COMMAND ${TW_MINISIGN} -G -W -f -p ${TW_UPDATE_PUBLIC_KEY_FILE} -s ${TW_UPDATE_SECRET_KEY_FILE}
    RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE why)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "could not make the loopback update key: ${why}")
  endif()
endif()
execute_process(COMMAND base64 -w 0 ${TW_UPDATE_PUBLIC_KEY_FILE}
  OUTPUT_VARIABLE TW_UPDATE_PUBLIC_KEY COMMAND_ERROR_IS_FATAL ANY)
