# Installation layout and the Debian package (`make package` -> cpack -G DEB).
#
# Everything goes below the install prefix (/usr for the package): the program and the command-line tool in bin/,
# the ramp preview's chart module in the program's private library folder lib/<multiarch>/qd4107 (found there
# relative to the program, see drg/gui/RampChartLoader.h),
# the definition file in share/qd4107 (found there relative to the program, see regmap/DefFileLocation.h), the udev
# rule in lib/udev/rules.d, the instrument server's systemd unit, the desktop entry, icon and AppStream metadata under share/, the manual pages, the
# command-line tool's bash completion, and the
# copyright and changelog files that a Debian package carries in share/doc/<package>.

include(GNUInstallDirs)

set(QD_APP_ID com.veltrane.qd4107ev)
set(QD_PACKAGE_NAME qd4107-evaluation-software)
set(QD_PACKAGE_RELEASE 1)
set(QD_PACKAGE_VERSION ${PROJECT_VERSION}-${QD_PACKAGE_RELEASE})
set(QD_PACKAGE_MAINTAINER "Veltrane QD4107 Team <qd4107@veltrane.com>")
set(QD_PACKAGE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/data/package)
set(QD_PACKAGE_GEN ${CMAKE_CURRENT_BINARY_DIR}/generated/package)
string(TOUPPER "${QD_BOARD_VID_HEX4}" QD_BOARD_VID_HEX4_UPPER)

install(TARGETS QD4107Ev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A shared library is not executable (Debian policy 8.1).
install(TARGETS qd4107rampchart LIBRARY DESTINATION ${QD_PRIVATE_LIBDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES data/RMDefFile.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/qd4107)
install(FILES ${QD_UDEV_RULE_FILE} DESTINATION lib/udev/rules.d)
# The instrument server's unit, one instance per board slot; installed, never enabled. It joins the board's group,
# which the package's postinst creates.
configure_file(${QD_PACKAGE_DIR}/qd4107d@.service.in ${QD_PACKAGE_GEN}/qd4107d@.service @ONLY)
install(FILES ${QD_PACKAGE_GEN}/qd4107d@.service DESTINATION lib/systemd/system)
configure_file(${QD_PACKAGE_DIR}/postinst.in ${QD_PACKAGE_GEN}/postinst @ONLY)
install(FILES ${QD_PACKAGE_DIR}/${QD_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QD_PACKAGE_DIR}/${QD_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${QD_PACKAGE_DIR}/${QD_APP_ID}.metainfo.xml.in ${QD_PACKAGE_GEN}/${QD_APP_ID}.metainfo.xml @ONLY)
install(FILES ${QD_PACKAGE_GEN}/${QD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Loaded by bash-completion on demand, by the command's name.
install(FILES ${QD_PACKAGE_DIR}/qd4107ctl.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME qd4107ctl)

# Manual pages and the Debian changelog are installed compressed, as Debian wants them (gzip -9n: no name, no time).
find_program(GZIP_PROGRAM gzip REQUIRED)
function(qd_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(out ${QD_PACKAGE_GEN}/${name}.gz)
  add_custom_command(OUTPUT ${out} COMMAND ${GZIP_PROGRAM} -9n -c ${source} > ${out} DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER "gz_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${out})
  install(FILES ${out} DESTINATION ${destination})
endfunction()
file(GLOB QD_MAN_PAGES CONFIGURE_DEPENDS ${QD_PACKAGE_DIR}/*.1)
foreach(page IN LISTS QD_MAN_PAGES)
  qd_install_gzipped(${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${QD_PACKAGE_DIR}/changelog.Debian.in ${QD_PACKAGE_GEN}/changelog.Debian @ONLY)
qd_install_gzipped(${QD_PACKAGE_GEN}/changelog.Debian ${CMAKE_INSTALL_DATADIR}/doc/${QD_PACKAGE_NAME})
install(FILES ${QD_PACKAGE_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QD_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QD_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR Veltrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QD_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QD_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QD_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.veltrane.com/qd4107)
# The shared libraries the programs link (Qt, libusb, the C++ runtime) become the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The postinst's addgroup, and the one Python 3 version the module in the system's Python path is built for (its
# file name carries that version's ABI tag); CPack adds the libraries' packages to this list.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
math(EXPR QD_PYTHON_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), \
python3 (<< ${Python3_VERSION_MAJOR}.${QD_PYTHON_NEXT_MINOR})")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QD_PACKAGE_GEN}/postinst)
# Maintainer scripts executable, everything else in the control area 0644, as Debian wants them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The instrument server announces its links through the Avahi daemon and registers VXI-11 with rpcbind when they
# run. rpcbind is only suggested: it listens on every interface, which a desktop that never starts the server
# should not get by default.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev, avahi-daemon")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "rpcbind")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "control program for the QD4107 DDS evaluation board
The desktop program for setting up the QD4107 direct digital synthesizer
on its evaluation board by hand: reference clock, PLL, DAC current, single
tone, eight profiles, frequency and phase ramps and programmable modulus.
Values typed in MHz, degrees and microseconds become exact register words,
and words read back are shown again in engineering units.
.
The package holds the program, the command-line tool qd4107ctl for scripts
and test benches, the Python module qd4107 for bench scripts and notebooks,
the SCPI instrument server qd4107d (raw socket on port 5025, VXI-11,
LXI identification over HTTP, DNS-SD announcements; a systemd unit per
board, disabled), the register map definition file, and a udev rule
that gives the user at the seat, and the system group ${QD_BOARD_GROUP} the server's
unit runs in, access to the board without root rights.")
include(CPack)
