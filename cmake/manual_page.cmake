# Writes korvanctl's manual page (roff) from its own help texts: the
# program's --help, then each command's. Run as
#   cmake -DKORVANCTL=... -DVERSION=... -DDATE=YYYY-MM-DD -DOUTPUT=... -P manual_page.cmake

# The help text as literal roff: backslashes escaped, a line that starts with
# a dot or an apostrophe protected from being read as a request.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(help_of out)
  execute_process(COMMAND ${KORVANCTL} ${ARGN} --help
                  OUTPUT_VARIABLE text RESULT_VARIABLE result
)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${KORVANCTL} ${ARGN} --help failed: ${result}")
  endif()
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(main)
# The commands are the names listed under "Subcommands:", one per line.
set(commands)
string(REGEX MATCH "Subcommands:\n(.*)" listing "${main}")
string(REPLACE "\n" ";" lines "${CMAKE_MATCH_1}")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
    list(APPEND commands ${CMAKE_MATCH_1})
  endif()
endforeach()

as_roff("${main}" main_roff)
set(page ".TH KORVANCTL 1 \"${DATE}\" \"korvanctl ${VERSION}\" \"User Commands\"
.SH NAME
korvanctl \\- the Korvan3389 command-line companion
.SH SYNOPSIS
.B korvanctl
[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]
.SH DESCRIPTION
korvanctl reads and writes the Remote.db of Korvan3389 and runs the
program's commands (adding, importing, connecting, checking) from scripts.
Arguments and output are UTF-8.
.PP
.nf
${main_roff}
.fi
.SH COMMANDS
")
foreach(command IN LISTS commands)
  help_of(text ${command})
  as_roff("${text}" text)
  string(APPEND page ".SS ${command}\n.nf\n${text}\n.fi\n")
endforeach()
string(APPEND page ".SH FILES
.TP
.I ~/.config/korvan3389/Remote.db
the host list and settings, unless a Remote.db lies beside the program
.SH SEE ALSO
.BR korvan3389 (1)
")
file(WRITE ${OUTPUT} "${page}")
