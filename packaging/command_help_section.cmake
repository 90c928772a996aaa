# Writes a help2man include file whose COMMANDS section holds each command's
# own --help, as the program prints it (commands with commands of their own
# include those too).
#   cmake -DPROGRAM=path/to/salvage-cli -DOUTPUT=commands.h2m -P command_help_section.cmake

# The text as troff shows it literally inside .nf/.fi.
function(troff_literal text out)
  string(REPLACE "\\" "\\e" text "${text}")
  # A line that starts with a dot or an apostrophe would be a request.
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "\n${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The commands a help text lists under its "Subcommands:" heading.
function(listed_commands help out)
  set(commands)
  string(REGEX MATCH "(Subcommands|SUBCOMMANDS):\n(.*)" listing "${help}")
  string(REPLACE "\n" ";" lines "${CMAKE_MATCH_2}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
      list(APPEND commands ${CMAKE_MATCH_1})
    elseif(NOT line MATCHES "^ ")
      break()
    endif()
  endforeach()
  set(${out} ${commands} PARENT_SCOPE)
endfunction()

function(command_sections prefix out)
  set(sections "")
  execute_process(COMMAND ${PROGRAM} ${prefix} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${prefix} --help failed: ${status}")
  endif()
  listed_commands("${help}" commands)
  foreach(command IN LISTS commands)
    set(words ${prefix} ${command})
    execute_process(COMMAND ${PROGRAM} ${words} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${PROGRAM} ${words} --help failed: ${status}")
    endif()
    troff_literal("${text}" text)
    list(JOIN words " " title)
    string(APPEND sections ".SS \"${title}\"\n.nf\n${text}.fi\n")
    command_sections("${words}" nested)
    string(APPEND sections "${nested}")
  endforeach()
  set(${out} "${sections}" PARENT_SCOPE)
endfunction()

command_sections("" sections)
if(sections STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help lists no commands")
endif()
file(WRITE ${OUTPUT} "[COMMANDS]\n${sections}")
