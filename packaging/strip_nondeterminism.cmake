# Run by cpack on the packages it has just made (CPACK_POST_BUILD_SCRIPTS). cpack writes some of
# its maker into them: the Debian package's ar members take their modes from the umask
# (rw-rw-r-- under umask 002), the zip's entries hold the maker's uid and gid and are dated in
# local time. Debian's strip-nondeterminism sets those to fixed values, dating every entry from
# SOURCE_DATE_EPOCH (set by source_date_epoch.cmake), so that a package holds the same bytes
# whoever makes it, under any umask and in any time zone.
find_program(PREMIERS_STRIP_NONDETERMINISM strip-nondeterminism)
if(NOT PREMIERS_STRIP_NONDETERMINISM)
  message(WARNING "strip-nondeterminism is missing (Debian's strip-nondeterminism): the package "
    "holds the umask, user or time zone of its maker, and differs from one made by another")
  return()
endif()
set(timestamp)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(timestamp --timestamp "$ENV{SOURCE_DATE_EPOCH}")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    # A Debian package is an ar archive: its members' owners, modes and dates. The ar normaliser is
    # one to ask for by name.
    set(type --normalizers=+ar --type ar)
  elseif(package MATCHES "\\.zip$")
    set(type --type zip)
  else()
    continue()
  endif()
  execute_process(COMMAND "${PREMIERS_STRIP_NONDETERMINISM}" ${type} ${timestamp} "${package}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
