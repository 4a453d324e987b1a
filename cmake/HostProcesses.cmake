# A host program the program starts and waits for runs in platform/HostProcess only: a QProcess
# object of its own is destroyed while its program still runs as soon as a wait gives up (Qt
# then only warns), leaving that program behind. A detached start (QProcess::startDetached) owns
# no process and passes.
#
# Used at configure time (trv_check_host_processes) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> -P cmake/HostProcesses.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CountedCheck.cmake)

# A QProcess declared as an object, made with new, or held by a template (a smart pointer).
set(_trv_host_process_object "(^|[^A-Za-z0-9_:])QProcess[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[}({=]")
set(_trv_host_process_new "(^|[^A-Za-z0-9_])new[ \t]+QProcess([^A-Za-z0-9_]|$)")
set(_trv_host_process_held "[A-Za-z0-9_]<[ \t]*QProcess[ \t]*>")

function(_trv_host_processes_in path out out_lines)
  trv_count_in_code(${path} n lines _trv_host_process_object _trv_host_process_new _trv_host_process_held)
  set(${out} ${n} PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

function(trv_check_host_processes root)
  trv_counted_check(ROOT ${root} COUNT _trv_host_processes_in
    DIRS platform foundation cleaners management tweaks drivetools sysinfo shell previous driver
    OWNERS platform/HostProcess.h platform/HostProcess.cpp
    WHAT "host process(es) of their own"
    TITLE "A host program is started and waited for through platform/HostProcess only")
endfunction()

trv_check_as_script(trv_check_host_processes)
