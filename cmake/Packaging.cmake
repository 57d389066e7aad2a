# Installation and the Debian package (`cpack -G DEB` in a Release build; scripts/package.sh).
#
# The programs live together in /opt/velvix/bin, as in the build tree's bin/: the analysis
# program starts the 3-D viewer from its own folder, keeps its temporary 3-D data in tmp/ (per user when the folder is not writable)
# there, and the step viewer reads its illustration set from there unless told otherwise.
# /usr/bin holds links to them. Destinations are relative to the root of the file system.

set(VELVIX_PROGRAM_DIR opt/velvix/bin)
set(VELVIX_PROGRAMS KVT QN3DViewer LTAutoBK Stepview kvtbatch velvix-admin velvix-demomovie)
set(VELVIX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(velvix_links ${PROJECT_BINARY_DIR}/packaging/links)
file(MAKE_DIRECTORY ${velvix_links}/usr-bin ${velvix_links}/program)

foreach(program ${VELVIX_PROGRAMS})
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${VELVIX_PROGRAM_DIR})
        file(CREATE_LINK /${VELVIX_PROGRAM_DIR}/${program} ${velvix_links}/usr-bin/${program}
             SYMBOLIC)
        install(FILES ${velvix_links}/usr-bin/${program} DESTINATION usr/bin)
    endif()
endforeach()

install(PROGRAMS ${VELVIX_PACKAGING_DIR}/bin/velvix-backup-timer
                 ${VELVIX_PACKAGING_DIR}/bin/velvix-stepview-open
        DESTINATION ${VELVIX_PROGRAM_DIR})
file(CREATE_LINK /${VELVIX_PROGRAM_DIR}/velvix-backup-timer
     ${velvix_links}/usr-bin/velvix-backup-timer SYMBOLIC)
install(FILES ${velvix_links}/usr-bin/velvix-backup-timer DESTINATION usr/bin)
# The program folder is not writable: each user's temporary 3-D data sets go to a folder of
# that user's own (see CKvtAppState::SetProgramDir).

install(FILES ${VELVIX_PACKAGING_DIR}/desktop/velvix-kvt.desktop
              ${VELVIX_PACKAGING_DIR}/desktop/velvix-qn3dviewer.desktop
              ${VELVIX_PACKAGING_DIR}/desktop/velvix-ltautobk.desktop
              ${VELVIX_PACKAGING_DIR}/desktop/velvix-stepview.desktop
        DESTINATION usr/share/applications)
install(FILES ${VELVIX_PACKAGING_DIR}/icons/velvix-kvt.svg
              ${VELVIX_PACKAGING_DIR}/icons/velvix-qn3dviewer.svg
              ${VELVIX_PACKAGING_DIR}/icons/velvix-ltautobk.svg
              ${VELVIX_PACKAGING_DIR}/icons/velvix-stepview.svg
        DESTINATION usr/share/icons/hicolor/scalable/apps)
install(FILES ${VELVIX_PACKAGING_DIR}/mime/velvix.xml DESTINATION usr/share/mime/packages)
install(FILES ${VELVIX_PACKAGING_DIR}/systemd/velvix-backup.service
              ${VELVIX_PACKAGING_DIR}/systemd/velvix-backup.timer
        DESTINATION usr/lib/systemd/user)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION usr/share/doc/velvix)

set(CPACK_PACKAGE_NAME velvix)
set(CPACK_PACKAGE_CONTACT "Velvix developers <velvix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "jaw-movement analysis suite")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary is the first line of the control file's description; these lines follow it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tracks coloured markers on the upper and lower jaw in movies of a patient's\n\
face, removes head movement, cuts the path into opening-closing cycles and\n\
shows, prints and exports paths, velocities and their statistics. With a 3-D\n\
viewer, a backup tool for the suite's data folders and a treatment-step\n\
illustration viewer.")
# Libraries (Qt, FFmpeg, SQLite) are found by dpkg-shlibdeps; the Qt platform plugins and the
# Japanese font are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-qpa-plugins, qt6-translations-l10n")
include(CPack)
