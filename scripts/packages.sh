# Debian packages, sourced by the run and test scripts.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libflac-dev qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools libavcodec-dev)
RUN_PACKAGES=(qt6-qpa-plugins dbus libflac12 qt6-translations-l10n libavcodec59)
TEST_PACKAGES=(libgtest-dev libgmock-dev ffmpeg libimage-exiftool-perl mediainfo atomicparsley xvfb xauth dbus
  gstreamer1.0-tools gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-libav mkvtoolnix desktop-file-utils appstream lintian dpkg-dev file man-db groff-base python3
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0)
