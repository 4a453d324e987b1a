# A Unix socket's address is made by platform/UnixSocketAddress only: an address made by hand
# holds about a hundred bytes, and a deep folder (a long TMPDIR, a prefix far down) fails to bind
# or connect there, or is taken for a server that is running.
#
# Used at configure time (trv_check_socket_addresses) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> -P cmake/SocketAddresses.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CountedCheck.cmake)

set(_trv_socket_address_use "(^|[^A-Za-z0-9_])sockaddr_un([^A-Za-z0-9_]|$)")

# Uses in one file, and the lines they stand on; comments aside.
function(_trv_socket_addresses_in path out out_lines)
  trv_count_in_code(${path} n lines _trv_socket_address_use)
  set(${out} ${n} PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

function(trv_check_socket_addresses root)
  trv_counted_check(ROOT ${root} COUNT _trv_socket_addresses_in
    DIRS platform foundation cleaners management tweaks drivetools sysinfo shell previous driver
    OWNERS platform/UnixSocketAddress.h
    WHAT "socket address(es) made by hand"
    TITLE "A Unix socket's address is made by platform/UnixSocketAddress only")
endfunction()

trv_check_as_script(trv_check_socket_addresses)
