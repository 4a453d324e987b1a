# Files of the machine are reached only through the layer's confined access
# (platform/MachineFiles), and the few host files the program owns through platform/HostFiles.
# This check refuses Qt's and the C library's file calls everywhere else in the program's sources,
# pictures, icons and fonts loaded by path among them (foundation/MachinePictures reads those).
# Calls on a descriptor the layer handed out (fstat, read, fstatvfs) work on what its check
# reached and pass.
#
# Files still being moved onto the confined access are listed in cmake/file-calls-pending.txt with
# the number of calls they hold: a listed file may only lose calls (its line is then lowered), a
# file not listed may hold none. Tests, benchmarks and build tools are not the program and are
# not checked.
#
# Used at configure time (trv_check_file_calls) and as a script:
#   cmake -DTRV_SOURCE_DIR=<tree> [-DTRV_PENDING=<list>] [-DTRV_WRITE_PENDING=<list>] -P cmake/FileCalls.cmake
include(${CMAKE_CURRENT_LIST_DIR}/CountedCheck.cmake)

# The C library's calls that reach a file by its path (or open one), in their global form
# (::open) and bare (open( where no object, pointer or class stands before the name).
set(_trv_c_file_calls
  "open|open64|openat|openat2|creat|stat|stat64|lstat|fstatat|statx|statfs|statvfs|rename|renameat|renameat2|remove|unlink|unlinkat|access|faccessat|euidaccess|eaccess|mkdir|mkdirat|rmdir|opendir|fdopendir|chmod|fchmodat|lchmod|chown|lchown|fchownat|truncate|symlink|symlinkat|link|linkat|readlink|readlinkat|realpath|utime|utimes|lutimes|futimesat|utimensat|mknod|mknodat|mkfifo|mkfifoat|getxattr|lgetxattr|setxattr|lsetxattr|listxattr|llistxattr|removexattr|lremovexattr|chdir|chroot|dlopen|fopen|freopen|tmpfile|tmpnam|mkstemp|mkostemp|mkstemps|mkdtemp|name_to_handle_at|open_by_handle_at|pathconf|scandir|nftw")

# One expression for each way to a file; a file's count is what they find together. They are
# matched on the text with every ';' made a '}' (both end a statement), so a match never holds
# the list separator.
set(_trv_fc_qt
  "QFile[ (<&*{>]|QFile::(remove|rename|copy|exists|link|setPermissions|permissions|resize|moveToTrash|symLinkTarget)|QSaveFile|QDirIterator|QTemporaryFile|QTemporaryDir|QLockFile|QFileInfo|QDir[ ({>]|QDir::(mkpath|rmpath|exists|remove|rename|setCurrent|home|temp|current|root|entryList|entryInfoList)|QSettings|QStorageInfo|QLibrary|QPluginLoader")
# Pictures, icons, animations and fonts made from a path (a text, a host path or a name that
# says it is one); the same classes made from data, a size or another picture pass.
set(_trv_fc_picture_made
  "(^|[^A-Za-z0-9_])Q(Image|Pixmap|Bitmap|Icon|Movie|Picture|ImageReader|ImageWriter|SvgRenderer|SvgWidget)([ \t]+[A-Za-z_][A-Za-z0-9_]*)?[ \t]*[({][ \t\n]*(\"|u\"|u8\"|L\"|QString|QLatin1String|[A-Za-z_:]*toHost[ \t]*\\(|[A-Za-z0-9_]*([Pp]ath|[Ff]ile|[Hh]ost|[Nn]ame|bmp|png|gif|jpg|svg|ico)[A-Za-z0-9_]*[ \t\n]*[,)}])")
# The same classes made from a variable (a name alone, or a member of one): it may hold a path
# whatever it is called. A size, a picture or a parent reads as one (QSize(w, h),
# QPixmap::fromImage(image), this); a variable with more arguments passes unless the next is the
# format or parent a file name takes ("PNG", nullptr, QByteArray(), this, format). The text has
# "this" written "@this" (see _trv_file_calls_in), so it is no variable here.
set(_trv_fc_picture_of_variable
  "(^|[^A-Za-z0-9_])Q(Image|Pixmap|Bitmap|Icon|Movie|Picture|ImageReader|ImageWriter|SvgRenderer|SvgWidget)([ \t]+[A-Za-z_][A-Za-z0-9_]*)?[ \t]*[({][ \t\n]*[A-Za-z_][A-Za-z0-9_]*([ \t]*[.:>-]+[ \t]*[A-Za-z_][A-Za-z0-9_]*)*[ \t\n]*([)}]|,[ \t\n]*(\"|u\"|u8\"|L\"|nullptr|NULL|QByteArray|@this|([a-z][A-Za-z0-9_]*)?[Ff]ormat[ \t\n]*[,)}]))")
set(_trv_fc_picture_loaded
  "Q(Image|Pixmap|Bitmap|Picture|Movie|SvgRenderer|ImageReader|ImageWriter|Icon)::(load|save|setFileName|addFile|imageFormat)[ \t]*\\(|QFontDatabase::addApplicationFont[ \t]*\\(")
# The C++ library's streams and file system, and stdio through std:: (std::remove with one
# argument: the algorithm takes three).
set(_trv_fc_std
  "std::[io]?fstream|std::filesystem|std::(fopen|freopen|tmpfile|tmpnam|rename)[ \t]*\\(|std::remove[ \t]*\\([^,\n]*\\)[ \t]*[})=!<>&|?]")
# Other libraries that open a file by its path: SQLite's opens and extensions (the layer's
# MachineDatabase opens the machine's databases), a MIME type read from a file's content (by
# its name alone, MatchExtension, passes), a folder watched by path, resources and a child's
# standard streams from a file.
set(_trv_fc_sqlite "(^|[^A-Za-z0-9_])sqlite3_(open|open16|open_v2|load_extension)([^A-Za-z0-9_]|$)")
set(_trv_fc_library
  "mimeTypeForFile[ \t]*\\(([^,()}]|\\([^()}]*\\))*\\)|mimeTypeForFile[ \t]*\\([^}]*,[ \t\n]*(QMimeDatabase::)?Match(Default|Content)|mimeTypeForUrl[ \t]*\\(|(^|[^A-Za-z0-9_])QFileSystemWatcher([^A-Za-z0-9_]|$)|QResource::registerResource[ \t]*\\(|setStandard(Input|Output|Error)File[ \t]*\\(")
# Changes at a host path taken as it names itself, through the layer's by-path doors: HostFiles'
# changes and its opens for writing, MachineFiles' opens of a host path for writing (they confine
# only what lies below the prefix) and its calls "at" AT_FDCWD. A change goes through
# platform/HostChange (beneath the machine or a person's pick for a change) or through a folder the
# caller holds open.
set(_trv_fc_write_flags "O_(WRONLY|RDWR|CREAT|TRUNC|APPEND)")
set(_trv_fc_host_change
  "(^|[^A-Za-z0-9_])(HostFiles|HF)::(remove|rename|makeFolders|setMode|write)[ \t\n]*\\(")
set(_trv_fc_host_open_to_write
  "(^|[^A-Za-z0-9_])(HostFiles|HF|MachineFiles|MF)::(open|openHost|openInOwnFolder)[ \t\n]*\\([^}{]*${_trv_fc_write_flags}")
set(_trv_fc_host_folders_made "(^|[^A-Za-z0-9_])(MachineFiles|MF)::makeHostFoldersWhereNamed[ \t\n]*\\(")
set(_trv_fc_cwd_open_to_write
  "(^|[^A-Za-z0-9_])openAt[ \t\n]*\\([ \t\n]*AT_FDCWD[^}{]*${_trv_fc_write_flags}")
set(_trv_fc_cwd_change "(^|[^A-Za-z0-9_])(removeAt|makeFolderAt|renameAt|makeLinkAt)[ \t\n]*\\([^}{]*AT_FDCWD")
set(_trv_fc_global "(^|[^A-Za-z0-9_])::(${_trv_c_file_calls})[ \t]*\\(")
# Bare: a member (x.open(, p->open(, Class::open() or a declaration (bool open() passes.
set(_trv_fc_bare
  "(^|[^A-Za-z0-9_.>:~*& \t\n]|&&|[^A-Za-z0-9_](return|else|throw))[ \t\n]*(${_trv_c_file_calls})[ \t]*\\(")
set(_trv_file_call_checks _trv_fc_qt _trv_fc_picture_made _trv_fc_picture_of_variable _trv_fc_picture_loaded _trv_fc_sqlite
    _trv_fc_library _trv_fc_std _trv_fc_global _trv_fc_bare
    _trv_fc_host_change _trv_fc_host_open_to_write _trv_fc_host_folders_made _trv_fc_cwd_open_to_write _trv_fc_cwd_change)

# Pictures loaded or saved by path through a variable declared in the file or its header
# (QImage img; img.load(path)): the member calls of these classes that take a path (a device,
# &buffer, passes).
set(_trv_picture_variable_regex
  "(^|[^A-Za-z0-9_:])Q(Image|Pixmap|Bitmap|Icon|Movie|Picture|ImageReader|ImageWriter|SvgRenderer)[ \t*&]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*[}={(]")
set(_trv_picture_path_members "(load|save|setFileName|addFile)")

# The only places of the program where file calls stand: the confined access itself and the
# named exception for the program's own host files.
# The driver host is a program of its own without Qt or the layer: it reaches /proc, its own
# socket and the marker that tells which machine it serves, never a file of the machine.
# A socket address opens the folder of a socket that lies too deep for an address, to name it.
set(_trv_file_call_owners platform/MachineFiles.cpp platform/HostFiles.cpp platform/MachineDatabase.cpp
    platform/UnixSocketAddress.h
    driver/host/DeviceServer.cpp driver/host/ProcPoller.cpp driver/host/main.cpp driver/host/HostOptions.cpp)

# Calls in one file, and the lines they stand on (optional third argument); comments and
# includes aside.
function(_trv_file_calls_in path out)
  file(READ ${path} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "#[ \t]*include[^\n]*" "" text "${text}")
  string(REPLACE ";" "}" text "${text}")
  # "this" is no variable that could hold a path (a picture made with its parent).
  string(REGEX REPLACE "(^|[^A-Za-z0-9_@])this([^A-Za-z0-9_]|$)" "\\1@this\\2" text "${text}")
  set(expressions ${_trv_file_call_checks})
  # Picture variables of this file and of its header.
  set(declared "${text}")
  string(REGEX REPLACE "\\.cpp$" ".h" header "${path}")
  if(NOT header STREQUAL path AND EXISTS ${header})
    file(READ ${header} header_text)
    string(REPLACE ";" "}" header_text "${header_text}")
    string(APPEND declared "\n${header_text}")
  endif()
  string(REGEX MATCHALL "${_trv_picture_variable_regex}" declarations "${declared}")
  set(names)
  foreach(d IN LISTS declarations)
    if(d MATCHES "${_trv_picture_variable_regex}")
      list(APPEND names ${CMAKE_MATCH_3})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  foreach(name IN LISTS names)
    set(_trv_fc_picture_of_${name}
      "(^|[^A-Za-z0-9_])${name}[ \t]*(\\.|->)[ \t]*${_trv_picture_path_members}[ \t]*\\([ \t\n]*[^& \t\n)]")
    list(APPEND expressions _trv_fc_picture_of_${name})
  endforeach()
  trv_count_matches(text n lines ${expressions})
  set(${out} ${n} PARENT_SCOPE)
  if(ARGC GREATER 2)
    set(${ARGV2} "${lines}" PARENT_SCOPE)
  endif()
endfunction()

# The program's sources without the owners and the build tools, counted call by call.
set(_trv_file_call_rule
  DIRS platform foundation cleaners management tweaks drivetools sysinfo shell previous driver
  EXCLUDE "(^|/)tools/(skingen)/|^foundation/tools/"
  OWNERS ${_trv_file_call_owners}
  COUNT _trv_file_calls_in)

# Fails the configure step with every file that holds more calls than it may.
function(trv_check_file_calls root pending_list)
  trv_counted_check(ROOT ${root} PENDING ${pending_list} ${_trv_file_call_rule}
    WHAT "file call(s) outside the layer's confined access"
    TITLE "Machine files are reached only through platform/MachineFiles"
    HINT "Use the layer's confined access (or platform/HostFiles for the program's own host files).")
endfunction()

# Writes the list of files that still hold calls, with their counts.
function(trv_write_file_calls_pending root pending_list)
  trv_write_counted_pending(${pending_list} ROOT ${root} ${_trv_file_call_rule}
    HEADER "Files still moving onto the confined access, with the file calls they hold (may only go down).")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  trv_counted_script(trv_check_file_calls trv_write_file_calls_pending cmake/file-calls-pending.txt)
endif()
